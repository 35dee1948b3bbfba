// Every window gives the program back and speaks Polish: the welcome and each window the menus
// open, ended with Esc, with the title bar's close and with each of its own buttons, leave the
// main window enabled and taking keys; every caption of those windows, of the windows their
// buttons open, and of the main window's tabs is a text of the Polish language file; and a value
// a window writes into a label as it opens is still there once it shows, in Polish and English.

#include "windowwalk.h"

#include "platform/lang/langmanager.h"
#include "tests/captions.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTabWidget>

using namespace windowwalk;

TEST(Journeys, EveryWindowGivesTheProgramBackAndSpeaksPolish) {
  TJourney j(QStringLiteral("windows"));
  journeyfixture::ChoosePolish();
  j.Start();
  QWidget *welcome = j.TopWindow(j.Lng(QStringLiteral("frmMain/acFileNew.Hint")));
  ASSERT_TRUE(welcome);
  EXPECT_FALSE(j.Main().isEnabled());
  TWalk walk(j);
  TLangManager &lang = j.Main().Lang();
  captions::TLanguageTexts polish = captions::FileTexts(TMemIniFile(lang.Languages(lang.LanguageIndex()).FileName));
  // The names of the program's own files (the objects and templates shown by name) are data.
  for (QDirIterator it(j.Main().Folders().ProgramFolder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
    polish.Texts.insert(QFileInfo(it.next()).completeBaseName());
  QSet<QString> looked;
  const auto expectPolish = [&](QWidget &Window, const QString &Where) {
    const QStringList missing = captions::NotGiven(polish, &Window);
    for (const QString &m : missing)
      if (!looked.contains(m)) ADD_FAILURE() << Where.toStdString() << ": \"" << m.toStdString() << "\" is not Polish";
    for (const QString &m : missing) looked.insert(m);
  };
  expectPolish(*welcome, QStringLiteral("the welcome"));
  TValueLabels values;
  walk.Look = [&](QWidget &Window, const QString &Where) {
    expectPolish(Window, Where);
    for (const QString &lost : values.Lost(Window)) ADD_FAILURE() << Where.toStdString() << ": " << lost.toStdString();
  };
  j.Shot(QStringLiteral("welcome"));
  EndWithEsc(*welcome);
  EXPECT_TRUE(j.WaitFor([&] { return !welcome->isVisible(); }, 2000));
  walk.ExpectProgramBack(QStringLiteral("the welcome at start-up, Esc"));
  j.Shot(QStringLiteral("after-esc"));

  // File → New shows the welcome again, once the changes are given up.
  const QList<TEntry> entries = MenuEntries(j);
  ASSERT_GT(entries.size(), 50);
  const auto newEntry = std::find_if(entries.begin(), entries.end(), [&](const TEntry &e) {
    return e.Action == j.Main().Action(QStringLiteral("acFileNew"));
  });
  ASSERT_NE(newEntry, entries.end());
  walk.Pass.insert(j.Lng(QStringLiteral("Texts/Warning")), j.Lng(QStringLiteral("Texts/No")));
  EXPECT_EQ(walk.EndEveryWay(*newEntry), TJourney::Plain(welcome->windowTitle()));
  walk.Pass.clear();

  QStringList windows;
  for (const TEntry &entry : entries) {
    const QString title = walk.EndEveryWay(entry);
    if (!title.isEmpty()) windows << title;
  }
  // The dialogs of files, settings, printing, exports, the histogram, the templates and the about box.
  windows.removeDuplicates();
  EXPECT_GE(windows.size(), 12) << windows.join(QStringLiteral(", ")).toStdString();

  // The main window on each of its tabs.
  for (QTabWidget *tabs : j.Visible<QTabWidget>(&j.Main()))
    for (int i = 0; i < tabs->count(); ++i) {
      if (!tabs->isVisible() || !tabs->isTabEnabled(i) || !tabs->isTabVisible(i)) continue;
      j.ChooseTab(tabs, tabs->tabText(i));
      expectPolish(j.Main(), QStringLiteral("the main window, tab ") + tabs->tabText(i));
    }

  if (j.Main().Document().Modified())
    j.WhenModal(j.Lng(QStringLiteral("Texts/Warning")), [&](QWidget &d) { j.ClickButton(&d, j.Lng(QStringLiteral("Texts/No"))); });
  j.Stop();
  EXPECT_TRUE(j.WaitForModals());
}

// The values windows write into their labels as they open (the web export's sizes, page numbers)
// are there once they show, in English too.
TEST(Journeys, EveryWindowShowsItsValuesAsItOpens) {
  TJourney j(QStringLiteral("window_values"));
  editorsteps::ToTheEditor(j);
  TWalk walk(j);
  TValueLabels values;
  QStringList windows;
  walk.Look = [&](QWidget &Window, const QString &Where) {
    windows << TJourney::Plain(Window.windowTitle());
    for (const QString &lost : values.Lost(Window)) ADD_FAILURE() << Where.toStdString() << ": " << lost.toStdString();
  };
  for (const TEntry &entry : MenuEntries(j)) {
    walk.SelectAShape();
    if (!walk.Open(entry, EndWithEsc).isEmpty()) walk.ExpectProgramBack(QStringLiteral("Esc"));
  }
  EXPECT_TRUE(windows.contains(QStringLiteral("Save to Web"))) << windows.join(QStringLiteral(", ")).toStdString();
  editorsteps::QuitWithoutSaving(j);
}
