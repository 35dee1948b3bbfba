#pragma once
// TMainPictures: the main window's picture commands and Effects menu. It creates the actions
// acSwapImage, acLoadFromFile (edit pop-up), acToolHistogram, acToolAutoLevels (Tools menu
// mniTools1) and acSelectEffects with the menu "Efekty", one item per listed effect class,
// and runs them through TPictureCommands and SelectEffectForFocusedShape. It is also the one
// place that tells the person of a picture brought in incomplete (a cut or damaged file),
// whichever command or drop brought it in. While it lives it is the crop bitmap's services: the
// crop dialog's captions, the picture dialog and the folders and settings a photo loads by.

#include "app/editing/effectdialoghost.h"
#include "app/editing/picturecommands.h"
#include "engine/photos/cropservices.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <memory>

class QComboBox;
class QMenu;
class TfrmMain;

class TMainPictures : public QObject, public TPictureCommandsHost, public TdtpCropServices {
public:
  explicit TMainPictures(TfrmMain &Main);
  ~TMainPictures() override;

  TPictureCommands &Commands() { return *FCommands; }
  TEffectDialogHost &EffectDialogs() { return FDialogs; }
  QMenu *EffectsMenu() const { return FEffects; }

  // Build appends one item per listed effect class to "Efekty" (with ForToolbar: fills Box
  // instead, its first item the Effect tab's caption); Retitle gives "Efekty" the Effect
  // tab's caption; Enable enables the items exactly while one shape is selected.
  void BuildEffectMenu(bool Build, bool Retitle, bool ForToolbar, bool Enable, QComboBox *Box = nullptr);
  // acSelectEffectsExecute for an effect class: the effect added or found on the focused
  // shape and shown selected on the Effect tab.
  void SelectEffect(const QString &ClassName);
  // The toolbar box's choice: item 0 does nothing, item i chooses "Efekty" item i - 1 and the
  // box shows its first item again.
  void EffectBoxChosen(QComboBox &Box);

  // TPictureCommandsHost
  std::unique_ptr<TdtpPictureOpenDialog> CreatePictureOpenDialog() override;
  QString PictureFolder(const QString &Key) override;
  float PictureLoadDpi() override;
  void ShowHistogram(TdtpShape &Shape) override;
  void Fade() override;
  void UpdateActionStates() override;
  void ShowMessage(const QString &Text) override;

  // TdtpCropServices (CreatePictureOpenDialog above)
  QString PhotoFolder() const override;
  QString ClipartFolder() const override;
  QString FramesFolder() const override;
  QString BackgroundsFolder() const override;
  QString LastPhotoFolder() const override;
  void SetLastPhotoFolder(const QString &Folder) override;
  int PictureQualityDivisor() const override;
  bool StorageExternal() const override;
  QString Translate(const QString &Name) const override;
  QString LoadFromFileCaption() const override;

protected:
  // A click on the status label sLabel5 switches the transform mode.
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  TfrmMain &FMain;
  TMainEffectDialogs FDialogs;
  // Files whose incomplete-picture message is open: the same file brought in again meanwhile
  // (several placeholders at once) is not told twice.
  QSet<QString> FTelling;
  std::unique_ptr<TPictureCommands> FCommands;
  QMenu *FEffects = nullptr;

  QString EffectTabCaption() const;
  // The message box for a picture brought in that decoded only in part.
  void TellIncomplete(const QString &FileName, const QString &Warning);
};
