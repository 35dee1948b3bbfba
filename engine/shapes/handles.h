#pragma once
// Selection handles of one shape: the marks at its corners and edges that resize it, the
// rotation knob, the skew points, and the lines between handles that can be dragged too. A
// handle painter lays them out in shape millimetres, paints them on the document control's
// canvas and gives each its screen rectangle; the shape owns one painter, made on first use.

#include "platform/core/exception.h"
#include "platform/gfx/types.h"

#include <cstdint>
#include <QImage>
#include <vector>

class QPainter;
class TdtpEditDocument;
class TdtpShape;

ORV_DECLARE_EXCEPTION(EHandlePainterError, Exception);

// Handle kinds: what a drag on the handle (or on a drag line) does. The hit tests answer
// these numbers and the drag computation takes them.
enum TdtpHandleKind : uint8_t {
  hkNone = 0,
  hkMove = 1,
  hkTopLeft = 2,
  hkLeft = 3,
  hkBottomLeft = 4,
  hkBottom = 5,
  hkBottomRight = 6,
  hkRight = 7,
  hkTopRight = 8,
  hkTop = 9,
  hkRotate = 10,
  hkPoint = 11,
};

struct TdtpHandle {
  uint8_t Kind = hkNone;
  // Shape coordinates, mm.
  TFloatPoint Position;
  // Where the drag being computed would take the handle.
  TFloatPoint DragPosition;
};

struct TdtpDragLine {
  // Indexes into the painter's handles.
  int FromHandle = 0, ToHandle = 0;
  // The handle kind a drag on the line means; hkNone: the line cannot be dragged.
  uint8_t Kind = hkNone;
  bool Visible = true;
};

// The stipple painter: four square corner handles, a round rotation knob right of the box
// and its edges as dotted lines over a white band.
class TdtpHandlePainter {
public:
  explicit TdtpHandlePainter(TdtpShape *Shape = nullptr) : FShape(Shape) {}
  virtual ~TdtpHandlePainter() = default;
  TdtpHandlePainter(const TdtpHandlePainter &) = delete;
  TdtpHandlePainter &operator=(const TdtpHandlePainter &) = delete;

  // Not owned. Every operation below that needs the shape raises "Shape object must be
  // assigned" without one.
  TdtpShape *Shape() const { return FShape; }
  void SetShape(TdtpShape *Value) { FShape = Value; }
  // The shape's document when it is an editing document; nil otherwise and without a shape.
  TdtpEditDocument *GetDocument() const;

  // Nil outside the lists. The pointers stay valid until the counts change.
  TdtpHandle *GetHandles(int Index);
  const TdtpHandle *GetHandles(int Index) const;
  int HandleCount() const { return int(FHandles.size()); }
  TdtpDragLine *GetDragLines(int Index);
  const TdtpDragLine *GetDragLines(int Index) const;
  int DragLineCount() const { return int(FDragLines.size()); }
  // Append new items (zero handles, visible lines) or drop items from the end; the items
  // that stay keep what they hold.
  void SetHandleCount(int Count);
  void SetDragLineCount(int Count);

  // The document's handle colours; 0 without a document.
  virtual TColor GetHandleColor() const;
  virtual TColor GetHandleEdgeColor() const;
  // Half the side of handle Index in pixels.
  virtual int GetHandleSize(int Index) const;
  // The screen rectangle of handle Index (right and bottom exclusive): 2 x size + 1 pixels
  // square around the handle's rounded screen position; empty for an index out of range.
  TRect GetHandleRect(int Index) const;
  // The rounded screen position of handle Index.
  TPoint GetHandleScreenPoint(int Index) const;
  // Whether handle Index lies wholly outside the clip of Canvas, where painting it leaves no
  // pixel.
  bool HandleClipped(const QPainter &Canvas, int Index) const;

  // Every visible line between the rounded screen positions of its handles, with the
  // canvas's current pen.
  virtual void PaintDragLines(QPainter &Canvas);
  virtual void LayoutResizeHandles();
  virtual void LayoutSkewHandles();
  // Drawing while a drag is in progress; the engine's painters draw nothing. Raises without
  // a shape only when there are drag lines.
  virtual void PaintDragFeedback(QPainter &Canvas);
  virtual void PaintHandle(QPainter &Canvas, int Index);
  virtual void Paint(QPainter &Canvas);

protected:
  TdtpShape &CheckShape() const;
  void SetHandle(int Index, uint8_t Kind, TFloatPoint Position);
  void SetDragLine(int Index, int FromHandle, int ToHandle, uint8_t Kind);

private:
  TdtpShape *FShape;
  std::vector<TdtpHandle> FHandles;
  std::vector<TdtpDragLine> FDragLines;
};

// The round handles of the office look: eight resize handles on the corners and edge
// centres, a rotation knob 2 mm below the top edge on a stalk, and in skew mode one handle per
// skew point. Resize handles are drawn also when the shape does not allow resizing (they do
// not react then).
class TdtpW2K3HandlePainter : public TdtpHandlePainter {
public:
  using TdtpHandlePainter::TdtpHandlePainter;

  void LayoutResizeHandles() override;
  void LayoutSkewHandles() override;
  void PaintHandle(QPainter &Canvas, int Index) override;
  void Paint(QPainter &Canvas) override;

private:
  // A handle drawn once into an image of its size and then copied: the knobs are the same
  // few ellipses at every repaint of a drag.
  struct TSprite {
    int Width = 0, Height = 0;
    TColor Fill{};
    QImage Image;
  };
  std::vector<TSprite> FSprites;
};

// Canvas helpers shared by the handle painters and the shapes that paint handles of their own.
// Colours are Windows colour values.
void SetCanvasPen(QPainter &Canvas, TColor Color, int Width = 1, bool Dotted = false);
void SetCanvasBrush(QPainter &Canvas, TColor Color);
// The rectangle and the ellipse filling R (right and bottom exclusive), outlined with the
// pen and filled with the brush.
void CanvasRectangle(QPainter &Canvas, const TRect &R);
void CanvasEllipse(QPainter &Canvas, const TRect &R);
