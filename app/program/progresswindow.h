#pragma once
// TfrmProgress: the progress window of long work on the GUI thread, a frameless tool window
// above the others with a label over a gauge. Its waits process events other than user input.

#include <QWidget>

class QLabel;
class QProgressBar;

class TfrmProgress : public QWidget {
public:
  explicit TfrmProgress(QWidget *Parent = nullptr);

  QLabel *Label() const { return FLabel; }
  QProgressBar *Gauge() const { return FGauge; }

  // One report: nothing when Fraction <= 0; the label gets Text, the gauge's maximum Total;
  // a hidden window shows. At Fraction >= 1 the gauge fills, the label empties and the window
  // hides with a pause before and after; otherwise the gauge shows Current.
  void Progress(const QString &Text, float Fraction, int Total, int Current);
  // Completes the gauge and hides the window (with the pauses) when it shows.
  void Finish();

  // Processes events other than user input for Ms milliseconds.
  void Wait(int Ms) const;
  // The pause around hiding; 250 ms, tests set 0.
  int PauseMs = 250;

private:
  QLabel *FLabel;
  QProgressBar *FGauge;
};

// Blocks user input to the whole program while it lives: long work pumps events, and a click
// then must not start a second operation on the busy document.
class TInputBlocker {
public:
  explicit TInputBlocker(QWidget *Window);
  ~TInputBlocker();
  TInputBlocker(const TInputBlocker &) = delete;
  TInputBlocker &operator=(const TInputBlocker &) = delete;

private:
  QWidget *FWindow;
  bool FWasEnabled;
};

// The wait cursor while it lives.
class TWaitCursor {
public:
  TWaitCursor();
  ~TWaitCursor();
  TWaitCursor(const TWaitCursor &) = delete;
  TWaitCursor &operator=(const TWaitCursor &) = delete;
};
