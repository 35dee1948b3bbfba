/*
 * Checks the text rules of a picture search from tables of cases: splitting the typed text into
 * words, matching those words against keywords and a file name, and packing a keyword list into
 * one string and back.
 */
#include "library/imagesearch.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ImageSearch, SplitsWordsAtSeparatorsKeepingQuotedGroups) {
  struct Case {
    const char *Text;
    std::vector<const char *> Words;
  };
  // A quote opens a group even inside a word, and the marks stay in the result. In 'a;b'c d the
  // semicolon does not split and the c still joins the group. The quote in it"s mine is not
  // closed, so the rest is one word. Inside double quotes a single quote is an ordinary character.
  const Case Cases[] = {
      {"", {}},
      {" ,;+ ", {}},
      {"red car", {"red", "car"}},
      {"red+car,boat;sea\nsky\r\ntree", {"red", "car", "boat", "sea", "sky", "tree"}},
      {"\"red car\" boat", {"\"red car\"", "boat"}},
      {"'a;b'c d", {"'a;b'c", "d"}},
      {"it\"s mine", {"it\"s mine"}},
      {"\"it's\" x", {"\"it's\"", "x"}},
  };
  for (const Case &C : Cases) {
    QStringList Words;
    for (const char *Word : C.Words)
      Words.append(QString::fromUtf8(Word));
    EXPECT_EQ(SplitSearchWords(QString::fromUtf8(C.Text)), Words) << C.Text;
  }
}

TEST(ImageSearch, MatchesEveryWordInOneKeywordOrTheFileName) {
  const QString Keywords = JoinKeywords({QStringLiteral("red car"), QStringLiteral("Seaside"), QStringLiteral("żółw")});
  struct Case {
    const char *Search;
    const char *FileName;
    bool Match;
  };
  // Words may match in different places: CAR SEA finds "red car" and "Seaside". The quoted search
  // fails because its marks are compared too. A "*" matches whatever stands beside it, while no
  // words at all match nothing.
  const Case Cases[] = {
      {"car", "x.jpg", true},
      {"CAR SEA", "x.jpg", true},
      {"car boat", "x.jpg", false},
      {"boat", "boat-trip.JPG", true},
      {"BOAT car", "boat-trip.jpg", true},
      {"carsea", "x.jpg", false}, // not across two keywords
      {"\"red car\"", "x.jpg", false},
      {"żółw", "x.jpg", true},
      {"ŻÓŁW", "x.jpg", false}, // only a-z are folded
      {"*", "x.jpg", true},
      {"* nothing", "x.jpg", true},
      {"", "x.jpg", false},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(MatchesSearch(SplitSearchWords(QString::fromUtf8(C.Search)), Keywords, QString::fromUtf8(C.FileName)),
              C.Match)
        << C.Search;
  // No stored keywords: only the file name counts.
  EXPECT_TRUE(MatchesSearch({QStringLiteral("Sea")}, QString(), QStringLiteral("sea.png")));
  EXPECT_FALSE(MatchesSearch({QStringLiteral("car")}, QString(), QStringLiteral("sea.png")));
}

TEST(ImageSearch, KeywordsJoinAndSplitBackWithoutEmptyOrSplitEntries) {
  // The empty entry is dropped, and the line break inside the third becomes a space, so that it
  // comes back as one keyword.
  const QStringList In{QStringLiteral("one"), QString(), QStringLiteral("two\nlines")};
  const QString Joined = JoinKeywords(In);
  EXPECT_EQ(SplitKeywords(Joined), (QStringList{QStringLiteral("one"), QStringLiteral("two lines")}));
  EXPECT_EQ(SplitKeywords(QString()), QStringList{});
}
