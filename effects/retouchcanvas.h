#pragma once
// The editing view of the retouch window and its navigator. The view shows the picture
// being edited over a chessboard at 25 to 1000 percent, the selection's outline as marching
// ants, and hands mouse events on in picture coordinates.

#include "platform/gfx/bitmap32.h"

#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QScrollArea;

class TRetouchCanvas : public QWidget {
public:
  static constexpr int MinZoom = 25, MaxZoom = 1000;
  explicit TRetouchCanvas(QWidget *Parent = nullptr);

  // The picture shown (not owned); nil shows nothing.
  void SetPicture(TBitmap32 *Picture);
  TBitmap32 *Picture() const { return FPicture; }
  int Zoom() const { return FZoom; }
  // Clamped to 25..1000; resizes the view.
  void SetZoom(int Percent);
  // The picture point under a point of the view.
  TPoint ToPicture(QPointF P) const;
  // Repaints the area of the view that shows the picture rectangle R.
  void UpdatePictureRect(const TRect &R);
  // The selection's outline from its mask (pixels of 128 and more), nil for none.
  void SetSelection(const TByteMap *Mask);
  bool HasOutline() const { return !FOutline.isEmpty(); }
  // A rubber band (lasso points or a rectangle or ellipse) drawn while selecting.
  void SetRubberBand(const QPainterPath &Path);
  int AntsPhase() const { return FAntsPhase; }

  std::function<void(TPoint P, Qt::KeyboardModifiers Modifiers)> OnPress;
  std::function<void(TPoint P)> OnMove;
  std::function<void(TPoint P)> OnRelease;
  // The left button is no longer held although no release came (the grab was lost).
  std::function<void()> OnCaptureLost;
  std::function<void(int Zoom)> OnZoomChanged;

protected:
  void paintEvent(QPaintEvent *Event) override;
  void mousePressEvent(QMouseEvent *Event) override;
  void mouseMoveEvent(QMouseEvent *Event) override;
  void mouseReleaseEvent(QMouseEvent *Event) override;
  void wheelEvent(QWheelEvent *Event) override;
  void focusOutEvent(QFocusEvent *Event) override;
  void hideEvent(QHideEvent *Event) override;

private:
  void LoseCapture();

  TBitmap32 *FPicture = nullptr;
  int FZoom = 100;
  bool FPressed = false;
  QPainterPath FOutline, FRubberBand;
  QTimer FAnts;
  int FAntsPhase = 0;
};

// The whole picture scaled into the widget with the area the view shows framed; a press or
// drag centres the view there.
class TRetouchNavigator : public QWidget {
public:
  TRetouchNavigator(QWidget *Parent = nullptr);
  // Follows the view inside Area (not owned).
  void Attach(TRetouchCanvas *Canvas, QScrollArea *Area);
  // Rebuilds the thumbnail after the picture changed.
  void PictureChanged();

protected:
  void paintEvent(QPaintEvent *Event) override;
  void mousePressEvent(QMouseEvent *Event) override;
  void mouseMoveEvent(QMouseEvent *Event) override;

private:
  QRectF ThumbRect() const;
  void CentreAt(QPointF P);

  QPointer<TRetouchCanvas> FCanvas;
  QPointer<QScrollArea> FArea;
  QImage FThumb;
};
