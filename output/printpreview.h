#pragma once
// TfrmPrint: the print preview. The user chooses a printer and its driver settings, sets the
// left and top margins, fits the page to the printable area or prints it at true size centred
// on the sheet, turns colour management on, looks at the page on the sheet and prints a range
// of pages. The printer, its settings files and the profiles are handed in.

#include "output/printgeometry.h"

#include <QDialog>
#include <QImage>

#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QToolButton;
class TIccProfileCatalog;
class TOutputDialogs;
class TOutputServices;
class TPrinterService;

// The picture view of the preview: the sheet fitted into the widget over a soft shadow, with
// the four dimension bars.
class TPrintPreviewView : public QWidget {
public:
  explicit TPrintPreviewView(QWidget *Parent);
  void SetPicture(const QImage &Image, const TRect &PageBox, const QString Bars[4]);
  void Clear();
  const QImage &Picture() const { return FImage; }
  QColor Background;

protected:
  void paintEvent(QPaintEvent *Event) override;

private:
  QImage FImage;
  TRect FPageBox;
  QString FBars[4]; // sheet width, sheet height, page width, page height
};

class TfrmPrint : public QDialog {
public:
  // FormCreate: reads the settings and the printer list; Execute shows the dialog.
  TfrmPrint(TOutputServices &Services, TPrinterService &Printers, TIccProfileCatalog &Profiles,
            TOutputDialogs &Dialogs, QWidget *Parent = nullptr);
  ~TfrmPrint() override;

  // FormShow, the modal loop, FormCloseQuery.
  int Execute();
  void FormShow();
  void FormCloseQuery();

  void UpdatePreview();
  // The click of the printers menu's item Index; other indexes do nothing.
  void SelectPrinter(int Index);
  // The driver settings, kept in the printer's settings file.
  void sSpeedButton2Click();
  void btnPrintClick();
  void sSpeedButton4Click(); // previous page
  void sSpeedButton5Click(); // next page
  void supdate1Click();
  void sDopasuj1Click();
  void sEnabledCmyk1Click();

  int PreviewPageIndex() const { return FPageIndex; }
  const TPrintGeometry *Geometry() const { return FGeometry ? &*FGeometry : nullptr; }
  const QImage &PreviewImage() const;
  QString PrinterLabel() const;
  QString SettingsLabel() const;
  bool PrintEnabled() const;
  QMenu *PrintersMenu() const { return printers1; }

  // The controls, for the shell and tests.
  QDoubleSpinBox *sdx1 = nullptr, *sdy1 = nullptr;
  QCheckBox *sDopasuj1 = nullptr, *sEnabledCmyk1 = nullptr;
  QComboBox *scmykprofil = nullptr;
  QRadioButton *FIntent[2] = {};

private:
  // The current printer's geometry with the stored margins and fit choice.
  TPrintGeometryInput GeometryInput() const;
  void UpdatePageButtons();
  void UpdatePrintEnabled();
  void ShowMessageText(const QString &Text);
  TOutputServices &FServices;
  TPrinterService &FPrinters;
  TIccProfileCatalog &FProfiles;
  TOutputDialogs &FDialogs;
  int FPageIndex = 0;
  bool FShowing = false;
  std::optional<TPrintGeometry> FGeometry;

  QLabel *labprinter1 = nullptr, *labust1 = nullptr, *sLabelFx1 = nullptr;
  QPushButton *supdate1 = nullptr, *sBitBtn6 = nullptr, *sBitBtn1 = nullptr;
  QToolButton *sSpeedButton1 = nullptr, *sSpeedButton2 = nullptr, *sSpeedButton3 = nullptr;
  QToolButton *sSpeedButton4 = nullptr, *sSpeedButton5 = nullptr;
  QWidget *sGroupBox2 = nullptr, *sRadioIntent1 = nullptr;
  QMenu *printers1 = nullptr;
  QProgressBar *sg1 = nullptr;
  TPrintPreviewView *impreview1 = nullptr;
};

// acPrintPreviewExecute: the dialog modal, then the main window repainted and undo resumed.
void ShowPrintPreview(TOutputServices &Services, TPrinterService &Printers, TIccProfileCatalog &Profiles,
                      TOutputDialogs &Dialogs);
// acPrintPageExecute: the current page on the current printer with the document's own
// placement; the PDF printer asks for its file first. The constant "print" when no printer.
void PrintCurrentPage(TOutputServices &Services, TPrinterService &Printers, TOutputDialogs &Dialogs);
