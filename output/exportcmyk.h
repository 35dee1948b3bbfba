#pragma once
// TExportCMYK: the CMYK export. The current page is rendered at 300 or 600 dpi and converted
// through an RGB and a CMYK profile into a CMYK JPEG or TIFF for commercial printing. Missing
// or unreadable profiles are refused before anything is rendered, and every failure is told.

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class TBitmap32;
class TIccProfileCatalog;
class TOutputDialogs;
class TOutputServices;

// Where and how a CMYK picture is written: the name a person chose says the format (".tif" and
// ".tiff" TIFF, ".jpg", ".jpeg" and ".jpe" JPEG, in any case); any other name keeps the chosen
// format and gets its extension.
struct TCmykTarget {
  QString FileName;
  bool Tiff = false;
};
TCmykTarget CmykTargetOf(const QString &FileName, bool TiffChosen);

class TExportCMYK : public QDialog {
public:
  TExportCMYK(TOutputServices &Services, TIccProfileCatalog &Profiles, TOutputDialogs &Dialogs,
              QWidget *Parent = nullptr);
  ~TExportCMYK() override;

  // CmykExport1Click's dialog: the stored choices, the modal loop, then stored back.
  int Execute();
  void FormShow();
  void FormClose();

  // The path part of a list's chosen item; empty when none is chosen.
  static QString SelectedFile(const QComboBox *List);
  // The export: render, ask the file, convert and write. False when nothing was written.
  bool sButton1Click();
  void sTrackBar1Change();
  // The page rendered at the chosen dpi (render resolution 300 dpi again afterwards); empty
  // unless the export flag is set.
  TBitmap32 RenderPage();

  // Set by the main window right before it shows the dialog, cleared when the dialog closes.
  bool ExportFlag = false;

  QRadioButton *FFormat[2] = {}; // sRadioGroup1: JPEG, TIFF
  QComboBox *srgbprofil = nullptr, *scmykprofil = nullptr, *sintent = nullptr, *sComboBox1 = nullptr;
  QCheckBox *sblackpoint = nullptr, *semprof = nullptr;
  QSlider *sTrackBar1 = nullptr;
  QLabel *squal = nullptr;

private:
  bool Tiff() const;
  void Report(const QString &Text);
  TOutputServices &FServices;
  TIccProfileCatalog &FProfiles;
  TOutputDialogs &FDialogs;
  QProgressBar *progsave = nullptr;
  QPushButton *sButton1 = nullptr, *sButton2 = nullptr;
};
