#pragma once
// TfrmExport: the web export. The page is rendered at 300 dpi; the user chooses the pixel size
// (width and height linked by the page's proportions) and the JPEG quality, and sees the
// compressed result with the size of the file it makes. Save writes exactly the bytes measured.

#include "platform/gfx/bitmap32.h"

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QLocale>

class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QToolButton;
class TOutputDialogs;
class TOutputServices;

class TfrmExport : public QDialog {
public:
  // FormCreate.
  TfrmExport(TOutputServices &Services, TOutputDialogs &Dialogs, QWidget *Parent = nullptr);
  ~TfrmExport() override;

  int Execute();
  void FormShow();
  void FormCloseQuery();
  void RenderSource();
  void UpdateJpegPreview();
  // "#,##0.00", a blank and B, kB, MB, GB or TB.
  static QString FormatFileSize(double Bytes, const QLocale &Locale);

  void sdWidthChange();
  void sdHeightChange();
  void squ1Change();
  void sSpeedButton1Click(); // previous page
  void sSpeedButton2Click(); // next page
  // Save: false when nothing was written.
  bool sBitBtn1Click();

  int PreviewPageIndex() const { return FPageIndex; }
  QSize SourceSize() const { return QSize(FSource.Width(), FSource.Height()); }
  const QByteArray &Encoded() const { return FEncoded; }
  const QImage &Result() const { return FResult; }
  QString FileSizeText() const;
  QString SizeText() const;

  QSpinBox *sdWidth = nullptr, *sdHeight = nullptr;
  QSlider *squ1 = nullptr;

private:
  TOutputServices &FServices;
  TOutputDialogs &FDialogs;
  int FPageIndex = 0;
  bool FGuard = false;
  bool FUndoSuspended = false;
  TBitmap32 FSource;
  QByteArray FEncoded;
  QImage FResult;
  QString FSizePrefix, FFilePrefix;
  QToolButton *sSpeedButton1 = nullptr, *sSpeedButton2 = nullptr;
  QLabel *sLabelFx1 = nullptr, *squal1 = nullptr, *sLSize1 = nullptr, *sroz1 = nullptr;
  QLabel *impreview1 = nullptr, *impreview2 = nullptr;
  QScrollArea *FSourceScroll = nullptr, *FResultScroll = nullptr;
  QPushButton *sBitBtn1 = nullptr, *sBitBtn2 = nullptr;
  void UpdatePageButtons();
  void FollowSourceScroll();
  void SourceSizes(int &Width, int &Height) const;
};

// ShowExportWeb with the main window repainted after.
void ShowExportWeb(TOutputServices &Services, TOutputDialogs &Dialogs);
