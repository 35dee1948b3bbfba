#pragma once
// TfrmWelcome: the dialog shown at start-up without a project and after "New": the recent
// projects as a list and as eight thumbnails, Open, "Back to editor" (the calendar settings),
// the language and skin boxes mirroring the main window's, the "AutoUpdate" check box, and the
// once-per-run version check started by a one-shot timer. The main window is disabled while
// it shows. The design wizard's button stays hidden.

#include <QColor>
#include <QDialog>
#include <QStringList>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;
class TVersionCheck;

// What the welcome dialog asks of the main window; tests hand in a fake.
class TWelcomeHost {
public:
  virtual ~TWelcomeHost() = default;
  // The recent projects in menu order (full names), after the entries whose file is gone were
  // dropped and the recent-files menu rebuilt.
  virtual QStringList RecentProjects() = 0;
  // Opens entry Index of RecentProjects through its recent-files action.
  virtual void OpenRecent(int Index) = 0;
  // The Open command (the template browser on the projects folder).
  virtual void OpenProject() = 0;
  // The calendar settings dialog as "Project settings" runs it, with the fill on OK.
  virtual void BackToEditor() = 0;
  virtual void ShowWizard() = 0;
  // The main window's language and skin boxes; a change runs the main window's handler.
  virtual QStringList LanguageNames() = 0;
  virtual int LanguageIndex() = 0;
  virtual void ChangeLanguage(int Index) = 0;
  virtual QStringList SkinNames() = 0;
  virtual int SkinIndex() = 0;
  virtual void ChangeSkin(int Index) = 0;
  // A translated constant; the hint of a main window action ("acFileNew", "acFileOpen"); the
  // text of a main window label ("lbLanguage", "lbSkin").
  virtual QString Translate(const QString &Constant) = 0;
  virtual QString ActionHint(const QString &Action) = 0;
  virtual QString LabelText(const QString &Name) = 0;
  // The "AutoUpdate" setting and the host of the update server ("View"/"UpdateServer").
  virtual bool AutoUpdate() = 0;
  virtual void SetAutoUpdate(bool On) = 0;
  virtual QString UpdateServer() = 0;
  // The update dialog, modal; a TModalResult (6 Yes, 7 No).
  virtual int ShowUpdateDialog() = 0;
  // The download page and the address of a translated constant, opened only as http or https.
  virtual void OpenDownloadPage() = 0;
  virtual void OpenConstantUrl(const QString &Constant) = 0;
  // "noimage.jpg" of the settings folder, else the program's own.
  virtual QString NoImageFile() = 0;
  // The skin colours given to the main window's rulers and thumbnail views.
  virtual void ApplySkinColors(const QColor &Background, const QColor &Text) = 0;
  virtual void ApplySkinBackground() = 0;
  virtual void SetMainWindowEnabled(bool On) = 0;
};

class TfrmWelcome : public QDialog {
public:
  static constexpr int ThumbnailCount = 8;
  static constexpr int ThumbWidth = 175, ThumbHeight = 120;

  // Creating it is FormCreate. Check lives for the program run.
  TfrmWelcome(TWelcomeHost &Host, TVersionCheck &Check, QWidget *Parent = nullptr);
  ~TfrmWelcome() override;

  // The skin's window and text colours as last taken by SkinPaint.
  QColor SkinBackgroundColor, SkinTextColor;

  QListWidget *History() const { return history; }
  QListWidget *Thumbnails() const { return ImageEnMView1; }
  QLabel *Preview() const { return Image1; }
  QComboBox *LanguageBox() const { return cbLanguage; }
  QComboBox *SkinBox() const { return swgl; }
  QCheckBox *AutoCheck() const { return sCheckAuto1; }
  QTimer *CheckTimer() const { return Timer1; }

  void FormShow();
  void SkinPaint();
  void CheckForUpdate();
  // The handlers.
  void historyClick(int Index);
  void historyMouseMove(int Index);
  void ImageEnMView1ImageSelect(int Index);
  void sBitBtn1Click();
  void sBitBtn2Click();
  void sBitBtn3Click();
  void cbLanguageChange(int Index);
  void swglChange(int Index);

protected:
  void showEvent(QShowEvent *Event) override;
  void closeEvent(QCloseEvent *Event) override;
  // Esc and reject() end the dialog without a close event.
  void done(int Result) override;

private:
  TWelcomeHost &FHost;
  TVersionCheck &FCheck;
  QStringList FRecent;
  QListWidget *history, *ImageEnMView1;
  QLabel *Image1, *sRecent1, *sLabel1, *sLabel2;
  QPushButton *sBitBtn1, *sBitBtn2, *sBitBtn3;
  QComboBox *cbLanguage, *swgl;
  QCheckBox *sCheckAuto1;
  QTimer *Timer1;

  void SetTexts();
  void FillRecent();
  // FormCloseQuery: however the dialog ends, the main window works again.
  void FormClose();
  // Closes the dialog, then runs Then on the event loop.
  void CloseThen(int DelayMs, std::function<void()> Then);
};
