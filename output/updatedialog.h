#pragma once
// TfrmUpdate: asks whether to visit the download page for a newer version: "Tak" closes with
// 6 (Yes), "Nie" with 7 (No); its check box is the "AutoUpdate" setting.

#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;

class TfrmUpdate : public QDialog {
public:
  explicit TfrmUpdate(QWidget *Parent = nullptr);
  ~TfrmUpdate() override;

  QCheckBox *AutoCheck() const { return sCheckAuto1; }
  // FormShow's sources: the caption (the main window's "Check for updates" entry) and the
  // setting, read on every showing and written on every click.
  std::function<QString()> CaptionText;
  std::function<bool()> GetAutoUpdate;
  std::function<void(bool)> SetAutoUpdate;

  void FormShow();

protected:
  void showEvent(QShowEvent *Event) override;

private:
  QLabel *sLabel1;
  QCheckBox *sCheckAuto1;
};
