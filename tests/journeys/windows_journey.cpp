// Every window gives the program back and speaks Polish: the welcome and each window the menus
// open, ended with Esc, with the title bar's close and with each of its own buttons, leave the
// main window enabled and taking keys; every caption of those windows, of the windows their
// buttons open, and of the main window's tabs is a text of the Polish language file; and a value
// a window writes into a label as it opens is still there once it shows, in Polish and English;
// and so for the windows the panels and tabs of the edit column open.

#include "windowwalk.h"

#include "platform/lang/langmanager.h"
#include "tests/captions.h"

#include <QDirIterator>
#include <QLineEdit>
#include <QFileInfo>
#include <QTabWidget>

using namespace windowwalk;

namespace {

// The captions of the windows a walk meets, checked against the Polish language file; each text
// missing there is reported once.
class TPolishCaptions {
public:
  explicit TPolishCaptions(TJourney &J) {
    TLangManager &lang = J.Main().Lang();
    FPolish = captions::FileTexts(TMemIniFile(lang.Languages(lang.LanguageIndex()).FileName));
    // The names of the program's own files (the objects and templates shown by name) are data.
    for (QDirIterator it(J.Main().Folders().ProgramFolder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
      FPolish.Texts.insert(QFileInfo(it.next()).completeBaseName());
  }
  void Expect(QWidget &Window, const QString &Where) {
    const QStringList missing = captions::NotGiven(FPolish, &Window);
    for (const QString &m : missing)
      if (!FLooked.contains(m)) ADD_FAILURE() << Where.toStdString() << ": \"" << m.toStdString() << "\" is not Polish";
    for (const QString &m : missing) FLooked.insert(m);
  }

private:
  captions::TLanguageTexts FPolish;
  QSet<QString> FLooked;
};

// The program started in Polish, its welcome ended with Esc; the welcome, or nil.
QWidget *StartInPolish(TJourney &j) {
  journeyfixture::ChoosePolish();
  j.Start();
  QWidget *welcome = j.TopWindow(j.Lng(QStringLiteral("frmMain/acFileNew.Hint")));
  if (!welcome) return nullptr;
  EXPECT_FALSE(j.Main().isEnabled());
  return welcome;
}

void QuitWithoutSavingInPolish(TJourney &j) {
  if (j.Main().Document().Modified())
    j.WhenModal(j.Lng(QStringLiteral("Texts/Warning")), [&](QWidget &d) { j.ClickButton(&d, j.Lng(QStringLiteral("Texts/No"))); });
  j.Stop();
  EXPECT_TRUE(j.WaitForModals());
}

} // namespace

TEST(Journeys, EveryWindowGivesTheProgramBackAndSpeaksPolish) {
  TJourney j(QStringLiteral("windows"));
  QWidget *welcome = StartInPolish(j);
  ASSERT_TRUE(welcome);
  TWalk walk(j);
  TPolishCaptions polish(j);
  const auto expectPolish = [&](QWidget &Window, const QString &Where) { polish.Expect(Window, Where); };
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

  QuitWithoutSavingInPolish(j);
}

// Every window a panel or a tab of the edit column opens, in Polish in a window of 1024 x 700:
// each opened with the mouse on its button (a double click for the month grid's editor and the
// key colour), its captions and those of the windows its own colour and file buttons open
// checked against the Polish language file, ended with Esc, and the main window working again.
TEST(Journeys, EveryWindowOfThePanelsSpeaksPolish) {
  TJourney j(QStringLiteral("panel_windows"));
  QWidget *welcome = StartInPolish(j);
  ASSERT_TRUE(welcome);
  EndWithEsc(*welcome);
  ASSERT_TRUE(j.WaitFor([&] { return !welcome->isVisible(); }, 2000));
  j.Main().showNormal();
  j.Main().resize(1024, 700);
  j.Settle(300);
  TWalk walk(j);
  TPolishCaptions polish(j);
  QStringList windows;
  walk.Look = [&](QWidget &Window, const QString &Where) {
    polish.Expect(Window, Where);
    windows << Where;
    j.Shot(Where);
  };
  const QList<TEntry> entries = MenuEntries(j);
  // A command of the menus (an action's or an effect's name) chosen with the mouse.
  const auto choose = [&](const QString &Name) {
    for (const TEntry &e : entries)
      if (e.Action && e.Action->objectName() == Name) return j.ChooseMenu(e.Path);
    ADD_FAILURE() << "no menu entry " << Name.toStdString();
    return false;
  };
  TdtpDocument &doc = j.Main().Document();
  QWidget *surface = editorsteps::PageSurface(j);
  // A shape of that command drawn on the page from (Left, Top) to (Right, Bottom) millimetres.
  const auto draw = [&](const QString &Command, float Left, float Top, float Right, float Bottom) {
    const int before = doc.GetShapeCount();
    if (!choose(Command)) return;
    j.Settle(100);
    editorsteps::Drag(surface, editorsteps::OnPage(j, Left, Top), editorsteps::OnPage(j, Right, Bottom));
    j.Settle(200);
    EXPECT_EQ(doc.GetShapeCount(), before + 1) << Command.toStdString();
  };
  // The control of that name under Root (the edit column) that shows, else one brought to sight
  // on its tab.
  QWidget *column = j.Main().findChild<QWidget *>(QStringLiteral("pnlLeft"));
  ASSERT_TRUE(column);
  const auto shown = [&](const char *Name, QWidget *Root) -> QWidget * {
    const QList<QWidget *> named = Root->findChildren<QWidget *>(QString::fromLatin1(Name));
    for (QWidget *w : named)
      if (w->isVisible() && w->isEnabled()) return w;
    for (QWidget *w : named) {
      for (QWidget *c = w; c && c != &j.Main(); c = c->parentWidget())
        if (auto *tabs = qobject_cast<QTabWidget *>(c->parentWidget() ? c->parentWidget()->parentWidget() : nullptr);
            tabs && tabs->indexOf(c) >= 0 && tabs->currentWidget() != c && tabs->isVisible())
          j.ChooseTab(tabs, tabs->tabText(tabs->indexOf(c)));
      if (w->isVisible() && w->isEnabled()) return w;
    }
    ADD_FAILURE() << Name << " does not show";
    return nullptr;
  };
  const auto clickOn = [&](const char *Name, QWidget *Root = nullptr) {
    return [&, Name, Root] {
      QWidget *w = shown(Name, Root ? Root : column);
      if (w) j.Click(w);
      return w != nullptr;
    };
  };
  const auto open = [&](const QString &Where, const std::function<bool()> &Choose,
                        const std::function<void(QWidget &)> &End = EndWithEsc) {
    if (walk.Open(Where, Choose, End).isEmpty()) ADD_FAILURE() << Where.toStdString() << " opens no window";
    walk.ExpectProgramBack(QStringLiteral("Esc"));
  };
  // A button of the open window clicked: the window it opens is looked at and left with Esc, then
  // the first one too.
  const auto pressInside = [&](std::vector<const char *> Names) {
    return [&, Names](QWidget &Window) {
      for (const char *name : Names)
        if (auto *b = Window.findChild<QAbstractButton *>(QString::fromLatin1(name)); b && b->isVisible()) j.Click(b);
        else ADD_FAILURE() << name << " does not show in " << Window.windowTitle().toStdString();
    };
  };

  // A photo: Insert → Add Image, the picture typed into the dialog.
  const QString picture = j.DocumentsFolder() + QStringLiteral("blue.jpg");
  QImage image(400, 300, QImage::Format_RGB32);
  image.fill(QColor(40, 90, 200));
  ASSERT_TRUE(image.save(picture, "JPEG"));
  const int before = doc.GetShapeCount();
  walk.Open(QStringLiteral("Add Image"), [&] { return choose(QStringLiteral("acShapeAddBitmap")); },
            [&](QWidget &d) { EXPECT_TRUE(j.TypeFileName(d, picture)); });
  editorsteps::Drag(surface, editorsteps::OnPage(j, 20, 15), editorsteps::OnPage(j, 80, 60));
  j.Settle(200);
  ASSERT_EQ(doc.GetShapeCount(), before + 1);
  open(QStringLiteral("crop"), clickOn("stnij1"));
  open(QStringLiteral("color adjust"), clickOn("sBitBtn2"));
  open(QStringLiteral("retouch red eye"), clickOn("tbtn_1"), pressInside({"tbtn_8", "ColorPaint"}));
  open(QStringLiteral("retouch erase"), clickOn("tbtn_3"), pressInside({"LoadFile"}));
  open(QStringLiteral("retouch restore"), clickOn("tbtn_5"));
  // A brush picture that cannot be read is told in Polish, the file named, in a box that shows
  // the whole text.
  const QString brush = j.DocumentsFolder() + QStringLiteral("broken brush.png");
  {
    QFile broken(brush);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("no picture");
  }
  QString told;
  j.WhenModal(j.Lng(QStringLiteral("Texts/Red Eye Repair")), [&](QWidget &Retouch) {
    j.WhenModal(j.Lng(QStringLiteral("Texts/Open")), [&](QWidget &d) { EXPECT_TRUE(j.TypeFileName(d, brush)); });
    // The message box's own Polish title.
    j.WhenModal(QStringLiteral("Informacja"), [&](QWidget &Box) {
      for (QLabel *l : j.Visible<QLabel>(&Box)) {
        told += l->text();
        if (l->wordWrap()) {
          EXPECT_LE(l->heightForWidth(l->width()), l->height()) << "the message is cut below";
        }
      }
      j.Shot(QStringLiteral("brush unreadable"));
      EXPECT_TRUE(j.ClickButton(&Box, QStringLiteral("OK")));
    });
    if (auto *load = Retouch.findChild<QAbstractButton *>(QStringLiteral("LoadFile"))) j.Click(load);
    else ADD_FAILURE() << "no LoadFile in the retouch window";
    EndWithEsc(Retouch);
  });
  ASSERT_TRUE(clickOn("tbtn_3")());
  EXPECT_TRUE(j.WaitForModals());
  EXPECT_EQ(told, j.Lng(QStringLiteral("Texts/Cannot read the brush picture \"%1\"")).arg(brush));
  open(QStringLiteral("key color"), [&] {
    QWidget *panel = shown("sColorPanel1", column);
    auto *hex = panel ? panel->findChild<QLineEdit *>() : nullptr;
    if (hex) j.DoubleClick(hex);
    return hex != nullptr;
  });

  // The Effect tab of the photo: a gradient built, saved and its look saved; a texture loaded and
  // browsed.
  ASSERT_TRUE(choose(QStringLiteral("TdtpGradientEffect")));
  j.Settle(200);
  open(QStringLiteral("custom gradient"), clickOn("rbCustom1"));
  open(QStringLiteral("gradient builder"), clickOn("sBitBtn1"));
  open(QStringLiteral("save gradient"), clickOn("sBitBtn2"));
  open(QStringLiteral("save look"), clickOn("styles"));
  ASSERT_TRUE(choose(QStringLiteral("TdtpTextureEffect")));
  j.Settle(200);
  open(QStringLiteral("load texture"), clickOn("btnChange"));
  open(QStringLiteral("browse textures"), clickOn("sBitBtn1"));

  // A rectangle's fill colour.
  draw(QStringLiteral("acShapeAddRectangle"), 100, 15, 150, 60);
  open(QStringLiteral("fill color"), [&] {
    QWidget *fill = shown("sColorPanel2", column);
    QWidget *button = fill ? fill->findChild<QAbstractButton *>(QStringLiteral("colorselect")) : nullptr;
    if (button) j.Click(button);
    return button != nullptr;
  });

  // A month grid's editor, by a double click on the grid.
  draw(QStringLiteral("acShapeAddCalendarSQ"), 20, 100, 120, 170);
  open(QStringLiteral("calendar editor"), [&] {
    j.DoubleClick(surface, editorsteps::OnPage(j, 70, 135));
    return true;
  });

  // The image library's folder.
  open(QStringLiteral("library folder"), clickOn("sselfolder1", &j.Main()));
  // The settings tab's paper formats.
  open(QStringLiteral("paper formats"), clickOn("sBitBtn2", j.Main().findChild<QWidget *>(QStringLiteral("tsProjectSettings"))));

  EXPECT_GE(windows.size(), 19) << windows.join(QStringLiteral(", ")).toStdString();
  QuitWithoutSavingInPolish(j);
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
