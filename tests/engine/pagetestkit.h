/*
 * Answers what a page asks of its document from plain public fields: a test sets a field, and the
 * matching getter returns it on the next call. Calls by which a page reports something mostly just
 * raise a counter or store their arguments, with no drawing or layout behind them. Attach links a
 * page and this document in both directions, and IndexOfPage and LoadPage then work on positions
 * in that same list. The list holds raw pointers, so a page has to outlive its use through the
 * document.
 */
#pragma once
// A document of pages for page tests: the shape recorder plus the page side, with settable
// defaults and view settings, a page list, and counters for the calls a page makes.

#include "shapetestkit.h"

#include "engine/document/page.h"

#include <algorithm>

class TTestPageDocument : public TTestDocument, public TdtpPageDocument {
public:
  TdtpPageDocument *PageDocument() override { return this; }

  float DefaultMarginLeft() const override { return MarginLeft; }
  float DefaultMarginTop() const override { return MarginTop; }
  float DefaultMarginRight() const override { return MarginRight; }
  float DefaultMarginBottom() const override { return MarginBottom; }
  float DefaultGridSize() const override { return GridSize; }
  TColor DefaultGridColor() const override { return GridColor; }
  TColor DefaultPageColor() const override { return PageColor; }
  bool ShowMargins() const override { return Margins; }
  TdtpHelperMethodType HelperMethod() const override { return Helper; }
  bool GuidesVisible() const override { return ShowGuides; }
  bool GuidesToFront() const override { return GuidesFront; }
  TColor GuideColor() const override { return Guide; }
  bool IsPrintPreview() const override { return Preview; }

  // Compares pointers, so a page that was never attached gives -1 even if an equal one is in the
  // list.
  int IndexOfPage(const TdtpPage *Page) const override {
    auto it = std::find(PageList.begin(), PageList.end(), Page);
    return it == PageList.end() ? -1 : int(it - PageList.begin());
  }
  // Index must be a position in PageList; the -1 of IndexOfPage is not accepted here. The page is
  // only marked as loaded, no content is read.
  void LoadPage(int Index) override {
    ++PageLoads;
    PageList[size_t(Index)]->SetLoaded(true);
  }
  TdtpPage *GetCurrentPage() const override { return Current; }
  void UpdateVirtualSize() override { ++VirtualSizeUpdates; }
  void DoPageChanged(TdtpPage *) override { ++PageChanges; }
  float RenderDpm() const override { return RenderResolution; }
  float ScreenDpm() const override { return Screen; }
  int ThumbnailWidth() const override { return ThumbWidth; }
  int ThumbnailHeight() const override { return ThumbHeight; }
  TColor ControlColor() const override { return Control; }
  bool IsPrinting() const override { return Printing > 0; }
  // Printing is the nesting depth and falls again in EndPrinting, while PrintBrackets keeps the
  // total: two nested pairs end with 0 and 2.
  void BeginPrinting() override { ++Printing, ++PrintBrackets; }
  void EndPrinting() override { --Printing; }
  int LastProgressCount() const override { return ProgressCount; }
  int LastProgressTotal() const override { return ProgressTotal; }
  // ProgressCount and ProgressTotal are not updated from here; they hold what a test puts in them.
  void DoProgress(TdtpProgressType T, int Count, int Total, float Percent) override {
    TTestDocument::DoProgress(T, Count, Total, Percent);
    Percents.push_back(Percent);
  }
  bool HasPaintBackground() const override { return Background; }
  void DoPaintBackground(TBitmap32 &, TDeviceContext &, const TRect &R) override {
    ++BackgroundCalls;
    BackgroundRect = R;
  }
  bool HasPaintForeground() const override { return Foreground; }
  void DoPaintForeground(TBitmap32 &, TDeviceContext &, const TRect &R) override {
    ++ForegroundCalls;
    ForegroundRect = R;
  }
  void SetScreenCursor(int Cursor) override { Cursors.push_back(Cursor); }
  void RepaintControl() override { ++ControlRepaints; }

  // Appends Page to the list (the caller keeps ownership) and attaches it.
  void Attach(TdtpPage &Page) {
    // Listed before SetDocument runs, so a page that asks for its index while being attached
    // already finds itself.
    PageList.push_back(&Page);
    Page.SetDocument(this);
    Pages = int(PageList.size());
  }

  float MarginLeft = 10, MarginTop = 10, MarginRight = 10, MarginBottom = 10, GridSize = 5;
  TColor GridColor{0xFFFFC0}, PageColor{0xFFFFFF}, Guide{0x0000FF}, Control{0x808080};
  bool Background = false, Foreground = false;
  int BackgroundCalls = 0, ForegroundCalls = 0;
  TRect BackgroundRect, ForegroundRect;
  bool Margins = true, ShowGuides = true, GuidesFront = true, Preview = false;
  TdtpHelperMethodType Helper = TdtpHelperMethodType::hmNone;
  float RenderResolution = 150.0f / 25.4f, Screen = 5.9055118f;
  int ThumbWidth = 80, ThumbHeight = 60;
  int Printing = 0, PrintBrackets = 0, ProgressCount = 0, ProgressTotal = 0;
  int PageLoads = 0, VirtualSizeUpdates = 0, PageChanges = 0, ControlRepaints = 0;
  std::vector<TdtpPage *> PageList;
  // Attach leaves this null; a test that needs a current page sets it itself.
  TdtpPage *Current = nullptr;
  std::vector<int> Cursors;
  std::vector<float> Percents;
};
