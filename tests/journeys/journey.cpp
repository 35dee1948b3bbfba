/*
 * Drives the program's main window with synthetic mouse and key events inside a temporary home
 * folder, and reports a test failure when a text, window or menu it looks for is missing. The
 * constructor prepares the environment before the application starts, and Start then builds a
 * window and begins a timer chain in Poll. Finders compare texts through Plain, and actions use
 * what the finders return, then let the event loop run briefly so the program can react. A
 * dialog's exec() blocks the journey's own code, so its steps wait in FExpected and Poll runs them
 * from inside that nested loop. They must therefore be queued before the action that opens the
 * dialog. The destructor ends the chain before the object goes away.
 */
#include "journey.h"

#include "app/program/exceptionhandler.h"
#include "app/program/folders.h"
#include "calendar/calendar.h"
#include "effects/effects.h"
#include "engine/document/document.h"
#include "engine/document/documentcontrol.h"
#include "platform/core/folders.h"
#include "engine/engine.h"
#include "output/splash.h"
#include "platform/core/inifile.h"
#include "platform/ui/messdlgs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>

namespace {

// The application lives for the whole process, as in the program.
void StartApplication() {
  // A later journey in the same process keeps the first application and engine; just its folders
  // and environment are new.
  if (QApplication::instance()) return;
  // The platform plugin is picked while the application object is constructed, so this has to come
  // first. A value already set, such as xcb, is kept and the journey then runs on a real screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps referring to argc and argv after its constructor returns, so they are
  // static and not locals of this call.
  static int argc = 1;
  static char name[] = "orvatia";
  static char *argv[] = {name, nullptr};
  new TOrvatiaApplication(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvatia"));
  SetApplicationTitle(QStringLiteral("Orvatia 2016"));
  // A person gets Qt's own file dialog here, so a journey types into it.
  QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  StartEngine();
  RegisterCalendarClasses();
  RegisterEffects();
}

// Members with a parameter called Title hide this function, which is why they call it as ::Title.
QString Title(const QWidget *W) { return TJourney::Plain(W->windowTitle()); }

// Letters beyond ASCII come as a keyboard layout sends them: a key event carrying the text.
void TypeKeys(QWidget *Widget, const QString &Text) {
  for (const QChar c : Text) {
    // 'e' (101) goes out as an ordinary key click, while 'é' (233) takes the other branch and
    // carries its text in the event.
    if (c.unicode() < 128) QTest::keyClick(Widget, char(c.unicode()));
    else QTest::sendKeyEvent(QTest::Click, Widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

} // namespace

QString TJourney::Plain(const QString &Text) {
  // The shortcut part goes first, then the mnemonics, then the ellipsis: "Save &As…\tCtrl+S"
  // becomes "Save &As…", "Save As…" and at last "Save As...". "Cut && Paste" gives "Cut & Paste",
  // because the second "&" is skipped together with the first.
  QString t = Text.section(QLatin1Char('\t'), 0, 0);
  QString out;
  for (qsizetype i = 0; i < t.size(); ++i) {
    if (t[i] == QLatin1Char('&')) {
      if (i + 1 < t.size() && t[i + 1] == QLatin1Char('&')) {
        out += QLatin1Char('&');
        ++i;
      }
      continue;
    }
    out += t[i];
  }
  out.replace(QChar(0x2026), QStringLiteral("..."));
  return out.trimmed();
}

TJourney::TJourney(const QString &Name) : FName(Name) {
  if (!FDir.isValid()) ADD_FAILURE() << "no temporary folder";
  // The folders and variables must be in place before StartApplication at the end, so that code
  // reading HOME or the XDG variables during the start finds the temporary ones.
  FHome = FDir.filePath(QStringLiteral("home"));
  const QString config = FHome + QStringLiteral("/.config"), data = FHome + QStringLiteral("/.local/share"),
                cache = FHome + QStringLiteral("/.cache"), state = FHome + QStringLiteral("/.local/state"),
                runtime = FDir.filePath(QStringLiteral("runtime"));
  for (const QString &f : {config, data, cache, state, runtime, FHome + QStringLiteral("/Documents")}) QDir().mkpath(f);
  // The XDG rules ask for a runtime folder that its owner alone can enter, and Qt checks this when
  // it looks the folder up.
  QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("HOME", FHome.toUtf8());
  qputenv("XDG_CONFIG_HOME", config.toUtf8());
  qputenv("XDG_DATA_HOME", data.toUtf8());
  qputenv("XDG_CACHE_HOME", cache.toUtf8());
  qputenv("XDG_STATE_HOME", state.toUtf8());
  qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
  // An inherited value could name a documents folder outside FHome.
  qunsetenv("XDG_DOCUMENTS_DIR");
  const QByteArray shots = qgetenv("ORV_JOURNEY_SHOTS");
  // An empty FShotFolder is what turns Shot into a no-op. The journey's folder is emptied first,
  // so images of an earlier run with more steps do not linger among the new ones.
  if (!shots.isEmpty()) {
    FShotFolder = QDir(QString::fromLocal8Bit(shots)).filePath(Name);
    QDir(FShotFolder).removeRecursively();
    QDir().mkpath(FShotFolder);
  }
  StartApplication();
}

TJourney::~TJourney() {
  // The window closes while polling still runs, so a modal dialog opened by the closing is still
  // handled. The armed timer holds a plain this pointer and fires within 25 ms; settling for 60 ms
  // lets it run once more, see FStopPolling and not arm another. Without that wait it could call
  // Poll on a destroyed object.
  Stop();
  FStopPolling = true;
  Settle(60);
  if (!FExpected.empty()) ADD_FAILURE() << "the dialog \"" << FExpected.front().Title.toStdString() << "\" never showed";
}

QString TJourney::DocumentsFolder() const { return FHome + QStringLiteral("/Documents/"); }

void TJourney::Start(const QStringList &Arguments, bool Splash) {
  // Start may run again after Stop while the old chain is still alive; the flag keeps a second
  // chain from being added.
  if (!FPolling) {
    FPolling = true;
    QTimer::singleShot(0, [this] { Poll(); });
  }
  FMain = std::make_unique<TfrmMain>(TProgramFolders::FromSystem());
  FMain->resize(1200, 800);
  // Dropping the cached file makes the next Lng read it anew for this window.
  FLngFile.reset();
  if (Splash) ShowSplash(TfrmSplash::SplashHeight, FMain->SplashInfo());
  // The offscreen screen is small; there the window gets the size of a desktop's screen.
  const QSize screen = QGuiApplication::primaryScreen()->availableSize();
  // An 800 x 800 screen fails the width test and the window becomes 1440 x 900; a 1920 x 1040 one
  // passes both and the window is maximized.
  if (screen.width() >= 1280 && screen.height() >= 800) {
    FMain->showMaximized();
  } else {
    FMain->resize(1440, 900);
    FMain->show();
  }
  // FormShow runs from the event loop, so a modal dialog it opens is served by Poll while WaitFor
  // waits here. Steps for such a dialog have to be queued before Start. With the window as context
  // object, the call is dropped if the window is deleted first.
  bool shown = false;
  QTimer::singleShot(0, FMain.get(), [this, Arguments, &shown] {
    FMain->FormShow(Arguments);
    shown = true;
  });
  if (!WaitFor([&] { return shown; })) ADD_FAILURE() << "the window's first showing did not run";
  Settle();
}

void TJourney::Stop() {
  if (!FMain) return;
  // close() sends the window its close event, as when a person quits, and may bring up a dialog.
  // Its result is not looked at: the window is deleted afterwards either way.
  if (FMain->isVisible()) FMain->close();
  FMain.reset();
  Settle();
}

// ---- Language texts ---------------------------------------------------------------------

const TMemIniFile *TJourney::LanguageFile() const {
  QString file;
  // Index 0, no window or an empty file name leads to the English file. The file is reopened when
  // the name differs from the cached one, so the first Lng after a language switch already reads
  // the new language.
  if (FMain && FMain->Lang().LanguageIndex() > 0) file = FMain->Lang().Languages(FMain->Lang().LanguageIndex()).FileName;
  if (file.isEmpty()) file = ProgramFolder() + QStringLiteral("lang/English.lng");
  if (file != FLngFileName || !FLngFile) {
    auto *self = const_cast<TJourney *>(this);
    self->FLngFile = std::make_unique<TMemIniFile>(file);
    self->FLngFileName = file;
  }
  return FLngFile.get();
}

QString TJourney::Lng(const QString &Key, const QString &Fallback) const {
  const TMemIniFile *ini = LanguageFile();
  QString section = QStringLiteral("Constants"), key = Key;
  // "frmMain/acFileOpen.Caption" splits into section "frmMain" and key "acFileOpen.Caption"; a key
  // without a slash is looked up in "Constants". Just the first slash splits, so "a/b/c" gives "a"
  // and "b/c".
  if (Key.contains(QLatin1Char('/'))) {
    section = Key.section(QLatin1Char('/'), 0, 0);
    key = Key.section(QLatin1Char('/'), 1);
  }
  if (!ini->ValueExists(section, key)) {
    if (!Fallback.isEmpty()) return Fallback;
    ADD_FAILURE() << FLngFileName.toStdString() << " has no " << Key.toStdString();
    // The key itself comes back after the failure, so the caller goes on with a non-empty text
    // that shows up in later messages.
    return Key;
  }
  return ini->ReadString(section, key, QString());
}

// ---- Finding ----------------------------------------------------------------------------

QList<QWidget *> TJourney::Candidates(QWidget *Root) const {
  QList<QWidget *> all;
  // With no Root, a dialog parented to the main window is listed twice, once as a child and once
  // as a top-level window. Button, LabelledWidget and Tab stop at their first match, so this does
  // not disturb them.
  const QList<QWidget *> roots = Root ? QList<QWidget *>{Root} : QApplication::topLevelWidgets();
  for (QWidget *r : roots) {
    if (!r->isVisible()) continue;
    all << r;
    for (QWidget *w : r->findChildren<QWidget *>())
      if (w->isVisible()) all << w;
  }
  return all;
}

QWidget *TJourney::TopWindow(const QString &Title) const {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->isVisible() && ::Title(w) == Plain(Title)) return w;
  QStringList seen;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->isVisible()) seen << w->windowTitle();
  ADD_FAILURE() << "no window \"" << Title.toStdString() << "\"; open: " << seen.join(QStringLiteral(", ")).toStdString();
  return nullptr;
}

QAbstractButton *TJourney::Button(QWidget *Root, const QString &Text) const {
  QStringList seen;
  for (QAbstractButton *b : Visible<QAbstractButton>(Root)) {
    if (Plain(b->text()) == Plain(Text)) return b;
    seen << b->text();
  }
  ADD_FAILURE() << "no button \"" << Text.toStdString() << "\"; buttons: " << seen.join(QStringLiteral(", ")).toStdString();
  return nullptr;
}

QWidget *TJourney::LabelledWidget(QWidget *Root, const QString &Label) const {
  for (QLabel *l : Visible<QLabel>(Root)) {
    // The colon is cut on both sides after Plain has trimmed the text, so "Year" finds the label
    // "&Year: ".
    QString t = Plain(l->text());
    if (t.endsWith(QLatin1Char(':'))) t.chop(1);
    QString want = Plain(Label);
    if (want.endsWith(QLatin1Char(':'))) want.chop(1);
    if (t != want) continue;
    if (l->buddy()) return l->buddy();
    // A form row's field stands beside its label.
    if (auto *form = l->parentWidget() ? qobject_cast<QFormLayout *>(l->parentWidget()->layout()) : nullptr) {
      // getWidgetPosition leaves role unset when the label is not in this layout, so row must be
      // tested before role. A label that spans the row has another role and is passed over, and
      // the search goes on with the next label.
      int row = -1;
      QFormLayout::ItemRole role;
      form->getWidgetPosition(l, &row, &role);
      if (row >= 0 && role == QFormLayout::LabelRole)
        if (QLayoutItem *field = form->itemAt(row, QFormLayout::FieldRole); field && field->widget()) return field->widget();
    }
  }
  ADD_FAILURE() << "no field labelled \"" << Label.toStdString() << "\"";
  return nullptr;
}

QTabBar *TJourney::Tab(QWidget *Root, const QString &Caption, int *Index) const {
  for (QTabBar *bar : Visible<QTabBar>(Root))
    for (int i = 0; i < bar->count(); ++i)
      if (Plain(bar->tabText(i)) == Plain(Caption)) {
        // *Index is written on success alone; after a failure it keeps the caller's value.
        if (Index) *Index = i;
        return bar;
      }
  ADD_FAILURE() << "no tab \"" << Caption.toStdString() << "\"";
  return nullptr;
}

// ---- Acting -----------------------------------------------------------------------------

void TJourney::Click(QWidget *Widget, QPoint Position, Qt::MouseButton Button) {
  if (!Widget) return;
  // A null point, which is also (0, 0), stands for the centre: (49, 14) in a widget of 100 x 30.
  // To click in the top left corner, pass a point such as (1, 1).
  if (Position.isNull()) Position = Widget->rect().center();
  QTest::mouseMove(Widget, Position);
  QTest::mouseClick(Widget, Button, Qt::NoModifier, Position);
  Settle(10);
}

void TJourney::DoubleClick(QWidget *Widget, QPoint Position) {
  if (!Widget) return;
  if (Position.isNull()) Position = Widget->rect().center();
  QTest::mouseDClick(Widget, Qt::LeftButton, Qt::NoModifier, Position);
  Settle(10);
}

bool TJourney::ClickButton(QWidget *Root, const QString &Text) {
  QAbstractButton *b = Button(Root, Text);
  if (!b) return false;
  // A click on a disabled button would do nothing and go unnoticed, so it is reported here. True
  // means the click was sent, not that it had an effect.
  if (!b->isEnabled()) {
    ADD_FAILURE() << "the button \"" << Text.toStdString() << "\" is disabled";
    return false;
  }
  Click(b);
  return true;
}

QMenu *TJourney::OpenMenu(const QString &Title) {
  if (!FMain) return nullptr;
  QMenuBar *bar = FMain->menuBar();
  QAction *title = nullptr;
  for (QAction *a : bar->actions())
    if (a->isVisible() && Plain(a->text()) == Plain(Title)) title = a;
  if (!title || !title->menu()) {
    ADD_FAILURE() << "no menu \"" << Title.toStdString() << "\" in the menu bar";
    return nullptr;
  }
  // The menu bar is one widget and its titles are just areas of it, so the click goes to the
  // middle of the title's rectangle.
  Click(bar, bar->actionGeometry(title).center());
  QMenu *menu = title->menu();
  if (!WaitFor([menu] { return menu->isVisible(); }, 3000)) {
    ADD_FAILURE() << "the menu \"" << Title.toStdString() << "\" did not open";
    return nullptr;
  }
  return menu;
}

bool TJourney::ChooseMenu(const QStringList &Path) {
  if (Path.isEmpty()) return false;
  QMenu *menu = OpenMenu(Path[0]);
  // Path[0] is already open, so the items start at 1. A Path with the title alone opens the menu
  // and returns true without choosing anything.
  return menu && ChooseInMenu(menu, Path, 1);
}

bool TJourney::ChoosePopup(const QStringList &Path) {
  if (!WaitFor([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; }, 3000)) {
    ADD_FAILURE() << "no pop-up menu opened";
    return false;
  }
  // The empty string stands in for the menu bar title: {"Copy"} becomes {"", "Copy"} and starts at
  // 1, so Path[i - 1] in the failure text stays a valid index.
  return ChooseInMenu(qobject_cast<QMenu *>(QApplication::activePopupWidget()), QStringList{QString()} + Path, 1);
}

bool TJourney::ChooseInMenu(QMenu *Menu, const QStringList &Path, qsizetype First) {
  QMenu *menu = Menu;
  // For {"File", "Export", "PDF"} and First 1, the first round clicks "Export" and moves on to its
  // submenu; the second waits until that submenu shows and clicks "PDF". The loop over the actions
  // does not stop at a match, so of two items with the same text the last one counts.
  for (qsizetype i = First; i < Path.size(); ++i) {
    if (!WaitFor([menu] { return menu->isVisible(); }, 3000)) {
      ADD_FAILURE() << "the menu of \"" << Path[i - 1].toStdString() << "\" did not open";
      return false;
    }
    QAction *item = nullptr;
    QStringList seen;
    for (QAction *a : menu->actions()) {
      if (!a->isVisible() || a->isSeparator()) continue;
      if (Plain(a->text()) == Plain(Path[i])) item = a;
      seen << a->text();
    }
    if (!item) {
      ADD_FAILURE() << "no item \"" << Path[i].toStdString() << "\"; items: " << seen.join(QStringLiteral(", ")).toStdString();
      // Closed so that a later ChoosePopup does not take this menu for the one it waits for.
      menu->close();
      return false;
    }
    if (!item->isEnabled()) {
      ADD_FAILURE() << "the item \"" << Path[i].toStdString() << "\" is disabled";
      menu->close();
      return false;
    }
    const QPoint at = menu->actionGeometry(item).center();
    QTest::mouseMove(menu, at);
    Settle(20);
    if (i + 1 < Path.size()) {
      if (!item->menu()) {
        ADD_FAILURE() << "\"" << Path[i].toStdString() << "\" has no submenu";
        return false;
      }
      Click(menu, at);
      menu = item->menu();
    } else {
      // If the item's handler runs a dialog's exec(), this click returns after that dialog has
      // closed; its steps run from Poll in the meantime.
      Click(menu, at);
    }
  }
  return true;
}

void TJourney::DragAndDrop(QWidget *Source, QPoint From, const QMimeData &Offered, QWidget *Target, QPoint To) {
  if (!Source || !Target) return;
  // The press and the moves past the drag distance start the program's drag.
  QTest::mouseMove(Source, From);
  QTest::mousePress(Source, Qt::LeftButton, Qt::NoModifier, From);
  // The moves reach 4, 8 and 12 pixels each way. Against Qt's default drag distance of 10, counted
  // as x plus y, the first (8) is too short and the second (16) is enough. The event names the
  // left button as held, since drag code commonly tests buttons().
  for (int step = 1; step <= 3; ++step) {
    const QPoint p = From + QPoint(4 * step, 4 * step);
    QMouseEvent move(QEvent::MouseMove, p, Source->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Source, &move);
    Settle(10);
  }
  // The offscreen platform has no drag manager (its drags end at once): what a window system
  // does while the button stays down over the target is done here.
  QDragEnterEvent enter(To + QPoint(8, 8), Qt::CopyAction, &Offered, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Target, &enter);
  bool accepted = enter.isAccepted();
  // Each move overwrites accepted, so the target's answer at To itself decides between drop and
  // leave, whatever it said on entering.
  for (QPoint p : {To + QPoint(4, 4), To}) {
    QDragMoveEvent move(p, Qt::CopyAction, &Offered, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Target, &move);
    accepted = move.isAccepted();
    Settle(20);
  }
  if (accepted) {
    QDropEvent drop(QPointF(To), Qt::CopyAction, &Offered, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Target, &drop);
  } else {
    QDragLeaveEvent leave;
    QApplication::sendEvent(Target, &leave);
    ADD_FAILURE() << "the target refused the drop";
  }
  QTest::mouseRelease(Target, Qt::LeftButton, Qt::NoModifier, To);
  Settle(100);
}

void TJourney::Shortcut(const QKeySequence &Keys) {
  // Keys go to the focused widget, as from a keyboard, then to the active window, then to the main
  // window. When nothing has the focus, the program must therefore be running.
  QWidget *target = QApplication::focusWidget();
  if (!target) target = QApplication::activeWindow();
  if (!target) target = FMain.get();
  QTest::keySequence(target, Keys);
  Settle(10);
}

void TJourney::Type(QWidget *Widget, const QString &Text) {
  if (!Widget) return;
  // A line edit selects its text when focus comes by Tab, but not for a mouse reason. Typed text
  // thus goes in at the cursor and what was there stays.
  Widget->setFocus(Qt::MouseFocusReason);
  TypeKeys(Widget, Text);
  Settle(10);
}

void TJourney::PressKey(QWidget *Widget, Qt::Key Key, Qt::KeyboardModifiers Modifiers) {
  if (!Widget) return;
  QTest::keyClick(Widget, Key, Modifiers);
  Settle(10);
}

bool TJourney::ChooseTab(QWidget *Root, const QString &Caption) {
  int index = -1;
  QTabBar *bar = Tab(Root, Caption, &index);
  if (!bar) return false;
  Click(bar, bar->tabRect(index).center());
  // False without a reported failure means the click was made but the program did not switch to
  // the tab.
  return bar->currentIndex() == index;
}

bool TJourney::ChooseInCombo(QComboBox *Box, const QString &Item) {
  if (!Box) return false;
  // MatchFixedString compares the whole text without regard to case. Plain is not applied here, so
  // Item must carry any "&" the list shows.
  const int index = Box->findText(Item, Qt::MatchFixedString);
  if (index < 0) {
    QStringList items;
    for (int i = 0; i < Box->count(); ++i) items << Box->itemText(i);
    ADD_FAILURE() << "the list has no \"" << Item.toStdString() << "\"; items: " << items.join(QStringLiteral(", ")).toStdString();
    return false;
  }
  // An editable box opens from its arrow; a click on its text only places the cursor.
  Click(Box, Box->isEditable() ? QPoint(Box->width() - 8, Box->height() / 2) : QPoint());
  QAbstractItemView *view = Box->view();
  if (!WaitFor([view] { return view->isVisible(); }, 3000)) {
    ADD_FAILURE() << "the list did not open";
    return false;
  }
  const QModelIndex at = Box->model()->index(index, Box->modelColumn(), Box->rootModelIndex());
  // Scrolling comes before visualRect is asked, since the rectangle of a row out of view lies
  // outside the viewport and a click there would miss.
  view->scrollTo(at);
  // Shown by a window system (X11), the list takes no release within a double-click interval
  // of opening: the press that opened it could have made one.
  Settle(QGuiApplication::platformName() == u"offscreen" ? 20 : QApplication::doubleClickInterval() + 20);
  const QPoint p = view->visualRect(at).center();
  QTest::mouseMove(view->viewport(), p);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, p);
  WaitFor([view] { return !view->isVisible(); }, 3000);
  // The box's own index is the result, so a click that the list did not take returns false.
  return Box->currentIndex() == index;
}

bool TJourney::ClickItem(QAbstractItemView *View, const QString &Text, int TimeoutMs, bool Double) {
  if (!View) return false;
  const auto *list = qobject_cast<QListView *>(View);
  // A list view shows one column of its model, which need not be the first. In other views, grids
  // included, the texts of column 0 are searched.
  const int column = list ? list->modelColumn() : 0;
  QModelIndex found;
  auto find = [&] {
    const QAbstractItemModel *model = View->model();
    if (!model) return false;
    // The rows shown: the top ones and, in a tree, those of every expanded row.
    const auto *tree = qobject_cast<const QTreeView *>(View);
    // The walk keeps a stack of parents still to be read, and an expanded row adds itself to it.
    // An empty visualRect means the view does not show the row, so a hidden one with the same text
    // is not taken.
    std::vector<QModelIndex> parents{View->rootIndex()};
    while (!parents.empty()) {
      const QModelIndex parent = parents.back();
      parents.pop_back();
      for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, column, parent);
        if (Plain(index.data().toString()) == Plain(Text) && !View->visualRect(index).isEmpty()) {
          found = index;
          return true;
        }
        if (tree && tree->isExpanded(index)) parents.push_back(index);
      }
    }
    return false;
  };
  if (!WaitFor(find, TimeoutMs)) {
    QStringList items;
    for (int row = 0; View->model() && row < View->model()->rowCount(View->rootIndex()); ++row)
      items << View->model()->index(row, column, View->rootIndex()).data().toString();
    ADD_FAILURE() << "no item \"" << Text.toStdString() << "\"; items: " << items.join(QStringLiteral(", ")).toStdString();
    return false;
  }
  // A file dialog's model adds and sorts its rows as the folder's reading goes on, so the row
  // may move after it was found: the click waits until the item under its point is the one
  // named, twice in a row.
  QPoint at;
  // The row is looked up afresh each time, because a QModelIndex must not be kept across changes
  // of the model. Asking indexAt for the point then shows whether scrolling has really brought the
  // named item there.
  auto under = [&] {
    if (!find()) return false;
    View->scrollTo(found);
    at = View->visualRect(found).center();
    const QModelIndex hit = View->indexAt(at);
    return hit.isValid() && Plain(hit.siblingAtColumn(column).data().toString()) == Plain(Text);
  };
  bool steady = false;
  QElapsedTimer waited;
  waited.start();
  // This loop has a TimeoutMs of its own after the one spent on finding, so the default of 5000
  // can add up to about 10 seconds. TimeoutMs must be above 0, or the body does not run and the
  // item counts as moving.
  while (!steady && waited.elapsed() < TimeoutMs) {
    steady = under();
    Settle(20);
    steady = steady && under();
  }
  if (!steady) {
    ADD_FAILURE() << "the item \"" << Text.toStdString() << "\" kept moving";
    return false;
  }
  QTest::mouseMove(View->viewport(), at);
  if (Double) {
    // As Qt's own test of double clicks: a click, then the double click.
    QTest::mouseClick(View->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(View->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  } else {
    QTest::mouseClick(View->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  }
  Settle(10);
  return true;
}

bool TJourney::TypeFileName(QWidget &Dialog, const QString &Path) {
  // Qt's box of the name, whatever language its label speaks.
  auto *edit = Dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
  // Without a visible box of that object name, the search falls back to the English label, which
  // reports the failure if it finds nothing.
  if (!edit || !edit->isVisible()) edit = Labelled<QLineEdit>(&Dialog, QStringLiteral("File name"));
  if (!edit) return false;
  Click(edit);
  // The box is emptied first, since a dialog may open with a name filled in and the path would be
  // added to it.
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Delete);
  TypeKeys(edit, Path);
  Settle(30);
  QTest::keyClick(edit, Qt::Key_Return);
  Settle(10);
  // True says the keys were sent; the dialog may still be open if it did not accept the name.
  return true;
}

// ---- Modal dialogs ----------------------------------------------------------------------

void TJourney::WhenModal(const QString &Title, std::function<void(QWidget &Dialog)> Steps) {
  // Poll compares a new dialog with the front entry alone, so steps must be queued in the order
  // the dialogs will appear.
  FExpected.push_back({Title, std::move(Steps)});
}

// Armed anew before it acts, so it keeps running inside the exec() of a dialog its steps open.
void TJourney::Poll() {
  if (FStopPolling) {
    FPolling = false;
    return;
  }
  QTimer::singleShot(25, [this] { Poll(); });
  // A dialog that was hidden or deleted is forgotten, so the same object shown again later counts
  // as new and can match another expectation.
  std::erase_if(FOpenModals, [](const TOpenModal &m) { return !m.Dialog || !m.Dialog->isVisible(); });
  QWidget *modal = QApplication::activeModalWidget();
  if (!modal || !modal->isVisible()) return;
  auto open = std::find_if(FOpenModals.begin(), FOpenModals.end(), [modal](const TOpenModal &m) { return m.Dialog == modal; });
  if (open == FOpenModals.end()) {
    // Entered before Settle and the steps, both of which run the event loop and so nested calls of
    // Poll. Those would otherwise take this dialog for a new one. Titles are compared at this
    // first sight only, so steps queued for a dialog already seen do not run on it.
    FOpenModals.push_back({modal, QElapsedTimer()});
    FOpenModals.back().Since.start();
    if (!FExpected.empty() && ::Title(modal) == Plain(FExpected.front().Title)) {
      // Taken off the queue before the steps run, so that a dialog they open meets the next entry,
      // and so that they may queue more themselves.
      TExpectedModal expected = std::move(FExpected.front());
      FExpected.pop_front();
      Settle(30);
      Shot(expected.Title);
      expected.Steps(*modal);
      // The entry is searched again because nested polls may have added or erased entries and
      // moved the vector's contents. If the dialog was deleted meanwhile, its QPointer is null and
      // matches nothing.
      for (TOpenModal &m : FOpenModals)
        if (m.Dialog == modal) m.Since.start();
    }
    return;
  }
  if (open->Since.elapsed() > ModalTimeoutMs) {
    ADD_FAILURE() << "the dialog \"" << modal->windowTitle().toStdString() << "\" stayed open"
                  << (FExpected.empty() ? std::string() : "; expected \"" + FExpected.front().Title.toStdString() + "\"");
    Shot(QStringLiteral("stuck"));
    // Restarted before the dialog is closed, so one that refuses to go is reported again after
    // another full ModalTimeoutMs and not at the next poll 25 ms later.
    open->Since.start();
    if (auto *dialog = qobject_cast<QDialog *>(modal)) dialog->reject();
    else modal->close();
  }
}

bool TJourney::WaitForModals(int TimeoutMs) {
  // An entry leaves FExpected before its steps run, so an empty queue alone does not mean they are
  // done; the second test covers a dialog still open. Called from within a dialog's steps, this
  // would wait for that very dialog and fail.
  const bool ok = WaitFor([this] { return FExpected.empty() && !QApplication::activeModalWidget(); }, TimeoutMs);
  if (!ok && !FExpected.empty()) ADD_FAILURE() << "the dialog \"" << FExpected.front().Title.toStdString() << "\" did not show";
  if (!ok && QApplication::activeModalWidget())
    ADD_FAILURE() << "the dialog \"" << QApplication::activeModalWidget()->windowTitle().toStdString() << "\" is still open";
  return ok;
}

bool TJourney::WaitFor(const std::function<bool()> &Condition, int TimeoutMs) {
  // The condition is tried at once and then again between rounds of the event loop, so timers,
  // Poll and the program go on during the wait.
  return QTest::qWaitFor(Condition, TimeoutMs);
}

// Unlike a sleep, qWait keeps handling events; a sleep would hold up Poll and the program with it.
void TJourney::Settle(int Ms) { QTest::qWait(Ms); }

// ---- Looking ----------------------------------------------------------------------------

QString TJourney::Caption() const { return FMain ? FMain->windowTitle() : QString(); }

QStringList TJourney::PageTabs() const {
  QStringList tabs;
  if (!FMain) return tabs;
  // The bar is found by its object name, visible or not, and the texts come back raw, with any "&"
  // still in them.
  if (auto *bar = FMain->findChild<QTabBar *>(QStringLiteral("sTabPages1")))
    for (int i = 0; i < bar->count(); ++i) tabs << bar->tabText(i);
  return tabs;
}

QImage TJourney::PageView() const {
  if (!FMain) return QImage();
  QWidget *view = FMain->Document().Control();
  if (!view) return QImage();
  // A fade-in runs to its end first.
  (void)QTest::qWaitFor([view] { return !view->graphicsEffect(); }, 3000);
  // Reached even if the effect is still set after 3 seconds; the picture then shows the view as it
  // is.
  Settle(30);
  return view->grab().toImage();
}

QImage TJourney::Screen() const {
  // The main window's rectangle frames the picture and cuts off what lies outside it. Without a
  // visible main window, the first visible window of more than one pixel each way sets the frame.
  QRect area = FMain && FMain->isVisible() ? FMain->geometry() : QRect();
  QList<QWidget *> windows;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->width() > 1 && w->height() > 1) {
      windows << w;
      if (area.isNull()) area = w->geometry();
    }
  if (area.isNull()) return QImage();
  // The main window at the bottom, then dialogs, then menus and lists on top.
  std::stable_sort(windows.begin(), windows.end(), [this](QWidget *a, QWidget *b) {
    // Just the active modal dialog gets 2; a dialog beneath it ranks 1 with the other windows. The
    // stable sort keeps windows of equal rank in the order Qt listed them.
    auto rank = [this](QWidget *w) {
      if (w == FMain.get()) return 0;
      if (w->windowType() == Qt::Popup) return 3;
      return w == QApplication::activeModalWidget() ? 2 : 1;
    };
    return rank(a) < rank(b);
  });
  QImage image(area.size(), QImage::Format_RGB32);
  image.fill(QColor(64, 64, 64));
  QPainter painter(&image);
  // Screen positions become positions in the picture: a dialog at (300, 200) over a main window at
  // (100, 50) is drawn at (200, 150).
  for (QWidget *w : windows) painter.drawPixmap(w->geometry().topLeft() - area.topLeft(), w->grab());
  return image;
}

void TJourney::Shot(const QString &Step) {
  if (FShotFolder.isEmpty()) return;
  QString name = Plain(Step);
  // Runs of characters unfit for a file name turn into one "-", so the first shot of the step
  // "Page 1: text" is written as "01-Page-1-text.png". Letters beyond ASCII are replaced as well.
  name.replace(QRegularExpression(QStringLiteral("[^\\w.-]+")), QStringLiteral("-"));
  const QString file = QStringLiteral("%1/%2-%3.png").arg(FShotFolder).arg(++FShotCount, 2, 10, QLatin1Char('0')).arg(name);
  if (!Screen().save(file)) ADD_FAILURE() << "could not write " << file.toStdString();
}
