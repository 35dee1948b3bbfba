#pragma once
// Guides: straight help lines of a page, horizontal or vertical, in page millimetres. They are
// drawn with an XOR pen, so a guide being dragged can be erased by drawing it again.

#include "platform/core/exception.h"
#include "platform/gfx/types.h"

#include <memory>
#include <vector>

class TBitmap32;
class TdtpPage;
class TXmlNode;

// A vertical guide has equal x values, a horizontal one equal y values. A new guide has
// length zero and marks its orientation with one end coordinate of -0.001: the end x for a
// horizontal guide, the end y for a vertical one.
struct TdtpGuide {
  TFloatPoint StartPoint;
  TFloatPoint EndPoint;
};

// The XOR pen colour that shows Color when drawn over white: each of red, green and blue
// becomes 255 when it is at most 128, else 0.
TColor GuideXorColor(TColor Color);

// Reads the guides of a "PageGuides" element: "Cnt" guides from the elements "0", "1", ...
// Raises EInvalidFile "Page guides are corrupted" when the count is negative or names an
// element that is missing; nothing is returned then.
std::vector<TdtpGuide> ReadGuideList(const TXmlNode &Node);

class TdtpPageGuides {
public:
  // Empty, for Page (never nil in a page), with the pen colour of red.
  explicit TdtpPageGuides(TdtpPage *Page);
  TdtpPageGuides(const TdtpPageGuides &) = delete;
  TdtpPageGuides &operator=(const TdtpPageGuides &) = delete;

  TdtpPage *Page() const { return FPage; }

  // Appends a zero-length guide and answers its index.
  int AddGuide(bool Horizontal);
  // Nothing for an index out of range.
  void DeleteGuide(int Index);
  int GetCount() const { return int(FGuides.size()); }
  // Nil out of range.
  TdtpGuide *GetGuide(int Index) const;
  // The first guide in list order within 0.25 mm of P (page mm), with its index; nil and -1
  // when none.
  TdtpGuide *GuideAt(TFloatPoint P, int *Index = nullptr) const;
  // Nothing for an index out of range.
  void SetGuide(int Index, TFloatPoint StartPoint, TFloatPoint EndPoint);
  void Clear() { FGuides.clear(); }

  // The guide colour, and the XOR pen colour made from it.
  TColor Color() const { return FColor; }
  TColor PenColor() const { return FPenColor; }
  void SetColor(TColor Value);

  // Vertical guides (their two y values differ) end at y = PageHeight, all others at
  // x = PageWidth.
  void FitToPage(float PageHeight, float PageWidth);

  // Draws every guide in list order into Bitmap through the page's render transform.
  void Paint(TBitmap32 &Bitmap) const;
  // XORs the pen colour along the line from Start to End (page mm, through the page's render
  // transform, rounded to whole pixels); answers the pixel rectangle touched. Raises "Page
  // must be assigned" without a page.
  TRect DrawGuideLine(TBitmap32 &Bitmap, TFloatPoint Start, TFloatPoint End) const;
  TRect DrawGuide(TBitmap32 &Bitmap, int Index) const;

private:
  std::vector<std::unique_ptr<TdtpGuide>> FGuides;
  TdtpPage *FPage;
  TColor FColor;
  TColor FPenColor;
};

// XORs Pen into the colour channels of the pixels of the line from A to B, the end point
// excluded as a pen's line-to leaves it, clipped to the bitmap; answers the touched rectangle
// (empty when none).
TRect XorLine(TBitmap32 &Bitmap, TPoint A, TPoint B, TColor32 Pen);
