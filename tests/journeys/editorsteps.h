#pragma once
// Steps of the editing journeys: the editor reached from the welcome dialog, points of the
// page on its view, drags with the mouse, the page's pixels, the edit column's tabs.

#include "journey.h"

#include "app/window/mainwindow.h"
#include "engine/document/document.h"
#include "engine/document/documentcontrol.h"
#include "engine/document/page.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTest>
#include <cmath>

namespace editorsteps {

// The welcome dialog left for the editor with the calendar settings as they come.
inline void ToTheEditor(TJourney &j) {
  j.Start();
  QWidget *welcome = j.TopWindow(j.Lng(QStringLiteral("frmMain/acFileNew.Hint"), QStringLiteral("New")));
  ASSERT_TRUE(welcome);
  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) { j.ClickButton(&d, QStringLiteral("Apply")); });
  ASSERT_TRUE(j.ClickButton(welcome, j.Lng(QStringLiteral("strBackToEditor"))));
  ASSERT_TRUE(j.WaitForModals());
  // The window has the keyboard again, as a window manager gives it back after the dialog.
  j.Main().activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&j.Main()));
  j.Settle(300);
}

// The page view's widget that takes the mouse.
inline QWidget *PageSurface(TJourney &j) { return j.Main().Document().Control()->viewport(); }

// A point of the page, in millimetres, on the page view.
inline QPoint OnPage(TJourney &j, float X, float Y) {
  TdtpPage *page = j.Main().Document().GetCurrentPage();
  const TFloatPoint p = page ? page->ShapeToScreen(TFloatPoint{X, Y}) : TFloatPoint{X, Y};
  return QPoint(int(std::lround(p.X)), int(std::lround(p.Y)));
}

// A press, moves and a release with the left button.
inline void Drag(QWidget *W, QPoint From, QPoint To) {
  QTest::mouseMove(W, From);
  QTest::mousePress(W, Qt::LeftButton, Qt::NoModifier, From);
  for (int i = 1; i <= 8; ++i) {
    const QPoint p = From + (To - From) * i / 8;
    QMouseEvent move(QEvent::MouseMove, p, W->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(W, &move);
    TJourney::Settle(5);
  }
  QTest::mouseRelease(W, Qt::LeftButton, Qt::NoModifier, To);
  TJourney::Settle(50);
}

// The program quit without saving its changes.
inline void QuitWithoutSaving(TJourney &j) {
  j.WhenModal(QStringLiteral("Warning"), [&](QWidget &d) { j.ClickButton(&d, QStringLiteral("No")); });
  j.Stop();
  EXPECT_TRUE(j.WaitForModals());
}

// The page view's pixel at a point of the page (millimetres).
inline QColor PagePixel(TJourney &j, float X, float Y) {
  TJourney::Settle(100);
  const QImage view = j.PageView();
  QWidget *surface = PageSurface(j);
  const QPoint p = surface->mapTo(j.Main().Document().Control(), OnPage(j, X, Y));
  return view.pixelColor(p);
}

// The edit column's tab page of that caption, chosen with the mouse.
inline QWidget *EditTab(TJourney &j, const QString &Caption) {
  if (!j.ChooseTab(&j.Main(), Caption)) return nullptr;
  j.Settle(50);
  return j.Main().EditPages()->currentWidget();
}

// The number box (of kind T) on the row a label names, as a person finds it: right of the label.
template <class T = QAbstractSpinBox> T *NumberBeside(TJourney &j, QWidget *Root, const QString &Label) {
  for (QLabel *l : j.Visible<QLabel>(Root)) {
    if (TJourney::Plain(l->text()) != Label) continue;
    const QPoint at = l->mapToGlobal(l->rect().center());
    T *best = nullptr;
    for (QAbstractSpinBox *box : j.Visible<QAbstractSpinBox>(Root)) {
      auto *b = dynamic_cast<T *>(box);
      if (!b) continue;
      const QRect r(b->mapToGlobal(QPoint()), b->size());
      if (r.top() <= at.y() && r.bottom() >= at.y() && r.left() > at.x() &&
          (!best || r.left() < best->mapToGlobal(QPoint()).x()))
        best = b;
    }
    if (best) return best;
  }
  ADD_FAILURE() << "no number box beside \"" << Label.toStdString() << "\"";
  return nullptr;
}

// The visible check box of that caption under Root; nil after a failure.
inline QCheckBox *CheckBoxCalled(TJourney &j, QWidget *Root, const QString &Caption) {
  for (QCheckBox *box : j.Visible<QCheckBox>(Root))
    if (TJourney::Plain(box->text()) == Caption) return box;
  ADD_FAILURE() << "no check box \"" << Caption.toStdString() << "\"";
  return nullptr;
}

// Clicked, its text selected, the number typed key by key, then Enter.
inline void TypeNumber(TJourney &j, QAbstractSpinBox *Box, const QString &Text) {
  if (!Box) return;
  j.Click(Box, QPoint(10, Box->height() / 2));
  QTest::keyClick(Box, Qt::Key_A, Qt::ControlModifier);
  j.Type(Box, Text);
  j.PressKey(Box, Qt::Key_Return);
  j.Settle(200);
}

} // namespace editorsteps
