#pragma once
// TMainOutput: the main window's side of printing and the exports. It gives the output dialogs
// what they ask of the shell (TOutputServices over TfrmMain), owns the printer, the profile
// catalogue and the dialogs they ask through, and adds the print and export commands with the
// export menus and the save pop-up menu pmSaveAs.

#include "output/outputservices.h"

#include <memory>

class TfrmMain;
class TIccProfileCatalog;
class TOutputDialogs;
class TPaperDatabase;
class TPrinterService;

class TMainOutput : public TOutputServices {
public:
  explicit TMainOutput(TfrmMain &Main);
  ~TMainOutput() override;

  // The actions acPrintPreview, acPrintPage and the export items, into the File menu.
  void CreateCommands();
  // The export submenus of the Tools menu, once that menu exists.
  void AddToolsCommands(QMenu &Tools);

  void acPrintPreviewExecute();
  void acPrintPageExecute();
  void ExportPageImage(int Dpi);
  void ExportPageImageTransparent(int Dpi);
  void savebutton1Click();
  void CmykExport1Click();
  // The paper-format editor on the shell's paper database (nil opens the data folder's).
  void ShowPaperFormats(TPaperDatabase *Database);

  TdtpDocument &Document() override;
  QWidget *MainWindow() override;
  QString SettingsFolder() override;
  QString DataFolder() override;
  QString DocumentsFolder() override;
  void SetDocumentsFolder(const QString &Folder) override;
  QString ProjectFileName() override;
  TOutputSettings &OutputSettings() override;
  float DisplayUnitFactor() override;
  int DisplayUnitDecimals() override;
  QString DisplayUnitSuffix() override;
  QLocale UIFormatSettings() override;
  QColor SkinBackgroundColor() override;
  int LocalizedMessageDlg(const QString &Text, TMsgDlgType Type, TMsgDlgButtons Buttons) override;
  QString Translate(const QString &Constant) override;
  void TranslateForm(QObject *Form) override;
  QString ActionCaption(const QString &Action) override;
  QMenu *SaveAsMenu() override { return FSaveAs; }
  void FinishProgress() override;
  void ProcessMessages() override;
  void SetScreenCursor(int Cursor) override;
  void RepaintMainWindow() override;

private:
  TfrmMain &FMain;
  QString FDocumentsFolder;
  std::unique_ptr<TPrinterService> FPrinters;
  std::unique_ptr<TIccProfileCatalog> FProfiles;
  std::unique_ptr<TOutputDialogs> FDialogs;
  QMenu *FSaveAs = nullptr;
  QMenu *FToolsExport = nullptr, *FToolsPng = nullptr; // owned by the main window
};
