#pragma once
// The dotted frame around a text edited in place: corners in shape millimetres joined by
// borders, drawn in the document's handle edge colour.

#include "platform/core/exception.h"
#include "platform/gfx/types.h"

#include <memory>
#include <vector>

class QPainter;
class TdtpTextBaseShape;

ORV_DECLARE_EXCEPTION(EBorderPainterError, Exception);

// One point of the frame (shape mm).
class TdtpCorner {
public:
  TdtpCorner(float X, float Y) : X(X), Y(Y) {}
  float X, Y;
};

// A line of the frame between two corners (their indexes).
class TdtpBorder {
public:
  TdtpBorder(int From, int To) : From(From), To(To) {}
  int From, To;
};

class TdtpBorderPainter {
public:
  // The text shape is not owned; it must outlive the painter or be detached.
  TdtpBorderPainter() = default;
  virtual ~TdtpBorderPainter() = default;

  TdtpTextBaseShape *TextShape() const { return FTextShape; }
  void SetTextShape(TdtpTextBaseShape *Value) { FTextShape = Value; }
  int BorderCount() const { return int(FBorders.size()); }
  int CornerCount() const { return int(FCorners.size()); }
  // Nil outside the range.
  const TdtpBorder *GetBorders(int Index) const;
  const TdtpCorner *GetCorners(int Index) const;

  // The document's handle edge colour; black without a document.
  virtual TColor GetColor() const;
  // Four corners 1 mm outside the shape's box and the four borders between them. Raises
  // "TextShape object must be assigned" without a text shape.
  virtual void Layout();
  // Each border as a dotted one-pixel line on the screen. Nothing without borders; raises
  // "TextShape object must be assigned" without a text shape.
  virtual void Paint(QPainter &Canvas);

private:
  std::vector<std::unique_ptr<TdtpBorder>> FBorders;
  std::vector<std::unique_ptr<TdtpCorner>> FCorners;
  TdtpTextBaseShape *FTextShape = nullptr;
};
