/*
 * Splits a text into measured lines and stores or restores one line as XML. BreakTextLines walks
 * the paragraphs with NextTextLine; when wrapping, it shortens the rest of a paragraph at the cuts
 * FindLineBreak offers until the caller's measuring function reports a fit. Character positions
 * are 1-based, so string accesses subtract one.
 */
#include "engine/text/textlayout.h"

#include "platform/xml/xmlnode.h"

// Left and Top are not stored, so LoadFromXml leaves them as they were.
void TdtpTextSpan::SaveToXml(TXmlNode &Parent) const {
  TXmlNode *span = Parent.NodeNew(QStringLiteral("Span"));
  span->WriteInteger(QStringLiteral("CharPos"), CharPos);
  span->WriteInteger(QStringLiteral("CharCount"), CharCount);
  span->WriteFloat(QStringLiteral("Width"), Width);
  span->WriteFloat(QStringLiteral("Height"), Height);
}

void TdtpTextSpan::LoadFromXml(const TXmlNode &Span) {
  CharPos = Span.ReadInteger(u"CharPos", 0);
  CharCount = Span.ReadInteger(u"CharCount", 0);
  Width = float(Span.ReadFloat(u"Width", 0));
  Height = float(Span.ReadFloat(u"Height", 0));
}

namespace {
inline bool IsBreakChar(QChar C) { return C.unicode() == 13 || C.unicode() == 10; }
} // namespace

// For "ab", CR, LF, "cd" and Pos 1 this returns 2 and moves Pos to 5; the next call returns 2 and
// moves Pos to 7, and the one after gives -1. Pos stays put on a negative result, so the caller
// must stop there.
int NextTextLine(const QString &Text, int &Pos) {
  const int length = int(Text.size());
  if (Pos > length) return (length > 0 && IsBreakChar(Text[length - 1])) ? -2 : -1;
  int count = 0;
  while (Pos <= length && !IsBreakChar(Text[Pos - 1])) {
    ++count;
    ++Pos;
  }
  if (Pos <= length && Text[Pos - 1].unicode() == 13) ++Pos;
  if (Pos <= length && Text[Pos - 1].unicode() == 10) ++Pos;
  return count;
}

int FindLineBreak(const QString &S, int N) {
  // The break character is left out of the count: "ab cd" with N = 4 gives 2. A blank in first
  // place gives 0, the same as no break.
  for (int k = std::min(N, int(S.size())); k >= 1; --k) {
    const ushort c = S[k - 1].unicode();
    if (c == 32 || c == 45) return k - 1;
  }
  return 0;
}

std::vector<TdtpTextSpan> BreakTextLines(const QString &Text, bool MultiLine, bool WordWrap, double Width,
                                         const TTextMeasurer &Measure) {
  std::vector<TdtpTextSpan> lines;
  auto add = [&](int CharPos, int CharCount) {
    TdtpTextSpan span;
    span.CharPos = CharPos;
    span.CharCount = CharCount;
    double w = 0, h = 0;
    Measure(CharPos, CharCount, w, h);
    span.SetSize(w, h);
    lines.push_back(span);
  };
  if (!MultiLine) {
    add(1, int(Text.size()));
    return lines;
  }
  int pos = 1;
  for (;;) {
    const int start = pos;
    const int count = NextTextLine(Text, pos);
    if (count == -1) break;
    // "a", CR, LF gives the spans (1, 1) and (4, 0), so the empty last line has a span too.
    if (count == -2) {
      add(start, 0);
      break;
    }
    if (!WordWrap) {
      add(start, count);
      continue;
    }
    int s = start;
    QString r = Text.mid(start - 1, count);
    // The body runs at least once, so an empty paragraph still yields a line.
    do {
      QString candidate = r;
      int n = int(candidate.size());
      while (n > 1) {
        double w = 0, h = 0;
        Measure(s, n, w, h);
        // A line exactly as wide as Width is still cut. A single character is kept however wide it
        // is, because the loop ends at n = 1.
        if (w < Width) break;
        int k = FindLineBreak(r, n);
        if (k == 0) k = n - 1;
        if (k < 1) k = 1;
        candidate = r.left(k);
        while (!candidate.isEmpty() && candidate.back().unicode() <= 32) candidate.chop(1);
        n = int(candidate.size());
      }
      add(s, n);
      // Skip the line's characters and the blanks after them; always advance at least one
      // character, so a line that trimmed to nothing cannot repeat for ever.
      int p = std::max(n, 1) + 1;
      // With "ab cd" cut to 2 characters, p goes from 3 to 4, r becomes "cd" and s moves from 1 to
      // 4, so s keeps pointing at the first character of r.
      while (p < int(r.size()) && (r[p - 1].unicode() == 10 || r[p - 1].unicode() == 13 || r[p - 1].unicode() == 32))
        ++p;
      r = r.mid(p - 1);
      s = s + p - 1;
      if (s <= int(Text.size()) && Text[s - 1].unicode() == 32) ++s;
      // A remainder of blanks only (a line cut before trailing blanks) gives no further line.
      bool blanks = true;
      for (QChar c : r) blanks = blanks && c.unicode() == 32;
      if (blanks) r.clear();
    } while (!r.isEmpty());
  }
  return lines;
}
