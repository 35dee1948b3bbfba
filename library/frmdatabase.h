#pragma once
// TfrmDatabase: the dialog of the two upkeep jobs of the image index, run on the scan
// worker while the dialog blocks the main window (it has no close button): "Rebuild" drops
// the rows of vanished folders and files and then checks and compacts the file; "Build"
// indexes every picture below the subfolders of the five browser roots. Cancel stops a
// build; once nothing runs it closes the dialog.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class TImageScanner;

class TfrmDatabase : public QDialog {
public:
  TfrmDatabase(TImageScanner &Scanner, QWidget *Parent = nullptr);
  ~TfrmDatabase() override;

  // A second instance uses the index read-only: both jobs are refused.
  bool SecondInstance = false;
  // A message for the user (a refused or failed job).
  std::function<void(const QString &Text)> OnMessage;
  // A job ended (after the dialog closed); Failure empty on success. The shell reopens its
  // own connection to the index after a rebuild.
  std::function<void(const QString &Failure)> OnJobDone;

  // sBitBtn1Click: the rebuild, Title being the menu item's caption.
  void Rebuild(const QString &Title);
  // sBitBtn2Click: the build over the roots of the tabs 0 to 4 with their captions.
  void Build(const QString &Title, const std::array<QString, 5> &Roots, const std::array<QString, 5> &Captions);
  // sBitBtn3Click.
  void Cancel();
  bool Running() const { return FRunning; }

  QString StepText() const;
  QString CounterText() const;
  int Position() const;
  int Maximum() const;

protected:
  void closeEvent(QCloseEvent *Event) override;
  void keyPressEvent(QKeyEvent *Event) override;

private:
  void Start();
  void Finish(const QString &Failure);
  void BuildRoot(size_t Root);

  TImageScanner &FScanner;
  bool FRunning = false;
  bool FCancelled = false;
  QString FTitle;
  std::array<QString, 5> FRoots;
  std::array<QString, 5> FCaptions;
  QLabel *sLabel1 = nullptr;
  QLabel *sLabel2 = nullptr;
  QProgressBar *sProgressBar1 = nullptr;
  QPushButton *sBitBtn3 = nullptr;
};
