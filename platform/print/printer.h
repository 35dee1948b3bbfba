#pragma once
// The printer pages are printed on: a job of pages, the paper in device pixels and the canvas
// each page is drawn onto. The output subsystem chooses and sets up the printer; TQtPrinter
// prints through a QPrinter (a CUPS queue or a PDF file).

#include "platform/gfx/types.h"
#include "platform/print/outputcanvas.h"

#include <memory>

class QPainter;
class QPrinter;

class TPrinterDevice {
public:
  virtual ~TPrinterDevice() = default;
  // Starts a job; its first page is open.
  virtual void BeginDoc() = 0;
  // Opens the next page of the job.
  virtual void NewPage() = 0;
  virtual void EndDoc() = 0;
  // True once the job was cancelled; the remaining pages are not printed.
  virtual bool Aborted() const = 0;
  // The paper in device pixels, and the corner of the printable area on it.
  virtual TRect PhysicalRect() const = 0;
  virtual TPoint PhysicalOffset() const = 0;
  // Draws in device pixels from the corner of the printable area; valid while a job runs.
  virtual TOutputCanvas &Canvas() = 0;
};

// The pictures of a job are handed to the printer's engine (which compresses them) on a
// thread of the job's own, in the order given, so that the next page renders meanwhile; a
// picture is copied when it is handed over, and the copy waits until the one before it is
// drawn. Each call of the job waits for what it needs of the queue, and a failure of a queued
// step is raised by the next call.
class TQtPrinter : public TPrinterDevice {
public:
  // Printer must outlive the adapter.
  explicit TQtPrinter(QPrinter &Printer);
  ~TQtPrinter() override;
  void BeginDoc() override;
  void NewPage() override;
  void EndDoc() override;
  bool Aborted() const override;
  TRect PhysicalRect() const override;
  TPoint PhysicalOffset() const override;
  TOutputCanvas &Canvas() override;

  class TQueue;

private:
  class TQueuedCanvas;
  // Waits for the queue to run dry; raises what a queued step failed with.
  void Drain();
  QPrinter &FPrinter;
  std::unique_ptr<QPainter> FPainter;
  // The queue goes first: its steps draw the canvas's copy with the painter.
  std::unique_ptr<TQueuedCanvas> FCanvas;
  std::unique_ptr<TQueue> FQueue;
};
