#pragma once
// Journeys: a person's walks through the real program, offscreen.
//
// How to write one (one TEST per journey in a *_journey.cpp of this folder, listed in its
// CMakeLists.txt; each runs in a process of its own with its own temporary HOME):
//
//   TEST(Journeys, FirstStart) {
//     TJourney j("first_start");           // fresh HOME and XDG folders, the shipped resources
//     j.Start();                           // TfrmMain as app/main.cpp makes it, real dialogs
//     QWidget *welcome = j.TopWindow(j.Lng("frmMain/acFileNew.Hint", "New"));
//     j.WhenModal("Calendar Settings", [&](QWidget &d) {   // runs while exec() runs
//       j.ChooseInCombo(j.Labelled<QComboBox>(&d, "Year"), "2027");
//       j.ClickButton(&d, "Apply");
//     });
//     j.ClickButton(welcome, j.Lng("strBackToEditor"));
//     ASSERT_TRUE(j.WaitForModals());       // every expected dialog came and went
//     EXPECT_EQ(j.PageTabs().size(), 1);
//   }
//
// Finding: texts are compared as a person reads them: mnemonic "&" dropped ("&&" is "&"), a
// menu's "\tShortcut" part dropped, "…" read as "...". Lng("key") is a constant and
// Lng("frmMain/acFileOpen.Caption") a form's text from the current language's file under
// resources/lang/ (a failure when the file lacks it). TopWindow, Button, Labelled (the field a
// QLabel names as its buddy, or beside it in a form row) and Tab return nil after
// reporting a failure, so wrap them in ASSERT_TRUE.
// Acting: Click, ClickButton, ChooseMenu({"File", "Open"}) (the menu bar title, then each
// item, all with the mouse), Shortcut, Type, PressKey, ChooseTab, ChooseInCombo (opens the
// box's list and clicks the item), ClickItem (an item of a list or grid by its text),
// TypeFileName (Qt's own file dialog: the "File name" box,
// then Enter). Never call a handler, slot or Select... method of the program.
// Modal dialogs: WhenModal(title, steps) queues steps for the next QApplication
// activeModalWidget() whose title is that text; a poll on the event loop runs them while the
// dialog's exec() runs, so steps may open further modal dialogs. A modal dialog nobody expects,
// or one still open ModalTimeoutMs after its steps ran, fails the test and is closed, so a
// journey never hangs. WaitForModals() waits until the queue is empty and no dialog is open.
// Looking: Caption(), PageTabs(), PageView() (a grab of the document view), Shot(step).
// Shots: with ORV_JOURNEY_SHOTS=dir (e.g. `cd build && ORV_JOURNEY_SHOTS=$PWD/journey-shots
// ctest -R journeys`) every Shot(step) writes dir/<journey>/<NN-step>.png: the main window with
// the dialogs and menus open on top of it, as on a screen. Each modal dialog is also shot
// before its steps run. Without the variable nothing is written.

#include "app/window/mainwindow.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

class QAbstractItemView;
class QComboBox;
class QMenu;
class QMimeData;
class QTabBar;
class TMemIniFile;

class TJourney {
public:
  // How long a modal dialog may stay open unhandled, or after its steps ran.
#ifdef ORV_SLOW_CHECKS
  // Under the sanitizers a page's CMYK export alone takes longer than that.
  int ModalTimeoutMs = 120000;
#else
  int ModalTimeoutMs = 15000;
#endif

  // Makes the temporary HOME, XDG and documents folders and points the environment at them;
  // the first journey of the process also creates the application, starts the engine and
  // registers the calendar and effect classes as the program does.
  explicit TJourney(const QString &Name);
  ~TJourney();
  TJourney(const TJourney &) = delete;
  TJourney &operator=(const TJourney &) = delete;

  // The program started as app/main.cpp starts it: the folders from the system's locations,
  // the main window maximized, then its first showing with Arguments (the command line
  // without the program name). Splash shows the start-up splash first.
  void Start(const QStringList &Arguments = {}, bool Splash = false);
  // The program gone (as after the person quit it): the window deleted. Start may follow.
  void Stop();
  TfrmMain &Main() const { return *FMain; }
  bool Running() const { return FMain != nullptr; }
  const QString &HomeFolder() const { return FHome; }
  // The user's documents folder ("~/Documents/").
  QString DocumentsFolder() const;

  // A text of the current language's file: "key" from [Constants], "form/object.Caption"
  // from a form's section. Fallback (when given) stands in when the file lacks the key.
  QString Lng(const QString &Key, const QString &Fallback = QString()) const;
  // Text as a person reads it.
  static QString Plain(const QString &Text);

  // Finding what a person sees (a failure and nil when it is not there).
  QWidget *TopWindow(const QString &Title) const;
  QAbstractButton *Button(QWidget *Root, const QString &Text) const;
  QWidget *LabelledWidget(QWidget *Root, const QString &Label) const;
  template <class T> T *Labelled(QWidget *Root, const QString &Label) const {
    QWidget *field = LabelledWidget(Root, Label);
    T *w = qobject_cast<T *>(field);
    if (field && !w) ADD_FAILURE() << "the field of \"" << Label.toStdString() << "\" is another kind";
    return w;
  }
  // The visible tab bar that has a tab of that caption, and that tab's index in *Index.
  QTabBar *Tab(QWidget *Root, const QString &Caption, int *Index = nullptr) const;
  // The visible widgets of a kind under Root (all top-level windows for nil).
  template <class T> QList<T *> Visible(QWidget *Root) const {
    QList<T *> found;
    for (QWidget *w : Candidates(Root))
      if (auto *t = qobject_cast<T *>(w)) found << t;
    return found;
  }

  // Acting with QTest's mouse and keys.
  void Click(QWidget *Widget, QPoint Position = QPoint(), Qt::MouseButton Button = Qt::LeftButton);
  void DoubleClick(QWidget *Widget, QPoint Position = QPoint());
  bool ClickButton(QWidget *Root, const QString &Text);
  // The menu bar's title Path[0], then each item of Path; false after a failure.
  bool ChooseMenu(const QStringList &Path);
  // The menu bar's title clicked; its open menu, or nil after a failure.
  QMenu *OpenMenu(const QString &Title);
  // In the pop-up menu a right-click opened: the item (then each item of a submenu).
  bool ChoosePopup(const QStringList &Path);
  // A drag with the left button: pressed at From on Source and moved, the program starting its
  // drag of Offered (what the source puts on the drag), then over To on Target, released there.
  void DragAndDrop(QWidget *Source, QPoint From, const QMimeData &Offered, QWidget *Target, QPoint To);
  void Shortcut(const QKeySequence &Keys);
  void Type(QWidget *Widget, const QString &Text);
  void PressKey(QWidget *Widget, Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier);
  bool ChooseTab(QWidget *Root, const QString &Caption);
  bool ChooseInCombo(QComboBox *Box, const QString &Item);
  // A click on the item of a list, grid or tree showing Text, waiting up to TimeoutMs for it
  // to show (folder lists fill in the background); DoubleClick for a double click.
  bool ClickItem(QAbstractItemView *View, const QString &Text, int TimeoutMs = 5000, bool Double = false);
  // In Qt's own file dialog: the path typed into its name box ("File name"), then Enter.
  bool TypeFileName(QWidget &Dialog, const QString &Path);

  // Steps for the next modal dialog titled Title.
  void WhenModal(const QString &Title, std::function<void(QWidget &Dialog)> Steps);
  // Waits until every expected dialog came and went and no modal dialog is open.
  bool WaitForModals(int TimeoutMs = 15000);
  bool WaitFor(const std::function<bool()> &Condition, int TimeoutMs = 10000);
  // Lets the event loop run for a while.
  static void Settle(int Ms = 50);

  // What a person sees.
  QString Caption() const;
  QStringList PageTabs() const;
  // The document view as it shows now, after a running fade-in ended.
  QImage PageView() const;
  // The main window with every visible dialog and menu over it, as on the screen.
  QImage Screen() const;
  void Shot(const QString &Step);

private:
  struct TExpectedModal {
    QString Title;
    std::function<void(QWidget &)> Steps;
  };
  QString FName;
  QTemporaryDir FDir;
  QString FHome;
  std::unique_ptr<TfrmMain> FMain;
  std::unique_ptr<TMemIniFile> FLngFile;
  QString FLngFileName;
  std::deque<TExpectedModal> FExpected;
  // The modal dialogs seen open, since they showed or their steps ended.
  struct TOpenModal {
    QPointer<QWidget> Dialog;
    QElapsedTimer Since;
  };
  std::vector<TOpenModal> FOpenModals;
  bool FPolling = false;
  bool FStopPolling = false;
  int FShotCount = 0;
  QString FShotFolder;

  QList<QWidget *> Candidates(QWidget *Root) const;
  bool ChooseInMenu(QMenu *Menu, const QStringList &Path, qsizetype First);
  void Poll();
  const TMemIniFile *LanguageFile() const;
};
