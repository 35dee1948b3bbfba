#pragma once
// Line layout of text shapes: paragraphs split at CR, LF or CR LF, lines broken at the shape
// width at blanks and hyphens. Character positions are 1-based as the stored spans count them.

#include <QString>
#include <functional>
#include <vector>

class TXmlNode;

// One laid-out line of a text shape.
struct TdtpTextSpan {
  int32_t CharCount = 0;
  int32_t CharPos = 0; // 1-based index of the first character
  float Top = 0;
  float Left = 0;
  float Height = 0;
  float Width = 0;

  QString GetText(const QString &Text) const { return Text.mid(CharPos - 1, CharCount); }
  void SetSize(double W, double H) {
    Width = float(W);
    Height = float(H);
  }
  // A "Span" element with "CharPos", "CharCount", "Width", "Height".
  void SaveToXml(TXmlNode &Parent) const;
  void LoadFromXml(const TXmlNode &Span);
};

// Extent in mm of Count characters of the text from the 1-based First.
using TTextMeasurer = std::function<void(int First, int Count, double &Width, double &Height)>;

// The length of the paragraph at Pos (1-based), advancing Pos over it and one CR, LF or CR LF.
// -1 past the end; -2 past the end of a text that ends with a line break.
int NextTextLine(const QString &Text, int &Pos);
// The position before the last blank or hyphen among S[1..N], 0 when there is none.
int FindLineBreak(const QString &S, int N);

// Breaks Text into lines: one line when not MultiLine; lines at paragraph breaks when
// MultiLine; with WordWrap also at the width. Every line is measured.
std::vector<TdtpTextSpan> BreakTextLines(const QString &Text, bool MultiLine, bool WordWrap, double Width,
                                         const TTextMeasurer &Measure);
