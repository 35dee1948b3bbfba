#include "engine/text/textlayout.h"

#include <gtest/gtest.h>

namespace {
// Every character is 1 mm wide and 2 mm high; an empty text measures like one "W".
TTextMeasurer Monospace(const QString &Text) {
  return [Text](int First, int Count, double &W, double &H) {
    (void)First;
    (void)Text;
    W = Count == 0 ? 1 : Count;
    H = 2;
  };
}

struct Line {
  int Pos, Count;
  bool operator==(const Line &) const = default;
};

std::vector<Line> Break(const QString &Text, bool Multi, bool Wrap, double Width) {
  std::vector<Line> out;
  for (const TdtpTextSpan &s : BreakTextLines(Text, Multi, Wrap, Width, Monospace(Text)))
    out.push_back(Line{s.CharPos, s.CharCount});
  return out;
}
} // namespace

TEST(TextLayout, ParagraphsAndBreakPositions) {
  int pos = 1;
  const QString t = QStringLiteral("ab\r\ncd");
  EXPECT_EQ(NextTextLine(t, pos), 2);
  EXPECT_EQ(pos, 5);
  EXPECT_EQ(NextTextLine(t, pos), 2);
  EXPECT_EQ(NextTextLine(t, pos), -1);
  pos = 4;
  EXPECT_EQ(NextTextLine(QStringLiteral("ab\n"), pos), -2);
  EXPECT_EQ(FindLineBreak(QStringLiteral("ab cd"), 5), 2);
  EXPECT_EQ(FindLineBreak(QStringLiteral("ab-cd"), 5), 2);
  EXPECT_EQ(FindLineBreak(QStringLiteral("abcd"), 4), 0);
}

TEST(TextLayout, LineTable) {
  struct Row {
    const char *Text;
    bool Multi, Wrap;
    double Width;
    std::vector<Line> Lines;
  } rows[] = {
      {"", false, false, 10, {{1, 0}}},
      {"ab\r\n", false, false, 10, {{1, 4}}},
      {"ab\r\n", true, false, 10, {{1, 2}, {5, 0}}},
      {"ab\r\n\r\ncd", true, false, 10, {{1, 2}, {5, 0}, {7, 2}}},
      {"abc def", true, true, 5, {{1, 3}, {5, 3}}},    // the blank belongs to neither line
      {"abc-def", true, true, 5, {{1, 3}, {4, 4}}},    // the hyphen begins the next line
      {"abcdefgh", true, true, 4.5, {{1, 4}, {5, 4}}}, // a long word is cut from its end
      {"ab  ", true, true, 10, {{1, 4}}},              // trailing blanks stay on a line that fits
      {"x", true, true, 0.5, {{1, 1}}},                // one character is accepted at any width
      {"\tab", true, true, 1, {{1, 0}, {2, 1}, {3, 1}}}, // a leading tab never stalls the layout
  };
  for (const Row &r : rows) {
    const QString text = QString::fromLatin1(r.Text);
    EXPECT_EQ(Break(text, r.Multi, r.Wrap, r.Width), r.Lines) << r.Text << " width " << r.Width;
  }
}
