#pragma once
// The walk through every window the main window's menus open: each entry of the menu bar chosen
// with the mouse, the window it opens (a modal dialog, else a new top-level window such as the
// welcome) looked at and ended one way, every further window it opened ended with Esc, and the
// main window checked to work again. The entries are read from the menus as they are, so a new
// command is walked without being named here.

#include "journey.h"
#include "editorsteps.h"
#include "fixtures.h"

#include "engine/document/document.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QHash>
#include <QLabel>
#include <QMap>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <utility>

namespace windowwalk {

// One entry of the menus: its captions from the menu bar down, and its action.
struct TEntry {
  QStringList Path;
  QPointer<QAction> Action;
};

inline void CollectMenu(QMenu *Menu, const QStringList &Path, QList<TEntry> &Entries) {
  for (QAction *a : Menu->actions()) {
    if (a->isSeparator() || !a->isVisible()) continue;
    const QStringList path = Path + QStringList{TJourney::Plain(a->text())};
    if (a->menu()) CollectMenu(a->menu(), path, Entries);
    else Entries.push_back({path, a});
  }
}

// Every entry of the menu bar's menus but the one that quits.
inline QList<TEntry> MenuEntries(TJourney &j) {
  QList<TEntry> entries;
  for (QAction *title : j.Main().menuBar()->actions())
    if (title->isVisible() && title->menu()) CollectMenu(title->menu(), {TJourney::Plain(title->text())}, entries);
  entries.removeIf([](const TEntry &e) { return e.Action && e.Action->objectName() == QLatin1String("acExit"); });
  return entries;
}

inline QString Where(const QStringList &Path) { return Path.join(QStringLiteral(" → ")); }

// The windows a person sees: no menus, lists or tips.
inline QList<QWidget *> ShownWindows() {
  QList<QWidget *> shown;
  for (QWidget *w : QApplication::topLevelWidgets()) {
    const Qt::WindowType type = w->windowType();
    if (w->isVisible() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen) shown << w;
  }
  return shown;
}

// The ways a window is ended.
inline void EndWithEsc(QWidget &Window) {
  QWidget *target = Window.focusWidget() ? Window.focusWidget() : &Window;
  QTest::keyClick(target, Qt::Key_Escape);
}

// What the window system sends when the title bar's close button is pressed.
inline void EndWithTitleBar(QWidget &Window) {
  if (QWindow *handle = Window.windowHandle()) {
    QCloseEvent close;
    QCoreApplication::sendEvent(handle, &close);
  }
}

// The push buttons a window shows, enabled, by their captions.
inline QStringList OwnButtons(QWidget &Window) {
  QStringList captions;
  for (QPushButton *b : Window.findChildren<QPushButton *>())
    if (b->isVisible() && b->isEnabled() && b->window() == &Window && !TJourney::Plain(b->text()).isEmpty())
      captions << TJourney::Plain(b->text());
  captions.removeDuplicates();
  return captions;
}

inline bool PressButton(QWidget &Window, const QString &Caption) {
  for (QPushButton *b : Window.findChildren<QPushButton *>())
    if (b->isVisible() && b->isEnabled() && TJourney::Plain(b->text()) == Caption) {
      QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
      return true;
    }
  return false;
}

class TWalk {
public:
  explicit TWalk(TJourney &J) : j(J) {}

  // Windows passed on the way, by title, with the caption of the button that passes them (the
  // question about unsaved changes before the welcome).
  QMap<QString, QString> Pass;

  // Looks at each window as it opens, before it is ended.
  std::function<void(QWidget &Window, const QString &Where)> Look;

  // Chooses Entry with the mouse; the window it opens is looked at and ended by End, every other
  // window opened meanwhile with Esc. The title of that window, empty when none opened. Buttons
  // gets that window's own buttons.
  QString Open(const TEntry &Entry, const std::function<void(QWidget &)> &End, QStringList *Buttons = nullptr) {
    return Open(Where(Entry.Path), [&] { return ChooseEntry(Entry); }, End, Buttons);
  }

  // The same for the window that Choose opens with the mouse (a click on a panel's button), named
  // by Path; Choose is false when it could not act.
  QString Open(const QString &Path, const std::function<bool()> &Choose, const std::function<void(QWidget &)> &End,
               QStringList *Buttons = nullptr) {
    FBefore.clear();
    for (QWidget *w : ShownWindows()) FBefore.insert(w);
    FFirst.clear();
    FTaken = false;
    FStayed = false;
    ++FRound;
    FTitle.clear();
    FEnd = End;
    FButtons = Buttons;
    FWhere = Path;
    FWatching = true;
    QTimer::singleShot(0, [this] { Watch(); });
    if (!Choose()) {
      FWatching = false;
      return QString();
    }
    j.Settle(100);
    // A window that is not modal (the welcome) opened after the command returned.
    if (!FTaken) {
      for (QWidget *w : ShownWindows())
        if (!FBefore.contains(w) && w != &j.Main()) {
          Take(*w);
          break;
        }
    }
    // A window that is not modal ends while the command's call has returned.
    if (FFirst && !FFirst->isModal() && !j.WaitFor([this] { return !FFirst || !FFirst->isVisible(); }, 1000))
      FStayed = true;
    // What the ending starts on the event loop (the welcome's Open) is ended too.
    j.Settle(300);
    EndTheRest();
    FWatching = false;
    return FTitle;
  }

  // The main window works again: no window of the walk is left, it is enabled, and, given the
  // keyboard as a window manager gives it back, a key zooms its page.
  void ExpectProgramBack(const QString &How) {
    const std::string where = (FWhere + QStringLiteral(" (") + FTitle + QStringLiteral("), ") + How).toStdString();
    EXPECT_TRUE(j.WaitFor([] { return !QApplication::activeModalWidget(); }, 3000)) << where << ": a dialog stays open";
    // A job the window started (the index build) may hold the window a moment longer.
    EXPECT_TRUE(j.WaitFor([this] { return j.Main().isEnabled(); }, 3000)) << where << ": the main window stays disabled";
    if (!j.Main().isEnabled()) j.Main().setEnabled(true);
    j.Main().activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&j.Main(), 2000)) << where;
    TdtpDocument &doc = j.Main().Document();
    const float zoom = doc.ZoomPercent();
    const bool zoomed = j.WaitFor(
        [&] {
          QTest::keySequence(&j.Main(), QKeySequence(QStringLiteral("Ctrl+=")));
          j.Settle(50);
          return doc.ZoomPercent() != zoom;
        },
        3000);
    EXPECT_TRUE(zoomed) << where << ": the main window takes no key";
    if (zoomed) QTest::keySequence(&j.Main(), QKeySequence(QStringLiteral("Ctrl+-")));
    j.Settle(30);
  }

  // The window of Entry ended with Esc, with the title bar's close and with each of its own
  // buttons, each time opened anew, and the main window checked after each. The title of the
  // window, empty when the entry opens none.
  QString EndEveryWay(const TEntry &Entry) {
    QStringList buttons;
    SelectAShape();
    const QString title = Open(Entry, EndWithEsc, &buttons);
    if (title.isEmpty()) return title;
    EXPECT_FALSE(FStayed) << Where(Entry.Path).toStdString() << " (" << title.toStdString() << "): Esc does not end it";
    ExpectProgramBack(QStringLiteral("Esc"));
    SelectAShape();
    Open(Entry, EndWithTitleBar);
    EXPECT_FALSE(FStayed) << Where(Entry.Path).toStdString() << " (" << title.toStdString() << "): the title bar does not end it";
    ExpectProgramBack(QStringLiteral("the title bar's close"));
    for (const QString &button : buttons) {
      SelectAShape();
      Open(Entry, [&button](QWidget &Window) { PressButton(Window, button); });
      ExpectProgramBack(QStringLiteral("\"") + button + QStringLiteral("\""));
    }
    return title;
  }

  // A shape selected on the current page, so that the commands on a selection can be chosen:
  // the one there clicked, else a rectangle drawn.
  void SelectAShape() {
    TdtpDocument &doc = j.Main().Document();
    if (doc.GetSelectionCount() > 0) return;
    QWidget *surface = editorsteps::PageSurface(j);
    if (doc.GetPageShapeCount() == 0) {
      QAction *rectangle = j.Main().Action(QStringLiteral("acShapeAddRectangle"));
      QList<TEntry> entries = MenuEntries(j);
      for (const TEntry &e : entries)
        if (e.Action == rectangle) ChooseEntry(e);
      editorsteps::Drag(surface, editorsteps::OnPage(j, 20, 20), editorsteps::OnPage(j, 60, 50));
      j.Settle(100);
    }
    if (doc.GetSelectionCount() == 0) j.Click(surface, editorsteps::OnPage(j, 40, 35));
    j.Settle(50);
  }

private:
  TJourney &j;
  QSet<QWidget *> FBefore;
  QPointer<QWidget> FFirst;
  QString FTitle, FWhere;
  std::function<void(QWidget &)> FEnd;
  QStringList *FButtons = nullptr;
  bool FWatching = false;
  bool FTaken = false;
  bool FStayed = false;
  int FRound = 0;

  bool ChooseEntry(const TEntry &Entry) {
    if (!Entry.Action || !Entry.Action->isEnabled()) return false;
    return j.ChooseMenu(Entry.Path);
  }

  // The window of the entry, looked at and ended once.
  void Take(QWidget &Window) {
    FFirst = &Window;
    FTaken = true;
    FTitle = TJourney::Plain(Window.windowTitle());
    j.Settle(150);
    if (FButtons) *FButtons = OwnButtons(Window);
    if (Look) Look(Window, FWhere + QStringLiteral(" (") + FTitle + QStringLiteral(")"));
    if (FFirst) FEnd(Window);
    // A button that does not end the window (Edit, Apply): the window is left with Esc, then
    // with the title bar's close.
    QPointer<QWidget> first = FFirst;
    const int round = FRound;
    QTimer::singleShot(1000, first, [this, first, round] {
      if (!first || !first->isVisible() || round != FRound) return;
      FStayed = true;
      EndWithEsc(*first);
    });
    QTimer::singleShot(2000, first, [this, first, round] {
      if (first && first->isVisible() && round == FRound) EndWithTitleBar(*first);
    });
  }

  // Armed anew before it acts, so it runs inside the exec() of every dialog it meets.
  void Watch() {
    if (!FWatching) return;
    QTimer::singleShot(30, [this] { Watch(); });
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || FBefore.contains(modal)) return;
    if (!FTaken && Pass.contains(TJourney::Plain(modal->windowTitle()))) {
      FBefore.insert(modal);
      const QString button = Pass.value(TJourney::Plain(modal->windowTitle()));
      QTimer::singleShot(100, modal, [modal, button] { PressButton(*modal, button); });
    } else if (!FTaken) {
      Take(*modal);
    } else if (modal != FFirst) {
      // A window the ending opened (a file dialog, a question): looked at, left with Esc.
      FBefore.insert(modal);
      QPointer<QWidget> nested = modal;
      j.Settle(150);
      if (Look && nested) Look(*nested, FWhere + QStringLiteral(" → ") + TJourney::Plain(nested->windowTitle()));
      QTimer::singleShot(100, modal, [modal] { EndWithEsc(*modal); });
      QTimer::singleShot(1500, modal, [modal] { EndWithTitleBar(*modal); });
    }
  }

  // Windows left open: Esc, then the title bar; a window that stays is a failure.
  void EndTheRest() {
    for (int round = 0; round < 3; ++round) {
      QList<QWidget *> open;
      for (QWidget *w : ShownWindows())
        if (w != &j.Main() && (!FBefore.contains(w) || w == FFirst)) open << w;
      if (QWidget *modal = QApplication::activeModalWidget(); modal && !open.contains(modal)) open << modal;
      if (open.isEmpty()) return;
      for (QWidget *w : open) {
        if (round == 2) ADD_FAILURE() << FWhere.toStdString() << ": \"" << w->windowTitle().toStdString() << "\" stays open";
        if (round == 0) EndWithEsc(*w);
        else EndWithTitleBar(*w);
      }
      j.Settle(200);
    }
  }
};

// The values windows show in their labels as they open: what each label of a window held just
// before the window showed (this filter, installed after the program's own, sees the showing
// first), so a walk can check the values are still there once it is shown.
class TValueLabels : public QObject {
public:
  TValueLabels() { QCoreApplication::instance()->installEventFilter(this); }
  ~TValueLabels() override { QCoreApplication::instance()->removeEventFilter(this); }

  // The labels of Window that held a value (a digit) before it showed and now hold a shorter
  // text without one: a caption put back over the value. A longer text is the window's own
  // later value (a picked object's name over a placeholder), which a slow run can show.
  QStringList Lost(QWidget &Window) const {
    QStringList lost;
    for (QLabel *l : Window.findChildren<QLabel *>()) {
      const auto before = FBefore.constFind(l);
      if (before == FBefore.cend() || !l->isVisibleTo(&Window)) continue;
      if (!HasValue(l->text()) && l->text().size() < before->size()) lost << QStringLiteral("%1: \"%2\" became \"%3\"").arg(l->objectName(), *before, l->text());
    }
    return lost;
  }

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override {
    if (Event->type() == QEvent::Show && Watched->isWidgetType() && static_cast<QWidget *>(Watched)->isWindow())
      for (QLabel *l : static_cast<QWidget *>(Watched)->findChildren<QLabel *>()) {
        if (HasValue(l->text())) FBefore.insert(l, l->text());
        else FBefore.remove(l);
      }
    return false;
  }

private:
  QHash<const QLabel *, QString> FBefore;
  static bool HasValue(const QString &Text) {
    return !Qt::mightBeRichText(Text) && std::any_of(Text.begin(), Text.end(), [](QChar c) { return c.isDigit(); });
  }
};

} // namespace windowwalk
