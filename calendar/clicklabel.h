#pragma once
// TClickLabel: a label that reports clicks (the picture boxes of the calendar dialogs and
// their "x").

#include <QLabel>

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
