// Printing through QPrinter.

#include "platform/print/printer.h"

#include "platform/core/exception.h"

#include <QPainter>
#include <QPrinter>

TQtPrinter::TQtPrinter(QPrinter &Printer) : FPrinter(Printer) {}

TQtPrinter::~TQtPrinter() {
  if (FPainter && FPainter->isActive()) FPainter->end();
}

void TQtPrinter::BeginDoc() {
  FPainter = std::make_unique<QPainter>();
  if (!FPainter->begin(&FPrinter)) {
    FPainter.reset();
    throw Exception(QStringLiteral("Printer is not ready"));
  }
  FCanvas = std::make_unique<TPrinterCanvas>(*FPainter, FPrinter);
}

void TQtPrinter::NewPage() {
  if (!FPainter || !FPrinter.newPage()) throw Exception(QStringLiteral("Printer is not printing"));
}

void TQtPrinter::EndDoc() {
  FCanvas.reset();
  if (FPainter) FPainter->end();
  FPainter.reset();
}

bool TQtPrinter::Aborted() const { return FPrinter.printerState() == QPrinter::Aborted; }

TRect TQtPrinter::PhysicalRect() const {
  const QRect r = FPrinter.pageLayout().fullRectPixels(FPrinter.resolution());
  return TRect{0, 0, r.width(), r.height()};
}

TPoint TQtPrinter::PhysicalOffset() const {
  const QRect paper = FPrinter.pageLayout().fullRectPixels(FPrinter.resolution());
  const QRect paint = FPrinter.pageLayout().paintRectPixels(FPrinter.resolution());
  return TPoint{paint.left() - paper.left(), paint.top() - paper.top()};
}

TOutputCanvas &TQtPrinter::Canvas() {
  if (!FCanvas) throw Exception(QStringLiteral("Printer is not printing"));
  return *FCanvas;
}
