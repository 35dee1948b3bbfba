// The English interface speaks English: the main window, its menus and the dialogs of the
// start, and again after a turn to Polish and back.

#include "journey.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>

namespace {

// Polish letters, words of the Polish captions, and names left in place of a caption.
bool LooksUntranslated(const QString &Text) {
  static const QRegularExpression polish(QStringLiteral("[ąćęłńóśźżĄĆĘŁŃÓŚŹŻ]"));
  // Unicode properties make \w and \b treat Polish letters as word characters. Without them the
  // closing \b would fail after the last letter of "Cień". The match is case-sensitive and takes
  // whole words, so "Tekst" is caught and "Text" is not.
  static const QRegularExpression words(
      QStringLiteral("\\b(Zdj\\w*|Ramki|Ramka|Tła|Tło|Maska|Kliparty|Tekst|Strona|Stron\\w*|Czas|sekund\\w*|Efekty?|Obiekt\\w*|"
                     "Warstwy|Zapisz|Zamknij|Wstaw\\w*|Nowy|Nowa|Usu\\w*|Dodaj|Kopiuj|Wklej|Cofnij|Ustawienia|Stylik|Kolor|"
                     "Rozmycie|Cień|Obrót|Przyci\\w*|Pokaż|Widok|Plik|Edycja)\\b"),
      QRegularExpression::UseUnicodePropertiesOption);
  // The text must be one unbroken word ending in a digit: "Label12" and "mniFile1" match, while
  // "Label" and "Effect 3" pass.
  static const QRegularExpression placeholder(QStringLiteral("^(effekt|efekt|effect|s?Label|sBitBtn|sButton|mni|ac)\\d*\\w*\\d+$"),
                                              QRegularExpression::CaseInsensitiveOption);
  const QString t = TJourney::Plain(Text);
  return polish.match(t).hasMatch() || words.match(t).hasMatch() || placeholder.match(t).hasMatch();
}

// What a person reads in Root: window title, buttons, labels, group titles, tabs, and the
// items of the menus (submenus too).
QStringList Texts(TJourney &j, QWidget *Root) {
  // Only what shows at the moment is gathered from widgets, so pages behind other tabs need a call
  // of their own after a turn.
  QStringList texts{Root->windowTitle()};
  for (QAbstractButton *b : j.Visible<QAbstractButton>(Root)) texts << b->text();
  // Labels set to rich text or holding a slash stay unread, so nothing in them can fail the check.
  for (QLabel *l : j.Visible<QLabel>(Root))
    if (l->textFormat() != Qt::RichText && !l->text().contains(QLatin1Char('/'))) texts << l->text();
  for (QGroupBox *g : j.Visible<QGroupBox>(Root)) texts << g->title();
  for (QTabBar *bar : j.Visible<QTabBar>(Root))
    for (int i = 0; i < bar->count(); ++i) texts << bar->tabText(i);
  // A std::function rather than auto, because the lambda calls itself for submenus. The actions
  // are read straight from the menu, which need not be open.
  std::function<void(QMenu *)> menu = [&](QMenu *m) {
    for (QAction *a : m->actions()) {
      if (a->isSeparator() || !a->isVisible()) continue;
      texts << a->text();
      if (a->menu()) menu(a->menu());
    }
  };
  // Dialogs fail this cast and give no menu texts.
  if (auto *window = qobject_cast<QMainWindow *>(Root))
    for (QAction *a : window->menuBar()->actions()) {
      texts << a->text();
      if (a->menu()) menu(a->menu());
    }
  texts.removeAll(QString());
  return texts;
}

// Fails with every untranslated text of Root, Where naming the place.
void ExpectEnglish(TJourney &j, QWidget *Root, const QString &Where) {
  // Texts uses Root unchecked, so a null must stop here. The assertion leaves this helper only;
  // the calling test is marked failed but runs on.
  ASSERT_TRUE(Root);
  QStringList bad;
  for (const QString &t : Texts(j, Root))
    if (LooksUntranslated(t)) bad << t;
  // A caption can be both on a button and in a menu; it is reported once.
  bad.removeDuplicates();
  EXPECT_TRUE(bad.isEmpty()) << Where.toStdString() << ": " << bad.join(QStringLiteral(" | ")).toStdString();
}

// Each tab of every tab widget of the main window chosen in turn, its page read.
void ExpectEnglishTabs(TJourney &j, const QString &Where) {
  // The list is taken before any tab turns, so a tab widget that first appears on a later page is
  // not visited.
  QList<QTabWidget *> widgets = j.Visible<QTabWidget>(&j.Main());
  for (QTabWidget *tabs : widgets)
    for (int i = 0; i < tabs->count(); ++i) {
      // Checked again for each tab, since turning an outer widget's page can hide one nested in
      // it.
      if (!tabs->isVisible() || !tabs->isTabEnabled(i)) continue;
      j.ChooseTab(tabs, tabs->tabText(i));
      ExpectEnglish(j, &j.Main(), Where + QStringLiteral(", tab ") + tabs->tabText(i));
    }
}

// Call it before the step that opens the dialog, and WaitForModals after that step.
void CloseWith(TJourney &j, const QString &Title, const QString &Button) {
  // Title and Button are captured by value because this function returns before the dialog opens;
  // j is held by reference and must outlive the wait.
  j.WhenModal(Title, [&j, Title, Button](QWidget &d) {
    ExpectEnglish(j, &d, Title);
    j.Shot(Title);
    j.ClickButton(&d, Button);
  });
}

} // namespace

TEST(Journeys, TheEnglishInterfaceIsEnglish) {
  TJourney j(QStringLiteral("english"));
  j.Start();
  QWidget *welcome = j.TopWindow(j.Lng(QStringLiteral("frmMain/acFileNew.Hint"), QStringLiteral("New")));
  ExpectEnglish(j, welcome, QStringLiteral("welcome"));
  // Set up before the click on "Back to editor", which brings this dialog up.
  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) {
    ExpectEnglish(j, &d, QStringLiteral("Calendar Settings"));
    // The calendar's languages, each named once.
    auto *languages = j.Labelled<QComboBox>(&d, QStringLiteral("Language"));
    ASSERT_TRUE(languages);
    QStringList names;
    // Lower case makes names differing only in capitals count as repeats: "English" and "english"
    // give 2 before removeDuplicates and 1 after.
    for (int i = 0; i < languages->count(); ++i) names << languages->itemText(i).toLower();
    const qsizetype count = names.size();
    names.removeDuplicates();
    EXPECT_EQ(names.size(), count) << "calendar languages: " << names.join(QStringLiteral(", ")).toStdString();
    j.ClickButton(&d, QStringLiteral("Apply"));
  });
  ASSERT_TRUE(j.ClickButton(welcome, j.Lng(QStringLiteral("strBackToEditor"))));
  ASSERT_TRUE(j.WaitForModals());
  j.Shot(QStringLiteral("editor"));
  ExpectEnglish(j, &j.Main(), QStringLiteral("main window"));
  ExpectEnglishTabs(j, QStringLiteral("main window"));

  // Looked up once and used for both File menu paths, which run before the language changes.
  const QString file = j.Lng(QStringLiteral("frmMain/mniFile1.Caption"));
  CloseWith(j, QStringLiteral("Orvatia 2016"), QStringLiteral("Close"));
  ASSERT_TRUE(j.ChooseMenu({file, j.Lng(QStringLiteral("frmMain/acFileOpen.Caption"))}));
  ASSERT_TRUE(j.WaitForModals());
  CloseWith(j, QStringLiteral("Calendar Settings"), QStringLiteral("Cancel"));
  ASSERT_TRUE(j.ChooseMenu({file, j.Lng(QStringLiteral("frmMain/acProjectSettings.Caption"))}));
  ASSERT_TRUE(j.WaitForModals());
  j.WhenModal(QStringLiteral("Orvatia"), [&](QWidget &d) {
    ExpectEnglish(j, &d, QStringLiteral("About"));
    // The link captions show beside their links.
    QStringList labels;
    // Every visible label is taken here, including the rich text ones that Texts passes over. The
    // comparison below needs the whole caption to be equal.
    for (QLabel *l : j.Visible<QLabel>(&d)) labels << TJourney::Plain(l->text());
    for (const char *caption : {"Templates", "Check for updates", "Official website:"})
      EXPECT_TRUE(labels.contains(QString::fromLatin1(caption))) << caption << " in " << labels.join(QStringLiteral(" | ")).toStdString();
    j.Shot(QStringLiteral("about"));
    j.PressKey(&d, Qt::Key_Escape);
  });
  ASSERT_TRUE(j.ChooseMenu({j.Lng(QStringLiteral("frmMain/mniHelp1.Caption")), j.Lng(QStringLiteral("frmMain/mniAbout1.Caption"))}));
  ASSERT_TRUE(j.WaitForModals());

  // Polski, then English again, in the program settings.
  auto chooseLanguage = [&](const QString &Name) {
    // Captions are looked up on each call, so the second call finds the tabs by their Polish
    // names. A failed assertion leaves only this lambda, and the checks after it still run.
    ASSERT_TRUE(j.ChooseTab(&j.Main(), j.Lng(QStringLiteral("frmMain/tsUser.Caption"))));
    ASSERT_TRUE(j.ChooseTab(&j.Main(), j.Lng(QStringLiteral("frmMain/tsProgramSettings.Caption"))));
    ASSERT_TRUE(j.ChooseInCombo(j.Labelled<QComboBox>(&j.Main(), j.Lng(QStringLiteral("frmMain/lbLanguage.Caption"))), Name));
    j.Settle(100);
  };
  chooseLanguage(QStringLiteral("Polski"));
  j.Shot(QStringLiteral("polski"));
  EXPECT_EQ(j.Main().Lang().LanguageName(), QStringLiteral("Polski"));
  EXPECT_TRUE(j.Visible<QTabBar>(&j.Main()).size() > 0);
  // Lng now gives the Polish caption, so finding the tab by it proves the tabs were renamed and
  // not just the language setting.
  EXPECT_TRUE(j.Tab(&j.Main(), j.Lng(QStringLiteral("frmMain/tsUser.Caption")))) << "the Polish captions show";
  chooseLanguage(QStringLiteral("English"));
  j.Shot(QStringLiteral("english-again"));
  // Catches captions that stayed Polish after the switch back.
  ExpectEnglish(j, &j.Main(), QStringLiteral("main window after Polski"));
  ExpectEnglishTabs(j, QStringLiteral("after Polski"));
}
