#pragma once
// TMainStart: the main window's side of starting work. It owns the version check, the welcome
// dialog, the update dialog, the design wizard and the template browser's state, answers what
// they ask of the shell and adds the Info menu's "Check for updates".

#include "output/creator.h"
#include "output/templates.h"
#include "output/welcome.h"

#include <QColor>

#include <memory>

class TfrmMain;
class TfrmUpdate;
class TVersionCheck;

class TMainStart : public TWelcomeHost, public TTemplatesHost, public TCreatorHost {
public:
  explicit TMainStart(TfrmMain &Main);
  ~TMainStart() override;

  // "Check for updates" into the Info menu.
  void CreateCommands();
  TfrmWelcome &Welcome() { return *FWelcome; }
  TfrmCreator &Creator() { return *FCreator; }
  TVersionCheck &VersionCheck() { return *FCheck; }
  // The welcome dialog, not modal; the main window is disabled until it closes.
  void ShowWelcome();
  // "Check for updates": the download page, without checking the version.
  void mniCheckUpdateClick();
  // The template browser in that mode (it becomes LoadMode), modal; the file its choice gives,
  // empty when none or when the file does not exist.
  QString BrowseTemplates(QWidget *Parent, const QString &Mode);
  TTemplateState &TemplateState() { return FTemplates; }
  // The shipped templates copied into the projects folder's "Templates/", never over a file.
  void CopyShippedTemplates();

  QStringList RecentProjects() override;
  void OpenRecent(int Index) override;
  void OpenProject() override;
  void BackToEditor() override;
  void ShowWizard() override;
  QStringList LanguageNames() override;
  int LanguageIndex() override;
  void ChangeLanguage(int Index) override;
  QStringList SkinNames() override;
  int SkinIndex() override;
  void ChangeSkin(int Index) override;
  QString Translate(const QString &Constant) override;
  QString ActionHint(const QString &Action) override;
  QString LabelText(const QString &Name) override;
  bool AutoUpdate() override;
  void SetAutoUpdate(bool On) override;
  QString UpdateServer() override;
  int ShowUpdateDialog() override;
  void OpenDownloadPage() override;
  void OpenConstantUrl(const QString &Constant) override;
  QString NoImageFile() override;
  void ApplySkinColors(const QColor &Background, const QColor &Text) override;
  void ApplySkinBackground() override;
  void SetMainWindowEnabled(bool On) override;

  QString ProgramFolder() override;
  QString ProjectsFolder() override;
  QString TemplatesCaption() override;
  int MessageDlg(const QString &Text, TMsgDlgType Type, TMsgDlgButtons Buttons) override;
  QString ChooseProjectFile(QWidget *Parent, const QString &Folder) override;
  QColor SkinBackgroundColor() override;
  QColor SkinTextColor() override;
  QString TemplatesUrl() override;
  void OpenUrl(const QString &Url) override;

  QString BrowseTemplates(const QString &Mode) override;
  void ReadProject(TdtpDocument &Document, const QString &File) override;
  QStringList ChoosePhotos(const QString &Folder) override;
  QString ChooseFolder(const QString &Caption, const QString &Folder) override;
  QStringList FolderPictures(const QString &Folder) override;
  QString PhotoFolder() override;
  QString BackgroundsFolder() override;
  void OpenTemplate(const QString &File) override;
  TdtpDocument &MainDocument() override;
  bool StorageExternal() override;
  int ResampleDivisor() override;
  void PlaceBackground(TdtpDocument &Document, const QString &File, float Dpi) override;
  void ShowProgress(const QString &Text, int Maximum) override;
  void SetProgress(int Position) override;
  void HideProgress() override;
  void ShowInformation(const QString &Text) override;

private:
  TfrmMain &FMain;
  std::unique_ptr<TVersionCheck> FCheck;
  std::unique_ptr<TfrmUpdate> FUpdate;
  std::unique_ptr<TfrmWelcome> FWelcome;
  std::unique_ptr<TfrmCreator> FCreator;
  TTemplateState FTemplates;
  // The skin's colours as the welcome dialog took them last; the palette's until then.
  QColor FSkinBackground, FSkinText;
};
