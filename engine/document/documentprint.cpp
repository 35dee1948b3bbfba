// Printing pages on the document's printer.

#include "engine/document/document.h"
#include "engine/document/page.h"
#include "platform/print/printer.h"

#include <algorithm>

void TdtpDocument::PrintPages(const std::vector<int> &Pages, int Count) {
  CheckBusy();
  if (!FPrinter) throw Exception(QStringLiteral("No printer"));
  TPrinterDevice &printer = *FPrinter;
  Count = std::clamp(Count, 0, int(Pages.size()));
  const int current = FCurrentPageIndex;
  // The current page comes back on every way out, an exception included.
  struct TRestore {
    TdtpDocument &Doc;
    int Index;
    ~TRestore() {
      if (Index >= 0 && Index != Doc.FCurrentPageIndex) {
        try {
          Doc.SetCurrentPageIndex(Index);
        } catch (...) {
        }
      }
    }
  } restore{*this, current};
  DoProgress(TdtpProgressType::ptPrint, 0, Count, 0);
  printer.BeginDoc();
  // A new sheet starts only for a page that follows a printed one: an index without a page
  // prints no sheet, not even an empty one.
  bool printed = false;
  for (int i = 0; i < Count && !printer.Aborted(); ++i) {
    DoProgress(TdtpProgressType::ptPrint, i + 1, Count, float(i) / Count);
    if (TdtpPage *page = this->Pages(Pages[size_t(i)])) {
      if (printed) printer.NewPage();
      printed = true;
      SetCurrentPage(page);
      const TRect paper = printer.PhysicalRect();
      const TPoint offset = printer.PhysicalOffset();
      const TRect rect{paper.Left - offset.X, paper.Top - offset.Y, paper.Right - offset.X, paper.Bottom - offset.Y};
      const double w = rect.Width(), h = rect.Height(), W = page->DocWidth(), H = page->DocHeight();
      const double upright = std::min(h / H, w / W), turned = std::min(w / H, h / W);
      page->PaintToPrinterCanvas(printer.Canvas(), rect, PrinterDpm(), turned > upright ? 1 : 0, false, false);
    }
    if (i < Count - 1) DoProgress(TdtpProgressType::ptPrint, i + 1, Count, float(i + 1) / Count);
  }
  if (!printer.Aborted()) printer.EndDoc();
  DoProgress(TdtpProgressType::ptPrint, Count, Count, 100);
}

void TdtpDocument::PrintPageRange(int First, int Count) {
  std::vector<int> pages;
  for (int i = 0; i < Count; ++i)
    pages.push_back(First + i);
  PrintPages(pages, Count);
}
