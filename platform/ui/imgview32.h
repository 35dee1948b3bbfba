#pragma once
// A picture view with one rubber band: the picture is drawn at a scale, centred in the view,
// and a rectangle over it (in picture pixels) is moved by dragging its inside and resized by
// eight grips (corners and edge middles).

#include "platform/gfx/bitmap32.h"
#include "platform/gfx/types.h"

#include <QWidget>
#include <functional>

class TImgView32 : public QWidget {
public:
  explicit TImgView32(QWidget *Parent = nullptr);

  // Shows a copy of Picture; an empty picture shows nothing.
  void SetBitmap(const TBitmap32 &Picture);
  const TBitmap32 &Bitmap() const { return FBitmap; }
  // View pixels per picture pixel.
  double Scale() const { return FScale; }
  void SetScale(double Value);
  // The rubber band in picture pixels; an empty rectangle hides it.
  TFloatRect BandRect() const { return FBand; }
  void SetBandRect(const TFloatRect &Rect);
  // Picture pixels to view pixels and back.
  QPointF PictureToView(QPointF P) const;
  QPointF ViewToPicture(QPointF P) const;
  // The band in view pixels.
  QRectF BandViewRect() const;

  // A move or resize of the band proposes New (picture pixels); the handler may change it.
  std::function<void(const TFloatRect &Old, TFloatRect &New)> OnResizing;
  // Paints over the view's buffer after the picture, with the band in buffer pixels (not
  // clipped to the buffer).
  std::function<void(TBitmap32 &Buffer, const TRect &Band)> OnPaintBand;

protected:
  void paintEvent(QPaintEvent *Event) override;
  void mousePressEvent(QMouseEvent *Event) override;
  void mouseMoveEvent(QMouseEvent *Event) override;
  void mouseReleaseEvent(QMouseEvent *Event) override;

private:
  // 0 none, 1..8 grips clockwise from the top-left corner, 9 the inside.
  int HitTest(QPointF P) const;
  QPointF Origin() const;

  TBitmap32 FBitmap;
  double FScale = 1;
  TFloatRect FBand{0, 0, 0, 0};
  int FDragKind = 0;
  QPointF FDragStart;
  TFloatRect FDragBand{0, 0, 0, 0};
};
