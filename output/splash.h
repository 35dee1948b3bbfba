#pragma once
// TfrmSplash: the start-up splash and the about box in one form; the height it is shown with
// decides which. At 176 pixels it fills its progress bar by 4 every 50 ms and closes itself
// 100 ms after it is full; at 397 pixels it is the about box with the version, the links and
// an "Ok" button.

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QTimer;

// What the splash shows from the shell: translated texts and the names the links carry.
struct TSplashInfo {
  QString TranslatedBy = QStringLiteral("Translated by:"); // the language file's translator line
  QString TemplateUrl;      // the translated constant "template"
  QString UpdateUrl;        // the translated constant "update"
  QString OfficialText;     // the translated constant "official"
  QString OfficialSiteUrl;  // the translated constant "officialsite"
  QString TemplatesCaption; // the main window's "Templates" entry
  QString UpdatesCaption;   // the main window's "Check for updates" entry
  QString SkinName;
  int LanguageID = 0;
};

class TfrmSplash : public QDialog {
public:
  static constexpr int SplashHeight = 176, AboutHeight = 397;
  static constexpr const char *Version = "2.0";

  TfrmSplash(int Height, const TSplashInfo &Info, QWidget *Parent = nullptr);
  ~TfrmSplash() override;

  bool IsAboutBox() const { return height() == AboutHeight; }
  // The download page: Info.UpdateUrl + "?v=" + the version + "&th=" + skin + "&l=" + language,
  // each value encoded; empty when the address is not http or https.
  static QString DownloadUrl(const TSplashInfo &Info);
  // Url when it is an http or https address, else empty (addresses come from language files).
  static QString SafeUrl(const QString &Url);

  // The handlers.
  void FormShow();
  void Timer1Timer();

protected:
  void showEvent(QShowEvent *Event) override;
  void closeEvent(QCloseEvent *Event) override;

private:
  TSplashInfo FInfo;
  QLabel *sLabelFX1, *stranslated1, *Image1;
  QLabel *FLinks[3];
  QLabel *FLinkCaptions[3];
  QProgressBar *pgb1;
  QTimer *Timer1;
  bool FClosing = false;
};

// Creates the splash with that height, shows it modally and frees it.
void ShowSplash(int Height, const TSplashInfo &Info, QWidget *Parent = nullptr);
