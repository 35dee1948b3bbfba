#pragma once
// TClickLabel: a label that reports clicks (the picture boxes of the calendar dialogs and
// their "x"). TPictureBox: a click label drawn over a background pixmap.

#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <functional>

class TClickLabel : public QLabel {
public:
  using QLabel::QLabel;
  std::function<void()> OnClick;

protected:
  void mouseReleaseEvent(QMouseEvent *Event) override {
    QLabel::mouseReleaseEvent(Event);
    if (OnClick)
      OnClick();
  }
};

class TPictureBox : public TClickLabel {
public:
  using TClickLabel::TClickLabel;
  const QPixmap &Background() const { return FBackground; }
  void SetBackground(const QPixmap &Background) {
    FBackground = Background;
    update();
  }

protected:
  void paintEvent(QPaintEvent *Event) override {
    if (!FBackground.isNull())
      QPainter(this).drawPixmap(0, 0, FBackground);
    QLabel::paintEvent(Event);
  }

private:
  QPixmap FBackground;
};
