#pragma once
// TfrmSlideShow: one picture over the whole screen, on a chessboard, shrunk to fit and zoomed
// by the mouse wheel. A key released in it hides it and clears the picture, unless Ctrl and
// Alt (and nothing else) are held or the key is itself a shift key: the combination that
// opened it does not close it again as it is let go.

#include <QImage>
#include <QWidget>

class TfrmSlideShow : public QWidget {
public:
  explicit TfrmSlideShow(QWidget *Parent = nullptr);

  // Shows Picture full screen, borderless and on top.
  void ShowPicture(const QImage &Picture);
  const QImage &Picture() const { return FPicture; }
  double Zoom() const { return FZoom; }

protected:
  void paintEvent(QPaintEvent *Event) override;
  void keyReleaseEvent(QKeyEvent *Event) override;
  void wheelEvent(QWheelEvent *Event) override;

private:
  QImage FPicture;
  double FZoom = 1; // on top of the fit
};
