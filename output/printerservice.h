#pragma once
// TPrinterService: the printers the program can print on and the one current printer. The
// list is the system's print queues followed by "PDF", QPrinter's PDF output. The current
// printer is one QPrinter; choosing a printer or ResetDeviceMode makes a new one with the
// queue's defaults. It is the document's printer device (PrintPage prints on it).

#include "platform/print/printer.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>

class QPrinter;

class TPrinterService : public TPrinterDevice {
public:
  // The name of the PDF output, always the last entry.
  static QString PdfPrinterName() { return QStringLiteral("PDF"); }
  // The system's queue names.
  static QStringList SystemQueues();

  // Queues nil takes the system's; the current printer is DefaultIndex().
  explicit TPrinterService(const QStringList *Queues = nullptr);
  ~TPrinterService() override;

  // The queues followed by "PDF".
  const QStringList &Printers() const { return FPrinters; }
  // True when at least one printer is listed.
  bool HasPrinters() const { return !FPrinters.isEmpty(); }
  // The system's default queue, else 0.
  int DefaultIndex() const { return FDefaultIndex; }
  int PrinterIndex() const { return FIndex; }
  // -1 when the name is not listed.
  int IndexOf(const QString &Name) const { return int(FPrinters.indexOf(Name)); }
  QString PrinterName() const { return FPrinters.value(FIndex); }
  bool IsPdf() const { return PrinterName() == PdfPrinterName(); }
  // Makes the printer at Index current; another index than the current one starts with the
  // queue's defaults. An index outside the list is ignored.
  void SetPrinterIndex(int Index);
  // A new QPrinter for the current queue, with its defaults.
  void ResetDeviceMode();
  // The current printer.
  QPrinter &Printer() { return *FPrinter; }
  const QPrinter &Printer() const { return *FPrinter; }
  // The make and model of the current queue; empty for the PDF output.
  QString DriverName() const;

  // Portrait when the page is at least as high as it is wide, else landscape.
  void ApplyPageOrientation(float PageWidth, float PageHeight);
  // The PDF output's sheet is the page's own size (mm, no margins) until a paper is chosen for
  // it (PaperChosen: its settings file or the page setup); queues keep their paper. Otherwise
  // as ApplyPageOrientation.
  void ApplyPageSize(float PageWidth, float PageHeight);
  // Set once the current printer's paper came from the person; cleared by ResetDeviceMode.
  bool PaperChosen = false;

  // The geometry in device pixels: dpi, the sheet (PW x PH, at 0, 0) and the printable area
  // (HR x VR at the printing offset) on it.
  int Dpi() const;
  QRect FullRect() const;
  QRect PaintRect() const;

  // The settings file of a printer: "printer" + its name with "\" and "/" as "1" + ".dat".
  static QString SetupFileName(const QString &SettingsFolder, const QString &PrinterName);

  // TPrinterDevice, on the current printer.
  void BeginDoc() override;
  void NewPage() override;
  void EndDoc() override;
  bool Aborted() const override;
  TRect PhysicalRect() const override;
  TPoint PhysicalOffset() const override;
  TOutputCanvas &Canvas() override;

private:
  QStringList FPrinters;
  int FDefaultIndex = 0;
  int FIndex = 0;
  std::unique_ptr<QPrinter> FPrinter;
  std::unique_ptr<TQtPrinter> FDevice;
};
