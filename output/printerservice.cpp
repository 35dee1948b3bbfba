// The printer list and the current QPrinter.

#include "output/printerservice.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>

namespace {

constexpr int PdfResolution = 300;
// A queue that starts at 1200 dpi is lowered to 600, one at 300 stays at 300. The limit applies to
// the defaults only and not to a resolution set later.
constexpr int MaxQueueResolution = 600;

} // namespace

QStringList TPrinterService::SystemQueues() { return QPrinterInfo::availablePrinterNames(); }

// Removing the PDF name before appending it keeps it single and last: A, PDF, B becomes A, B, PDF.
// A given list has entry 0 as its default. With the system's queues an unlisted default gives -1,
// raised to 0, which is the PDF output when there are no queues.
TPrinterService::TPrinterService(const QStringList *Queues) {
  FPrinters = Queues ? *Queues : SystemQueues();
  FPrinters.removeAll(PdfPrinterName());
  FPrinters.append(PdfPrinterName());
  if (!Queues) FDefaultIndex = std::max(0, int(FPrinters.indexOf(QPrinterInfo::defaultPrinterName())));
  FIndex = FDefaultIndex;
  ResetDeviceMode();
}

// Defined here because the header only declares QPrinter, and unique_ptr needs the whole type to
// delete it. FDevice is declared after FPrinter and so is destroyed before it.
TPrinterService::~TPrinterService() = default;

void TPrinterService::SetPrinterIndex(int Index) {
  // Choosing the current printer again changes nothing, so its paper and other settings are kept.
  if (Index < 0 || Index >= FPrinters.size() || Index == FIndex) return;
  FIndex = Index;
  ResetDeviceMode();
}

void TPrinterService::ResetDeviceMode() {
  // The device was built on the old QPrinter and has to go before that is replaced. References got
  // from Printer() are invalid after this method.
  FDevice.reset();
  PaperChosen = false;
  const QPrinterInfo info = IsPdf() ? QPrinterInfo() : QPrinterInfo::printerInfo(PrinterName());
  if (info.isNull()) {
    // The PDF output, or a queue the system no longer lists: PDF at 300 dpi on A4.
    FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    FPrinter->setOutputFormat(QPrinter::PdfFormat);
    FPrinter->setResolution(PdfResolution);
    FPrinter->setPageSize(QPageSize(QPageSize::A4));
  } else {
    FPrinter = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    if (FPrinter->resolution() > MaxQueueResolution) FPrinter->setResolution(MaxQueueResolution);
  }
  FDevice = std::make_unique<TQtPrinter>(*FPrinter);
}

QString TPrinterService::DriverName() const {
  if (IsPdf()) return QString();
  return QPrinterInfo::printerInfo(PrinterName()).makeAndModel();
}

void TPrinterService::ApplyPageOrientation(float PageWidth, float PageHeight) {
  FPrinter->setPageOrientation(PageHeight >= PageWidth ? QPageLayout::Portrait : QPageLayout::Landscape);
}

void TPrinterService::ApplyPageSize(float PageWidth, float PageHeight) {
  // Written as !(x > 0) so that a NaN size is turned away along with zero and negative ones.
  if (!IsPdf() || PaperChosen || !(PageWidth > 0) || !(PageHeight > 0)) return ApplyPageOrientation(PageWidth, PageHeight);
  const QPageSize size(QSizeF(PageWidth, PageHeight), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
  // Portrait means "not turned" here: a page of 297 x 210 mm gets a sheet 297 mm wide. Landscape
  // would swap the sides again.
  FPrinter->setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter));
}

int TPrinterService::Dpi() const { return FPrinter->resolution(); }

QRect TPrinterService::FullRect() const {
  const QRect r = FPrinter->pageLayout().fullRectPixels(Dpi());
  return QRect(0, 0, r.width(), r.height());
}

QRect TPrinterService::PaintRect() const {
  const QPageLayout layout = FPrinter->pageLayout();
  return layout.paintRectPixels(Dpi()).translated(-layout.fullRectPixels(Dpi()).topLeft());
}

QString TPrinterService::SetupFileName(const QString &SettingsFolder, const QString &PrinterName) {
  // For example \\srv\hp gives "printer11srv1hp.dat". No separator is added, so SettingsFolder has
  // to end with one.
  QString name = PrinterName;
  name.replace(QLatin1Char('\\'), QLatin1Char('1')).replace(QLatin1Char('/'), QLatin1Char('1'));
  return SettingsFolder + QStringLiteral("printer") + name + QStringLiteral(".dat");
}

// A job has to run from BeginDoc to EndDoc on one device: changing the printer or calling
// ResetDeviceMode in between destroys the FDevice it runs on.
void TPrinterService::BeginDoc() { FDevice->BeginDoc(); }
void TPrinterService::NewPage() { FDevice->NewPage(); }
void TPrinterService::EndDoc() { FDevice->EndDoc(); }
bool TPrinterService::Aborted() const { return FDevice->Aborted(); }
TRect TPrinterService::PhysicalRect() const { return FDevice->PhysicalRect(); }
TPoint TPrinterService::PhysicalOffset() const { return FDevice->PhysicalOffset(); }
TOutputCanvas &TPrinterService::Canvas() { return FDevice->Canvas(); }
