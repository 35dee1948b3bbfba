/*
 * Packs a file's keywords into one text and tests search words against it by plain substring.
 * SplitSearchWords turns the typed text into words, and MatchesSearch takes that list with one
 * file's joined keywords and its name. JoinKeywords and SplitKeywords must keep using the same
 * separator, or stored keywords fall apart differently.
 */
#include "library/imagesearch.h"

namespace {

bool IsSeparator(QChar C) {
  return C == u' ' || C == u'\t' || C == u'+' || C == u',' || C == u';' || C == u'\n' || C == u'\r';
}

// Only a-z are folded, as the search always did.
QString FoldAscii(const QString &Text) {
  QString Result = Text;
  for (QChar &C : Result)
    if (C >= u'a' && C <= u'z')
      C = QChar(C.unicode() - u'a' + u'A');
  return Result;
}

} // namespace

QString JoinKeywords(const QStringList &Keywords) {
  QStringList Kept;
  for (const QString &Keyword : Keywords) {
    // A separator inside a keyword would split it in two.
    QString Clean = Keyword;
    Clean.replace(KeywordSeparator, u' ');
    if (!Clean.isEmpty())
      Kept.append(Clean);
  }
  return Kept.join(KeywordSeparator);
}

QStringList SplitKeywords(const QString &Text) { return Text.split(KeywordSeparator, Qt::SkipEmptyParts); }

QStringList SplitSearchWords(const QString &Text) {
  QStringList Words;
  QString Piece;
  QChar Quote;
  for (const QChar C : Text) {
    // Inside quotes separators are ordinary characters, and only the same quote character ends the
    // group. An unclosed quote runs to the end of the text.
    if (!Quote.isNull()) {
      Piece += C;
      if (C == Quote)
        Quote = QChar();
    } else if (C == u'"' || C == u'\'') {
      Piece += C;
      Quote = C;
    } else if (IsSeparator(C)) {
      if (!Piece.isEmpty())
        Words.append(Piece);
      Piece.clear();
    } else {
      Piece += C;
    }
  }
  if (!Piece.isEmpty())
    Words.append(Piece);
  return Words;
}

bool MatchesSearch(const QStringList &Words, const QString &Keywords, const QString &FileName) {
  if (Words.isEmpty())
    return false;
  if (Words.first() == QStringLiteral("*"))
    return true;
  QStringList Targets = SplitKeywords(FoldAscii(Keywords));
  Targets.append(FoldAscii(FileName));
  // Words may match in different targets: "cat red" finds keywords "Red" and "Cats".
  for (const QString &Word : Words) {
    const QString Folded = FoldAscii(Word);
    bool Found = false;
    for (const QString &Target : Targets)
      if (Target.contains(Folded)) {
        Found = true;
        break;
      }
    if (!Found)
      return false;
  }
  return true;
}
