// The main window's print and export commands.

#include "app/output/output.h"

#include "app/window/mainwindow.h"
#include "app/program/progresswindow.h"
#include "engine/document/document.h"
#include "library/saveimagedialog.h"
#include "output/exportcmyk.h"
#include "output/exportweb.h"
#include "output/iccprofiles.h"
#include "output/outputdialogs.h"
#include "output/pageexport.h"
#include "output/paperformats.h"
#include "output/printerservice.h"
#include "output/printpreview.h"
#include "platform/imaging/imageenio.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

namespace {

// The program's picture save dialog for the exports.
class TMainOutputDialogs : public TOutputDialogs {
public:
  // Fills the dialog from Request and copies the result back only after Execute accepts, so a
  // cancelled dialog leaves Request untouched and returns false.
  bool SavePicture(QWidget *Parent, TSavePictureRequest &Request) override {
    TSaveImageEnDialog dialog(Parent);
    // The picture settings travel through this local object: the dialog reaches it by
    // AttachedImageEnIO, and its Params go back to Request at the end. It has to live until
    // Execute has returned.
    TImageEnIO io;
    io.Params = Request.Params;
    dialog.AttachedImageEnIO = &io;
    dialog.ExOptions = Request.Advanced ? sdoAdvanced : 0;
    // A filter given by the caller replaces the automatic one; an empty Filter leaves the choice
    // of file types to the dialog.
    dialog.AutoSetFilter = Request.Filter.isEmpty();
    if (!Request.Filter.isEmpty()) dialog.Filter = Request.Filter;
    dialog.FilterIndex = Request.FilterIndex;
    dialog.DefaultExt = Request.DefaultExtension;
    dialog.FileName = Request.FileName;
    dialog.Title = Request.Title;
    dialog.SetInitialDir(Request.StartFolder);
    if (!dialog.Execute()) return false;
    Request.FileName = dialog.FileName;
    Request.Params = io.Params;
    return true;
  }
};

} // namespace

// Main is kept by reference and its Folders() are read here, so they must be set before this
// object is made. FDocumentsFolder starts as a copy of the shell's folder; SetDocumentsFolder
// later changes the copy alone.
TMainOutput::TMainOutput(TfrmMain &Main)
    : FMain(Main), FDocumentsFolder(Main.Folders().DocumentsFolder), FPrinters(std::make_unique<TPrinterService>()),
      FProfiles(std::make_unique<TIccProfileCatalog>(TIccProfileCatalog::SystemColorFolders(),
                                                     Main.Folders().DataFolder + QStringLiteral("color/"))),
      FDialogs(std::make_unique<TMainOutputDialogs>()) {}

// Defined here because the header only forward-declares the types held by unique_ptr, and deleting
// them needs the full types included above.
TMainOutput::~TMainOutput() = default;

// Registers the actions first, then builds the menus around them. Without a File menu it returns
// before any menu is made: the actions exist, but FToolsExport, FToolsPng and FSaveAs stay null,
// which AddToolsCommands checks for.
void TMainOutput::CreateCommands() {
  auto add = [this](const char *Name, const char *Caption, auto Handler) {
    // In the window's registry, so that the action states reach them (Print preview's printer).
    QAction *a = FMain.Action(QString::fromLatin1(Name));
    // An action already registered under the name is reused with its own caption; Caption counts
    // only for a new one.
    if (!a) a = FMain.Actions().Add(&FMain, QString::fromLatin1(Name), QString::fromLatin1(Caption));
    // With the main window as context, the connection ends when the window is destroyed. The
    // handlers capture this, so this object has to outlive any triggering of the actions.
    QObject::connect(a, &QAction::triggered, &FMain, Handler);
    return a;
  };
  QAction *preview = add("acPrintPreview", "Print preview", [this] { acPrintPreviewExecute(); });
  QAction *page = add("acPrintPage", "Print current page", [this] { acPrintPageExecute(); });
  QAction *e300 = add("mniN300DPI", "300 DPI", [this] { ExportPageImage(300); });
  QAction *e600 = add("mniN600DPI", "600 DPI", [this] { ExportPageImage(600); });
  // Despite the 1200 in its name, this action opens the web export and renders at no fixed DPI
  // here.
  QAction *web = add("mniN1200DPI", "Save To Web", [this] { savebutton1Click(); });
  QAction *cmyk = add("CmykExport1", "CMYK", [this] { CmykExport1Click(); });
  QAction *t300 = add("mniN300DPi3", "300 DPI", [this] { ExportPageImageTransparent(300); });
  QAction *t600 = add("mniN600DPI3", "600 DPI", [this] { ExportPageImageTransparent(600); });
  QMenu *file = FMain.findChild<QMenu *>(QStringLiteral("mniFile1"));
  if (!file) return;
  // Stays null when the File menu has no acExit; Qt's insert calls then append at the end of the
  // menu.
  QAction *before = nullptr;
  for (QAction *a : file->actions())
    if (a->objectName() == QStringLiteral("acExit") || a == FMain.Action(QStringLiteral("acExit"))) before = a;
  QMenu *exportMenu = new QMenu(QStringLiteral("Export as Image..."), file);
  exportMenu->setObjectName(QStringLiteral("mniExportasImage2"));
  exportMenu->addActions({e300, e600, web, cmyk});
  // Each insert goes directly before the same action, so the calls' order is the menu's order:
  // preview, page, export submenu, separator, then acExit.
  file->insertAction(before, preview);
  file->insertAction(before, page);
  file->insertMenu(before, exportMenu);
  file->insertSeparator(before);
  // The Tools menu holds the same export commands and the transparent ones; it is made later.
  FToolsExport = new QMenu(QStringLiteral("Export as Image..."), &FMain);
  // The submenu shares its QAction objects with the File menu's one, so a changed caption or
  // enabled state shows in both.
  FToolsExport->setObjectName(QStringLiteral("mniExportasImage"));
  FToolsExport->addActions({e300, e600, web, cmyk});
  FToolsPng = new QMenu(QStringLiteral("Export as PNG (transparent)"), &FMain);
  FToolsPng->setObjectName(QStringLiteral("mniExportasPNGtransparent"));
  FToolsPng->addActions({t300, t600});
  // The pop-up gets actions of its own, outside the window's registry, with the same handlers
  // behind them. Changes to the registered actions do not reach these items.
  FSaveAs = new QMenu(&FMain);
  FSaveAs->setObjectName(QStringLiteral("pmSaveAs"));
  FSaveAs->addAction(QStringLiteral("Save to Web (jpeg)"), &FMain, [this] { savebutton1Click(); });
  FSaveAs->addAction(QStringLiteral("300 DPI"), &FMain, [this] { ExportPageImage(300); });
  FSaveAs->addAction(QStringLiteral("600 DPI"), &FMain, [this] { ExportPageImage(600); });
  FSaveAs->addAction(QStringLiteral("CMYK"), &FMain, [this] { CmykExport1Click(); });
}

// Needs CreateCommands to have run; before that, or when it found no File menu, both pointers are
// null and Tools is left as it is.
void TMainOutput::AddToolsCommands(QMenu &Tools) {
  if (!FToolsExport || !FToolsPng) return;
  Tools.addSeparator();
  Tools.addMenu(FToolsExport);
  Tools.addMenu(FToolsPng);
}

// This object passes itself as the TOutputServices, so the dialogs call back into the methods
// below for the document, folders, units and messages.
void TMainOutput::acPrintPreviewExecute() { ShowPrintPreview(*this, *FPrinters, *FProfiles, *FDialogs); }
void TMainOutput::acPrintPageExecute() { PrintCurrentPage(*this, *FPrinters, *FDialogs); }
// The leading :: picks the free function. Without it the name lookup would stop at this member,
// which does not take these arguments.
void TMainOutput::ExportPageImage(int Dpi) { ::ExportPageImage(*this, *FDialogs, Dpi); }
void TMainOutput::ExportPageImageTransparent(int Dpi) { ::ExportPageImageTransparent(*this, *FDialogs, Dpi); }
void TMainOutput::savebutton1Click() { ShowExportWeb(*this, *FDialogs); }

void TMainOutput::CmykExport1Click() {
  // The export renders at its own resolution: the screen caches of the page go before and after.
  auto dropCaches = [this] {
    if (TdtpPage *page = FMain.Document().GetCurrentPage()) page->FreeCaches();
  };
  TExportCMYK dialog(*this, *FProfiles, *FDialogs, &FMain);
  // The caches go again after Execute whatever its result, so a cancelled dialog is followed by
  // the same clean-up. The current page is looked up at each call and may be null.
  dropCaches();
  dialog.ExportFlag = true;
  dialog.Execute();
  dropCaches();
}

void TMainOutput::ShowPaperFormats(TPaperDatabase *Database) { ::ShowPaperFormats(*this, Database); }

// This and the other forwarding methods ask the main window at each call instead of keeping a
// result, so a dialog sees the window's present state.
TdtpDocument &TMainOutput::Document() { return FMain.Document(); }
void TMainOutput::TranslateForm(QObject *Form) { FMain.Lang().TranslateForm(Form); }
QWidget *TMainOutput::MainWindow() { return &FMain; }
QString TMainOutput::SettingsFolder() { return FMain.Folders().SettingsFolder; }
QString TMainOutput::DataFolder() { return FMain.Folders().DataFolder; }
QString TMainOutput::DocumentsFolder() { return FDocumentsFolder; }
void TMainOutput::SetDocumentsFolder(const QString &Folder) { FDocumentsFolder = Folder; }
QString TMainOutput::ProjectFileName() { return FMain.Project().FileName; }
TOutputSettings &TMainOutput::OutputSettings() { return FMain.Settings; }
float TMainOutput::DisplayUnitFactor() { return FMain.DisplayUnitFactor; }
int TMainOutput::DisplayUnitDecimals() { return FMain.DisplayUnitDecimals; }

// Ruler unit 0 gives cm and 2 gives inch; 1 and all other values fall to mm.
QString TMainOutput::DisplayUnitSuffix() {
  switch (FMain.Document().RulerUnits()) {
  case 0:
    return QStringLiteral("cm");
  case 2:
    return QStringLiteral("inch");
  default:
    return QStringLiteral("mm");
  }
}

QLocale TMainOutput::UIFormatSettings() { return FMain.UIFormatSettings; }
QColor TMainOutput::SkinBackgroundColor() { return FMain.Skins().BackgroundColor(); }

int TMainOutput::LocalizedMessageDlg(const QString &Text, TMsgDlgType Type, TMsgDlgButtons Buttons) {
  return FMain.LocalizedMessageDlg(Text, Type, Buttons);
}

QString TMainOutput::Translate(const QString &Constant) { return FMain.Lang().Constant(Constant); }

// An unknown action name gives an empty string.
QString TMainOutput::ActionCaption(const QString &Action) {
  QAction *a = FMain.Action(Action);
  return a ? a->text() : QString();
}

// Does nothing when the main window has no progress window.
void TMainOutput::FinishProgress() {
  if (TfrmProgress *p = FMain.Progress()) p->Finish();
}

void TMainOutput::ProcessMessages() { FMain.ProcessMessages(); }
void TMainOutput::SetScreenCursor(int Cursor) { FMain.SetScreenCursor(Cursor); }
void TMainOutput::RepaintMainWindow() { FMain.repaint(); }
