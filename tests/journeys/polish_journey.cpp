// The Polish interface speaks Polish: a first start with Polish chosen, the welcome, Calendar
// Settings, the main window with its menus and tabs, the panels of a text and of its effects,
// a message, Qt's own file dialog, the picture panel, the web export, the project's Save As
// dialog and the Polish help; no caption is blank where a language constant fills it.

#include "journey.h"
#include "editorsteps.h"
#include "fixtures.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>

using namespace editorsteps;

namespace {

// English words of the program's captions; names (Orvatia, formats, fonts) are not.
bool LooksEnglish(const QString &Text) {
  // Matching is case-sensitive and by whole words: "Add" is found in "Add Text" but not in
  // "Address". The object is static, so the pattern is built once and not for each caption.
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
                     "Vignette|Border|Pencil|Landscape|Portrait|Move|lock|more|objects|FX|Red|Eye|Clone|Erase|Retouch|Restore|"
                     "Tool|Current|Fast|low|Using|mouse|drag|Look|in|Files|type|Directory|Detail|List|"
                     "Forward|Parent|Create|Up|Down|items)\\b"));
  // One listed word is enough, so a half-translated caption such as "Dodaj Image" counts as
  // English.
  return words.match(TJourney::Plain(Text)).hasMatch();
}

// Gathers the captions to judge, by widget type. The contents of combo boxes and edit fields are
// not read, so a value shown there is not judged.
QStringList Texts(TJourney &j, QWidget *Root) {
  QStringList texts{Root->windowTitle()};
  for (QAbstractButton *b : j.Visible<QAbstractButton>(Root)) texts << b->text();
  // A slash counts as a word boundary, so a path such as /tmp/File/x would be taken for English;
  // labels holding one are left out. Only labels explicitly set to RichText are skipped: one left
  // on AutoText is read even when its text holds tags.
  for (QLabel *l : j.Visible<QLabel>(Root))
    if (l->textFormat() != Qt::RichText && !l->text().contains(QLatin1Char('/'))) texts << l->text();
  for (QGroupBox *g : j.Visible<QGroupBox>(Root)) texts << g->title();
  for (QListWidget *list : j.Visible<QListWidget>(Root))
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  for (QTabBar *bar : j.Visible<QTabBar>(Root))
    for (int i = 0; i < bar->count(); ++i) texts << bar->tabText(i);
  // A named std::function, because the lambda calls itself for submenus, which a plain auto lambda
  // cannot do by its own name.
  std::function<void(QMenu *)> menu = [&](QMenu *m) {
    for (QAction *a : m->actions()) {
      // Skipping a hidden action skips its whole submenu too.
      if (a->isSeparator() || !a->isVisible()) continue;
      texts << a->text();
      if (a->menu()) menu(a->menu());
    }
  };
  // Menus are read only when Root is the main window itself; for a dialog or a panel the cast
  // gives null. The actions are walked directly, so no menu has to be opened.
  if (auto *window = qobject_cast<QMainWindow *>(Root))
    for (QAction *a : window->menuBar()->actions()) {
      texts << a->text();
      if (a->menu()) menu(a->menu());
    }
  // Blank captions, as on a button with only an icon, are dropped here. ExpectPolish therefore
  // cannot notice a caption that is wrongly blank; the test checks such labels one by one.
  texts.removeAll(QString());
  return texts;
}

// Collects all offending captions before failing, so one run names them together. A null Root ends
// only this helper: the failure is recorded, but the calling test goes on, which is why callers
// assert their widgets first.
void ExpectPolish(TJourney &j, QWidget *Root, const QString &Where) {
  ASSERT_TRUE(Root);
  QStringList bad;
  for (const QString &t : Texts(j, Root))
    if (LooksEnglish(t)) bad << TJourney::Plain(t);
  bad.removeDuplicates();
  EXPECT_TRUE(bad.isEmpty()) << Where.toStdString() << ": " << bad.join(QStringLiteral(" | ")).toStdString();
}

} // namespace

// One session runs from first start to quitting, and later steps build on what earlier ones left:
// the text receives the effect, and the unsaved objects cause the question at the end. The handler
// for each dialog is registered before the action that opens it, and WaitForModals afterwards
// checks that the expected dialogs were dealt with.
TEST(Journeys, ThePolishInterfaceIsPolish) {
  TJourney j(QStringLiteral("polish"));
  // Has to precede Start, since the language is expected to be in force as soon as the program is
  // up.
  journeyfixture::ChoosePolish();
  j.Start();
  // Fatal, because the captions below are looked up through Lng: with another language loaded they
  // would still match each other and prove nothing about Polish.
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
  // Leaving the welcome brings up Calendar Settings, which the handler above answers.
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
      // The list of tab widgets was taken before the loop, and choosing a tab in an outer one can
      // hide an inner one, so visibility is asked again on every pass.
      if (!tabs->isVisible() || !tabs->isTabEnabled(i)) continue;
      j.ChooseTab(tabs, tabs->tabText(i));
      // The whole window is read again for each tab, because only visible widgets are collected
      // and each choice shows other ones.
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
  // Texts drops blank captions, so ExpectPolish would pass these two labels even when empty; here
  // they are tested directly.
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
    // Rich text labels count here, unlike in Texts. Both sides go through Plain, so whatever it
    // strips cannot make them differ.
    for (QLabel *l : j.Visible<QLabel>(&d)) labels << TJourney::Plain(l->text());
    EXPECT_TRUE(labels.contains(TJourney::Plain(j.Lng(QStringLiteral("efects"))))) << labels.join(QStringLiteral(" | ")).toStdString();
    ExpectPolish(j, &d, QStringLiteral("information"));
    j.PressKey(&d, Qt::Key_Return);
  });
  auto *available = j.Main().findChild<QListWidget *>(QStringLiteral("lbAvailable"));
  ASSERT_TRUE(available);
  // Qt gives -1 when no item is current. With a row chosen, the click below would not lead to the
  // message the handler waits for.
  ASSERT_EQ(available->currentRow(), -1) << "no effect chosen yet";
  ASSERT_TRUE(j.ClickButton(effectTab, QStringLiteral("<")));
  ASSERT_TRUE(j.WaitForModals());

  // A picture through Qt's own file dialog, in Polish too, and the picture panel's tools.
  const QString photo = j.DocumentsFolder() + QStringLiteral("zdjecie.jpg");
  {
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    // The file must exist before the dialog is given its name; QImage takes the format from the
    // .jpg ending.
    ASSERT_TRUE(picture.save(photo));
  }
  j.WhenModal(j.Lng(QStringLiteral("Texts/Open")), [&](QWidget &d) {
    j.Shot(QStringLiteral("open-dialog"));
    ExpectPolish(j, &d, QStringLiteral("picture open dialog"));
    j.TypeFileName(d, photo);
  });
  ASSERT_TRUE(j.ChooseMenu({j.Lng(QStringLiteral("frmMain/mniInsert1.Caption")), j.Lng(QStringLiteral("Texts/Add Image"))}));
  ASSERT_TRUE(j.WaitForModals());
  Drag(PageSurface(j), OnPage(j, 30, 60), OnPage(j, 110, 120));
  j.Settle(200);
  // Fetched again, because the picture is now the object being edited and no longer the text.
  shapeTab = EditTab(j, j.Lng(QStringLiteral("frmMain/tsShape.Caption")));
  ASSERT_TRUE(shapeTab);
  j.Shot(QStringLiteral("picture-panel"));
  auto *redEye = j.Main().findChild<QAbstractButton *>(QStringLiteral("tbtn_1"));
  ASSERT_TRUE(redEye) << "the picture panel shows";
  EXPECT_EQ(redEye->text(), j.Lng(QStringLiteral("Texts/Red Eye")));
  ExpectPolish(j, shapeTab, QStringLiteral("picture panel"));

  // The web export's captions beside its values.
  const QString file = j.Lng(QStringLiteral("frmMain/mniFile1.Caption"));
  j.WhenModal(j.Lng(QStringLiteral("frmExport/frmExport.Caption")), [&](QWidget &d) {
    j.Settle(200);
    j.Shot(QStringLiteral("web-export"));
    ExpectPolish(j, &d, QStringLiteral("web export"));
    for (const char *name : {"sLSize1", "sroz1"}) {
      auto *l = d.findChild<QLabel *>(QString::fromLatin1(name));
      // An ASSERT inside a handler returns from the handler only, so on failure the button below
      // is not clicked and the dialog is not closed by it.
      ASSERT_TRUE(l) << name;
      // The label carries its value after the caption, so only the beginning is compared.
      EXPECT_TRUE(l->text().startsWith(j.Lng(QStringLiteral("frmExport/%1.Caption").arg(QLatin1String(name)))))
          << l->text().toStdString();
    }
    j.ClickButton(&d, j.Lng(QStringLiteral("frmExport/sBitBtn2.Caption")));
  });
  ASSERT_TRUE(j.ChooseMenu({file, j.Lng(QStringLiteral("Texts/Export as Image...")), j.Lng(QStringLiteral("Texts/Save To Web"))}));
  ASSERT_TRUE(j.WaitForModals());

  // The project's Save As dialog: its title and Qt's own texts in Polish; left with Esc.
  j.WhenModal(j.Lng(QStringLiteral("dlgsaveas")), [&](QWidget &d) {
    j.Shot(QStringLiteral("save-as"));
    ExpectPolish(j, &d, QStringLiteral("Save As"));
    // Esc leaves the project unsaved, which the question at quitting depends on.
    j.PressKey(&d, Qt::Key_Escape);
  });
  ASSERT_TRUE(j.ChooseMenu({file, j.Lng(QStringLiteral("Texts/Save As..."))}));
  ASSERT_TRUE(j.WaitForModals());

  // Info → Contents (shown with the Info menu's caption, since the help speaks Polish) opens the
  // Polish help; without a desktop to show it the message names that file, in Polish.
  const QString info = j.Lng(QStringLiteral("frmMain/mniHelp1.Caption"));
  QAction *contents = j.Main().Action(QStringLiteral("acHelpContents"));
  ASSERT_TRUE(contents);
  EXPECT_EQ(contents->shortcut(), QKeySequence(QKeySequence::HelpContents)) << "F1";
  j.WhenModal(j.Lng(QStringLiteral("Texts/Error")), [&](QWidget &d) {
    const QString text = journeyfixture::MessageText(d);
    EXPECT_TRUE(text.contains(QStringLiteral("help/pl/index.html"))) << text.toStdString();
    // Checked directly, since Texts would skip a label holding the path's slashes. The path itself
    // does not count as English: "help" in small letters is not the listed "Help".
    EXPECT_FALSE(LooksEnglish(text)) << text.toStdString();
    j.PressKey(&d, Qt::Key_Return);
  });
  // The same caption twice: first the menu, then the item inside it.
  ASSERT_TRUE(j.ChooseMenu({info, info}));
  ASSERT_TRUE(j.WaitForModals());

  // Quitting asks about the changes in Polish too.
  j.WhenModal(j.Lng(QStringLiteral("Texts/Warning")), [&](QWidget &d) {
    ExpectPolish(j, &d, QStringLiteral("save question"));
    j.ClickButton(&d, j.Lng(QStringLiteral("Texts/No")));
  });
  // Stop triggers the save question, so its handler has to be in place by now.
  j.Stop();
  EXPECT_TRUE(j.WaitForModals());
}
