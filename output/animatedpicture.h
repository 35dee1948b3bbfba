#pragma once
// TAnimatedPicture: the template browser's small animated picture, drawn in code: a calendar
// leaf whose day turns over every FrameInterval milliseconds while the picture is on screen.

#include <QWidget>

class QTimer;

class TAnimatedPicture : public QWidget {
public:
  static constexpr int FrameInterval = 400;
  static constexpr int FrameCount = 31;

  explicit TAnimatedPicture(QWidget *Parent = nullptr);

  // The day shown, 1 .. FrameCount.
  int Frame() const { return FFrame; }
  // The next day, after the last the first.
  void Step();
  bool Running() const;

protected:
  void paintEvent(QPaintEvent *Event) override;
  void showEvent(QShowEvent *Event) override;
  void hideEvent(QHideEvent *Event) override;

private:
  QTimer *FTimer;
  int FFrame = 1;
};
