#pragma once
// The captions a window shows, checked against a language file: each one must be a text the file
// gives (in any section), alone or before a value ("Strona 2", "Rozmiar : 1240 x 1754"). Values,
// names and file names (and a month view's month and year) are no captions.

#include "platform/core/inifile.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTabBar>
#include <QWidget>
#include <functional>
#include <vector>

namespace captions {

// A caption as a person reads it: no mnemonic "&", no shortcut after a tab, no closing colon,
// "…" as "...".
inline QString Readable(QString Text) {
  Text = Text.section(QLatin1Char('\t'), 0, 0);
  Text.replace(QLatin1String("&&"), QLatin1String("\x01")).remove(QLatin1Char('&')).replace(QLatin1Char('\x01'), QLatin1Char('&'));
  Text.replace(QChar(0x2026), QLatin1String("..."));
  Text = Text.simplified();
  while (Text.endsWith(QLatin1Char(':'))) Text = Text.chopped(1).trimmed();
  return Text;
}

// Every text of a language file but its header, as a person reads it, and those with values in
// them ("Usunąć stronę %s?") as patterns.
struct TLanguageTexts {
  QSet<QString> Texts;
  std::vector<QRegularExpression> Patterns;
};

QRegularExpression ValuePattern(const QString &Text);

inline TLanguageTexts FileTexts(const TMemIniFile &Ini) {
  TLanguageTexts texts;
  for (const QString &section : Ini.ReadSections()) {
    if (section == QLatin1String("Header")) continue;
    for (const QString &key : Ini.ReadSection(section)) {
      const QString text = Readable(Ini.ReadString(section, key, QString()));
      if (text.isEmpty()) continue;
      texts.Texts.insert(text);
      if (text.contains(QLatin1Char('%'))) texts.Patterns.push_back(ValuePattern(text));
    }
  }
  return texts;
}

// Values and names: numbers, sizes, units (mm), formats in capitals (JPEG, DPI), file and folder
// names, addresses, the program's name.
inline bool NoCaption(const QString &Text) {
  int letters = 0;
  for (QChar c : Text) letters += c.isLetter();
  if (letters <= 2 || Text == Text.toUpper() || Text.front().isDigit()) return true;
  static const QRegularExpression names(QStringLiteral(R"(^Orvatia|^www$|[/\\]|\.\w{2,4}$|^www\.|://|^#)"));
  return names.match(Text).hasMatch();
}

// A text of the file with values in it, as a pattern of the texts it makes.
inline QRegularExpression ValuePattern(const QString &Text) {
  static const QRegularExpression place(QStringLiteral(R"(%-?\d*[sdu]|%\d)"));
  QString pattern;
  qsizetype at = 0;
  for (auto it = place.globalMatch(Text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    // A value may be empty, and the blank before it with it.
    pattern += QRegularExpression::escape(Text.mid(at, m.capturedStart() - at).trimmed()) + QStringLiteral("\\s*.*");
    at = m.capturedEnd();
  }
  return QRegularExpression(QRegularExpression::anchoredPattern(pattern + QRegularExpression::escape(Text.mid(at)).trimmed() +
                                                                QStringLiteral("\\s*")),
                            QRegularExpression::DotMatchesEverythingOption);
}

// Whether the file gives Text: as it is, as a text with values in it, or before a value that
// begins with a digit or a sign.
inline bool Given(const TLanguageTexts &Language, const QString &Text) {
  if (Language.Texts.contains(Text)) return true;
  for (const QRegularExpression &p : Language.Patterns)
    if (p.match(Text).hasMatch()) return true;
  static const QRegularExpression value(QStringLiteral(R"(^(.*?\S)\s*[:(\[]?\s*[-+]?\d)"));
  const QRegularExpressionMatch m = value.match(Text);
  return m.hasMatch() && Language.Texts.contains(Readable(m.captured(1)));
}

// The captions Root shows: its title, buttons, labels, group boxes, tabs, column heads of its
// lists and tables, and, for a main window, its menus.
inline QStringList Shown(QWidget *Root) {
  // Qt's own dialogs speak through Qt's translation: only the buttons the program adds to a
  // file dialog are the program's.
  if (Root->inherits("QPrintDialog") || Root->inherits("QPageSetupDialog")) return {};
  if (Root->inherits("QFileDialog")) {
    QStringList added;
    for (QPushButton *b : Root->findChildren<QPushButton *>())
      if (b->isVisibleTo(Root) && !qobject_cast<QDialogButtonBox *>(b->parentWidget())) added << b->text();
    return added;
  }
  QStringList shown{Root->windowTitle()};
  const auto visible = [Root](const QWidget *w) { return w->isVisibleTo(Root) && w->window() == Root->window(); };
  // A month view's month and year are values in the calendar's language.
  const auto inMonthView = [](const QWidget *w) {
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
      if (qobject_cast<const QCalendarWidget *>(p)) return true;
    return false;
  };
  for (QAbstractButton *b : Root->findChildren<QAbstractButton *>())
    if (visible(b) && !inMonthView(b)) shown << b->text();
  for (QLabel *l : Root->findChildren<QLabel *>())
    if (visible(l) && l->textFormat() != Qt::RichText && !Qt::mightBeRichText(l->text())) shown << l->text();
  for (QGroupBox *g : Root->findChildren<QGroupBox *>())
    if (visible(g)) shown << g->title();
  for (QTabBar *t : Root->findChildren<QTabBar *>())
    if (visible(t))
      for (int i = 0; i < t->count(); ++i)
        if (t->isTabVisible(i)) shown << t->tabText(i);
  for (QHeaderView *h : Root->findChildren<QHeaderView *>())
    if (visible(h) && h->model())
      for (int i = 0; i < h->count(); ++i)
        if (!h->isSectionHidden(i)) shown << h->model()->headerData(i, h->orientation(), Qt::DisplayRole).toString();
  if (auto *window = qobject_cast<QMainWindow *>(Root)) {
    std::function<void(QMenu *)> menu = [&](QMenu *m) {
      for (QAction *a : m->actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        shown << a->text();
        if (a->menu()) menu(a->menu());
      }
    };
    for (QAction *a : window->menuBar()->actions())
      if (a->isVisible()) {
        shown << a->text();
        if (a->menu()) menu(a->menu());
      }
  }
  return shown;
}

// The captions of Root the file does not give.
inline QStringList NotGiven(const TLanguageTexts &Language, QWidget *Root) {
  QStringList missing;
  for (const QString &caption : Shown(Root)) {
    const QString text = Readable(caption);
    if (!NoCaption(text) && !Given(Language, text)) missing << text;
  }
  missing.removeDuplicates();
  return missing;
}

} // namespace captions
