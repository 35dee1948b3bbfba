// The Polish interface speaks Polish: a first start with Polish chosen, the welcome, Calendar
// Settings, the main window with its menus and tabs, the panels of a text and of its effects,
// and a message; no caption is blank where a language constant fills it.

#include "journey.h"
#include "editorsteps.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>

using namespace editorsteps;

namespace {

// English words of the program's captions; names (Orvatia, Text FX, formats, fonts) are not.
bool LooksEnglish(const QString &Text) {
  static const QRegularExpression words(
      QStringLiteral("\\b(the|and|of|to|from|with|Add|Search|Clear|Browser|Templates?|Open|Page|Pages|Settings|Calendar|"
                     "Save|Close|Cancel|Apply|Delete|Edit|File|New|Insert|Tools|View|Help|Print|Export|Image|Images|"
                     "Font|Size|Colou?r|Width|Height|Shape|Effects?|Layers?|Month|Year|Language|Holidays|Name|Days|Show|"
                     "Enabled|Disabled|Text|Rotation|Angle|Left|Top|Import|Next|Back|Yes|No|Error|Select|Load|Replace|"
                     "Grid|Zoom|Undo|Redo|Copy|Paste|Cut|Background|Frames?|Mask|Photos|Backgrounds|Cliparts|Outline|"
                     "Recent|projects|Design|wizard|Master|Alpha|Properties|Information|Exit|About|Time|"
                     "seconds|Loading|Saving|Creating|Various|Units|Quality|Performance|Program|Project|Skin|Hue|"
                     "Saturation|Change|Check|updates|Official|website|Available|Events|Weekdays|Sundays|"
                     "Saturdays|Normal|Preview|Lock|Unlock|Group|Ungroup|Align|Bring|Send|Front|Flip|Rotate|Crop|"
                     "Brightness|Contrast|Adjustment|Reflection|Blur|WhiteBalance|Noise|Bevel|MotionBlur|Sharpen|Accent|"
                     "Vignette|Border|Pencil|Landscape|Portrait|Move|lock|more|objects)\\b"));
  QString t = TJourney::Plain(Text);
  t.remove(QStringLiteral("Text FX"));
  return words.match(t).hasMatch();
}

QStringList Texts(TJourney &j, QWidget *Root) {
  QStringList texts{Root->windowTitle()};
  for (QAbstractButton *b : j.Visible<QAbstractButton>(Root)) texts << b->text();
  for (QLabel *l : j.Visible<QLabel>(Root))
    if (l->textFormat() != Qt::RichText && !l->text().contains(QLatin1Char('/'))) texts << l->text();
  for (QGroupBox *g : j.Visible<QGroupBox>(Root)) texts << g->title();
  for (QListWidget *list : j.Visible<QListWidget>(Root))
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  for (QTabBar *bar : j.Visible<QTabBar>(Root))
    for (int i = 0; i < bar->count(); ++i) texts << bar->tabText(i);
  std::function<void(QMenu *)> menu = [&](QMenu *m) {
    for (QAction *a : m->actions()) {
      if (a->isSeparator() || !a->isVisible()) continue;
      texts << a->text();
      if (a->menu()) menu(a->menu());
    }
  };
  if (auto *window = qobject_cast<QMainWindow *>(Root))
    for (QAction *a : window->menuBar()->actions()) {
      texts << a->text();
      if (a->menu()) menu(a->menu());
    }
  texts.removeAll(QString());
  return texts;
}

void ExpectPolish(TJourney &j, QWidget *Root, const QString &Where) {
  ASSERT_TRUE(Root);
  QStringList bad;
  for (const QString &t : Texts(j, Root))
    if (LooksEnglish(t)) bad << TJourney::Plain(t);
  bad.removeDuplicates();
  EXPECT_TRUE(bad.isEmpty()) << Where.toStdString() << ": " << bad.join(QStringLiteral(" | ")).toStdString();
}

// Polish chosen in the settings before the first start.
void ChoosePolish() {
  const QString folder =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Denvarik/Orvatia/");
  QDir().mkpath(folder);
  QFile ini(folder + QStringLiteral("Orvatia.ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[View]\nLanguage2=1045\n");
}

} // namespace

TEST(Journeys, ThePolishInterfaceIsPolish) {
  TJourney j(QStringLiteral("polish"));
  ChoosePolish();
  j.Start();
  ASSERT_EQ(j.Main().Lang().LanguageName(), QStringLiteral("Polski"));
  QWidget *welcome = j.TopWindow(j.Lng(QStringLiteral("frmMain/acFileNew.Hint")));
  ASSERT_TRUE(welcome);
  j.Shot(QStringLiteral("welcome"));
  ExpectPolish(j, welcome, QStringLiteral("welcome"));
  EXPECT_TRUE(j.Button(welcome, j.Lng(QStringLiteral("frmMain/acFileOpen.Hint")))) << "the welcome's Open";

  j.WhenModal(j.Lng(QStringLiteral("Texts/Calendar Settings")), [&](QWidget &d) {
    j.Shot(QStringLiteral("calendar-settings"));
    ExpectPolish(j, &d, QStringLiteral("Calendar Settings"));
    j.ClickButton(&d, j.Lng(QStringLiteral("Texts/Apply")));
  });
  ASSERT_TRUE(j.ClickButton(welcome, j.Lng(QStringLiteral("strBackToEditor"))));
  ASSERT_TRUE(j.WaitForModals());
  j.Main().activateWindow();
  j.Settle(300);
  j.Shot(QStringLiteral("editor"));
  ExpectPolish(j, &j.Main(), QStringLiteral("main window"));
  EXPECT_TRUE(j.PageTabs().contains(j.Lng(QStringLiteral("strStrona")) + QStringLiteral(" 1")))
      << j.PageTabs().join(QStringLiteral(", ")).toStdString();
  for (QTabWidget *tabs : j.Visible<QTabWidget>(&j.Main()))
    for (int i = 0; i < tabs->count(); ++i) {
      if (!tabs->isVisible() || !tabs->isTabEnabled(i)) continue;
      j.ChooseTab(tabs, tabs->tabText(i));
      ExpectPolish(j, &j.Main(), QStringLiteral("tab ") + tabs->tabText(i));
    }

  // A text: its panel's outline group and labels, then an effect's editor and the effect list.
  ASSERT_TRUE(j.ChooseMenu({j.Lng(QStringLiteral("frmMain/mniInsert1.Caption")), j.Lng(QStringLiteral("Texts/Add Text"))}));
  Drag(PageSurface(j), OnPage(j, 20, 20), OnPage(j, 100, 45));
  j.Settle(200);
  QWidget *shapeTab = EditTab(j, j.Lng(QStringLiteral("frmMain/tsShape.Caption")));
  ASSERT_TRUE(shapeTab);
  j.Shot(QStringLiteral("text-panel"));
  ExpectPolish(j, shapeTab, QStringLiteral("text panel"));
  auto *outline = j.Main().findChild<QGroupBox *>(QStringLiteral("sGroutline"));
  ASSERT_TRUE(outline);
  EXPECT_EQ(outline->title(), j.Lng(QStringLiteral("dlgoutline")));
  for (const char *label : {"sLabel2", "sLabel3"}) {
    auto *l = outline->findChild<QLabel *>(QString::fromLatin1(label));
    ASSERT_TRUE(l);
    EXPECT_FALSE(l->text().trimmed().isEmpty()) << label;
  }

  ASSERT_TRUE(j.ChooseMenu({j.Lng(QStringLiteral("Texts/Effect")), j.Lng(QStringLiteral("frmMain/TdtpShadowEffect.Caption"))}));
  j.Settle(200);
  QWidget *effectTab = EditTab(j, j.Lng(QStringLiteral("frmMain/tsEffect.Caption")));
  ASSERT_TRUE(effectTab);
  j.Shot(QStringLiteral("effect-panel"));
  ExpectPolish(j, effectTab, QStringLiteral("effect panel"));
  auto *enabled = j.Main().findChild<QLabel *>(QStringLiteral("lbEnabled"));
  ASSERT_TRUE(enabled);
  EXPECT_EQ(enabled->text(), j.Lng(QStringLiteral("Enabled")));

  // The effect list's information box, when Add ("<") finds no effect chosen.
  j.WhenModal(j.Lng(QStringLiteral("Texts/Information")), [&](QWidget &d) {
    j.Shot(QStringLiteral("information"));
    QStringList labels;
    for (QLabel *l : j.Visible<QLabel>(&d)) labels << TJourney::Plain(l->text());
    EXPECT_TRUE(labels.contains(TJourney::Plain(j.Lng(QStringLiteral("efects"))))) << labels.join(QStringLiteral(" | ")).toStdString();
    ExpectPolish(j, &d, QStringLiteral("information"));
    j.PressKey(&d, Qt::Key_Return);
  });
  auto *available = j.Main().findChild<QListWidget *>(QStringLiteral("lbAvailable"));
  ASSERT_TRUE(available);
  ASSERT_EQ(available->currentRow(), -1) << "no effect chosen yet";
  ASSERT_TRUE(j.ClickButton(effectTab, QStringLiteral("<")));
  ASSERT_TRUE(j.WaitForModals());

  // Quitting asks about the changes in Polish too.
  j.WhenModal(j.Lng(QStringLiteral("Texts/Warning")), [&](QWidget &d) {
    ExpectPolish(j, &d, QStringLiteral("save question"));
    j.ClickButton(&d, j.Lng(QStringLiteral("Texts/No")));
  });
  j.Stop();
  EXPECT_TRUE(j.WaitForModals());
}
