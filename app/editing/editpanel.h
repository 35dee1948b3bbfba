#pragma once
// TMainPanels: the main window's side of the property panels. It gives the panels what they
// ask of the shell (TPanelServices over TfrmMain) and registers the standard panels into the
// edit panel host's factory, so the Shape and Effect tabs show the focused shape's panels.

#include "app/editing/effectdialoghost.h"
#include "panels/panelservices.h"

#include <memory>

class TfrmMain;
class TPanelFactory;

class TMainPanels : public TPanelServices {
public:
  // Registers the panel library's panels into Factory; the window and this object outlive them.
  TMainPanels(TfrmMain &Main, TPanelFactory &Factory);
  ~TMainPanels() override;

  QString ActionCaption(const QString &Name) override;
  QString TabCaption(const QString &Name) override;
  QString TranslatedConstant(const QString &Name) override;
  QString TranslatedText(const QString &English) override;
  void TranslatePanel(QWidget *Panel, const QString &Section) override;
  QString FolderSetting(const QString &Key) override;
  void SetFolderSetting(const QString &Key, const QString &Folder) override;
  void PictureProgress(int Step) override;
  QString ProgramFolder() override;
  QString SettingsFolder() override;
  TDisplayUnit DisplayUnit() override;
  QLocale UIFormatSettings() override;
  QColor SkinBackgroundColor() override;
  TdtpMessageService &Messages() override;
  void Progress(int Kind, float Fraction, int Step) override;
  QString OpenPicture(QWidget *Parent, const QString &Folder) override;
  QString SaveFile(QWidget *Parent, const QString &Folder, const QString &Extension, const QString &Filter) override;
  bool EditGradient(QWidget *Parent, TdtpEffect &GradientEffect) override;
  QString BrowseTemplates(QWidget *Parent, const QString &Mode) override;
  void CloseAdvancedView() override;
  TPictureEditing *PictureEditing() override;
  TEffectDialogHost *EffectDialogs() override { return &FDialogs; }

private:
  TfrmMain &FMain;
  std::unique_ptr<TPictureEditing> FPictureEditing;
  TMainEffectDialogs FDialogs;
};
