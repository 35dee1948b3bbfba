#pragma once
// Keyword text of the image index and the search over it. A file's keywords are stored once,
// joined by KeywordSeparator, which no search word holds (the search splits words at it), so
// no word matches across two keywords.

#include <QString>
#include <QStringList>

inline constexpr QChar KeywordSeparator = u'\n';

QString JoinKeywords(const QStringList &Keywords);
QStringList SplitKeywords(const QString &Text);

// Splits a search text at blanks, "+", ",", ";" and line breaks, dropping empty pieces.
// Single or double quotes group a piece across separators; the quotes stay part of it.
QStringList SplitSearchWords(const QString &Text);

// True when every word occurs, a-z compared as A-Z, in one keyword of Keywords (joined text)
// or in FileName. A first word "*" matches every file; no words match none.
bool MatchesSearch(const QStringList &Words, const QString &Keywords, const QString &FileName);
