/*
 * Owns the two floating toolbars and answers their requests from the main window. Effect filling
 * and effect choice pass through two callbacks, so the toolbars need not know the menu that
 * supplies them.
 */
#include "app/editing/toolbarhost.h"

#include "app/editing/imagesettings.h"
#include "app/editing/editing.h"
#include "app/window/mainwindow.h"
#include "app/editing/textsettings.h"
#include "library/openimagedialog.h"
#include "panels/recentfonts.h"

#include <QComboBox>
#include <QTabWidget>

TMainToolbars::TMainToolbars(TfrmMain &Main) : FMain(Main) {
  // Tool windows of the main window: above it, never above other windows.
  FText = std::make_unique<TfrmTextSettings>(*this, &Main);
  FImage = std::make_unique<TfrmImageSettings>(*this, &Main);
}

// Defined here because the unique_ptr members need the complete form types, which the header only
// declares.
TMainToolbars::~TMainToolbars() = default;

TdtpDocument &TMainToolbars::Document() { return FMain.Document(); }
QLocale TMainToolbars::UIFormatSettings() { return FMain.UIFormatSettings; }
QString TMainToolbars::RecentFontsFile() { return TRecentFontList::FileName(FMain.Folders().SettingsFolder); }

void TMainToolbars::ShowEffectTab() {
  FMain.Editing().ShowEditTab(QStringLiteral("tsEffect"));
  FMain.Editing().ShowShapeEditor();
}

void TMainToolbars::ShowShapeEditor() { FMain.Editing().ShowShapeEditor(); }

// The dialog is modal; cancelling it returns an empty string.
QString TMainToolbars::ChoosePicture(const QString &Folder) {
  TOpenImageEnDialog dialog(&FMain);
  dialog.MsgLanguage = FMain.Lang().Constant(QStringLiteral("effectsdialog")).toInt();
  dialog.SetInitialDir(Folder);
  return dialog.Execute() ? dialog.FileName : QString();
}

QString TMainToolbars::FramesFolder() { return FMain.FramesFolder(); }
QString TMainToolbars::MasksFolder() { return FMain.Settings.spmask; }
int TMainToolbars::ResampleDivisor() { return FMain.ResampleDivisor(); }

void TMainToolbars::FillEffects(QComboBox *List) {
  // With no callback set the box stays empty, so the next PrepareEffects tries again.
  if (List && OnFillEffects) OnFillEffects(List);
}

void TMainToolbars::SelectEffect(int Index) {
  (void)Index; // the box's current entry is the choice
  if (OnEffectChosen) OnEffectChosen(*FImage->EffectList());
}

void TMainToolbars::PrepareEffects() {
  QComboBox *box = FImage->EffectList();
  // A filled box is only set back to its first entry, which keeps its items and icons.
  if (box->count() == 0) FillEffects(box);
  else box->setCurrentIndex(0);
}
