#pragma once
// TdtpLineShape: a straight line between two points with an arrow head (TdtpArrow) at each
// end, drawn as one filled polygon: the band of LineWidth around the segment with the heads
// built into it. TdtpFreehandShape: strokes drawn with the mouse, one open polyline per
// press-drag-release, while the shape is edited in place.

#include "engine/shapes/polygonshape.h"

#include <array>
#include <memory>
#include <vector>

class TdtpLineShape;

// The head styles, filed by name (ArrowStyleName).
enum class TdtpArrowStyle : uint8_t { NoArrow, Arrow, OpenArrow, StealthArrow, Diamond, Oval, Rectangle };
constexpr int ArrowStyleCount = 7;
// "NoArrow", "Arrow", "OpenArrow", "StealthArrow", "Diamond", "Oval", "Rectangle".
QString ArrowStyleName(TdtpArrowStyle Style);

// One end of a line. Changes are not recorded for undo; each repaints the owner, makes its
// caches stale and reports the change.
class TdtpArrow {
public:
  // Owner (not owned) may be nil; the setters then only store.
  explicit TdtpArrow(TdtpLineShape *Owner);
  virtual ~TdtpArrow() = default;
  TdtpArrow(const TdtpArrow &) = delete;
  TdtpArrow &operator=(const TdtpArrow &) = delete;

  // Reads "Style" (one of the seven names exactly; any other text or none keeps the style),
  // "Width" and "Length" (default 0; unreadable or non-finite values read as 0).
  virtual void LoadFromXml(TXmlNode *Node);
  virtual void SaveToXml(TXmlNode *Node);

  TdtpLineShape *Owner() const { return FOwner; }
  TdtpArrowStyle Style() const { return FStyle; }
  void SetStyle(TdtpArrowStyle Value);
  // Width across the line and length along it, mm. Non-finite values are ignored.
  float Width() const { return FWidth; }
  void SetWidth(float Value);
  float Length() const { return FLength; }
  void SetLength(float Value);

private:
  template <class T> void Store(T &Field, T Value);

  TdtpLineShape *FOwner;
  TdtpArrowStyle FStyle = TdtpArrowStyle::NoArrow;
  float FWidth = 5;
  float FLength = 7;
};

class TdtpLineShape : public TdtpPolygonShape {
  ORV_SHAPE_CLASS(TdtpLineShape)
public:
  TdtpLineShape();
  ~TdtpLineShape() override;

  // Arrow 0 sits at point 0, arrow 1 at point 1; nil for any other index.
  TdtpArrow *Arrows(int Index) const;

  // ---- Points ---------------------------------------------------------------------------
  // The points are kept relative to the box (0..1 across DocWidth and DocHeight), so the
  // line follows every change of the box. A new line runs from (0, 0) to (1, 1).
  virtual int GetPointCount() const { return int(FPoints.size()); }
  // Point Index in parent coordinates; (0, 0) for an index out of range.
  TFloatPoint Points(int Index) const;
  // Point Index relative to the box; (0, 0) for an index out of range.
  TFloatPoint RelativePoint(int Index) const;
  // Writes point Index (0 or 1, and only an existing one) in parent coordinates, then the
  // box becomes the points' bounds (NormalizePoints). One undo step: the box and the points
  // (property "Points") are recorded. Non-finite points are ignored.
  void SetPoints(int Index, TFloatPoint P);
  // Writes both points at once, as SetPoints does.
  void SetLinePoints(TFloatPoint P0, TFloatPoint P1);
  // The box becomes the bounds of the points in parent coordinates (a flat side 1 mm long)
  // and the points are stored relative to it. Nothing without points.
  void NormalizePoints();

  // ---- Properties -------------------------------------------------------------------------
  // Width of the band in mm. Not recorded for undo. Also sets UseStipple to (width = 0):
  // a line of width 0 is drawn by its outline only. Non-finite values are ignored.
  float LineWidth() const { return FLineWidth; }
  void SetLineWidth(float Value);

  // ---- Shape base ---------------------------------------------------------------------------
  // Turns the points by Value degrees about the box's top-left corner and fits the box to
  // them; the line itself never carries an angle.
  void SetDocAngle(float Value) override;
  // A rectangle drawn towards the left (or up) makes the line run from right to left (or
  // from bottom to top), so that it starts where the drag started; then the base's step.
  void SetBoundsRect(const TFloatRect &R) override;
  // A dotted XOR line from the rectangle's top-left to its bottom-right, no fill.
  void DrawXorFrame(QPainter &Canvas, const TRect &R, TColor Color) override;
  // One point handle per point (where the end is drawn, also when Flipped or Mirrored) and
  // a move line between neighbouring points.
  void UpdateHandles() override;
  // A drag of a point handle (a drag that proposes the current box) moves that end to the
  // dragged position; any other drag is the base's.
  void ApplyHandleDrag() override;
  // The base's names, then "Points" (the relative points as recorded by SetPoints).
  void SetPropertyByName(const QString &Name, const QString &Value) override;
  // "Arrow0", "Arrow1", "Points" (parent coordinates), "LineWidth", then the polygon's values.
  void SaveToXml(TXmlNode *Node) override;
  // The polygon's values; the arrows when their elements are present; the first two "Point"
  // elements (further ones are ignored) become the points and the box their bounds;
  // "LineWidth" (default 0).
  void LoadFromXml(TXmlNode *Node) override;

  // The relative points as one undo text ("x0;y0;x1;y1") and back; false for a bad text.
  QString PointsToText() const;
  static bool TextToPoints(const QString &Text, std::vector<TFloatPoint> &Points);

protected:
  // The band with its heads, in shape coordinates; false (the outline stays) when the two
  // points coincide.
  bool GeneratePoints(TArrayOfArrayOfFloatPoint &Out) const override;
  // Appends the outline of the end at P (the other end Q) to the last polyline of Out.
  void MakeLineEnd(TArrayOfArrayOfFloatPoint &Out, const TdtpArrow &Arrow, TFloatPoint P, TFloatPoint Q) const;

private:
  // Stores the points (parent coordinates) relative to the fitted box, recording both.
  void StoreParentPoints(const std::vector<TFloatPoint> &Parent);
  // The fitted box of the points and the points relative to it.
  static TFloatRect FittedBox(const std::vector<TFloatPoint> &Parent);
  void StoreRelative(const std::vector<TFloatPoint> &Parent, const TFloatRect &Box);
  // The end drawn at handle Index, in shape coordinates.
  TFloatPoint DrawnEnd(int Index) const;

  std::array<std::unique_ptr<TdtpArrow>, 2> FArrows;
  std::vector<TFloatPoint> FPoints;
  float FLineWidth = 1;
};

class TdtpFreehandShape : public TdtpPolygonShape {
  ORV_SHAPE_CLASS(TdtpFreehandShape)
public:
  TdtpFreehandShape();

  // On: after each stroke the next one may be drawn; off: the drawing ends with the first
  // release.
  bool AutoRestart() const { return FAutoRestart; }
  void SetAutoRestart(bool Value) { FAutoRestart = Value; }
  // The last point added, in shape coordinates (it moves with the points when the box is
  // fitted to them).
  TFloatPoint LastPoint() const { return FLastPoint; }
  // A stroke is being drawn (between press and release); set by the insert command, so the
  // press that places a new shape starts its first stroke.
  bool Drawing() const { return FDrawing; }
  void SetDrawing(bool Value) { FDrawing = Value; }

  // Appends P to the last stroke and fits the box to the points, then repaints.
  void AddPointAndFit(TFloatPoint P);
  // When the points' bounds have positive width and height, the points move to start at
  // 0, 0 and the box takes their place and size (without scaling them).
  void FitBoundsToPoints();
  // Starts a new stroke; a last stroke with fewer than 2 points is emptied and used again.
  void NewStroke();

  // ---- Editing --------------------------------------------------------------------------
  // Opens the undo group that the whole drawing is (closed by EditEnd); while Drawing, the
  // first stroke starts at the shape's top-left corner.
  void BeginEdit() override;
  // Kept: trailing strokes with fewer than 2 points are dropped; a drawing with nothing left
  // on a document, or one discarded, is removed from its parent (recorded). Closes the undo
  // group of BeginEdit. The shape may be freed on return.
  void EditEnd(bool Accept) override;
  // Right button: the drawing ends and stays; any other press starts a stroke.
  void MouseDown(const TdtpMouseData &Mouse) override;
  // While drawing, adds the pointer when it is more than 0.5 mm from LastPoint.
  void MouseMove(const TdtpMouseData &Mouse) override;
  // Ends the stroke; on an editing document the next stroke starts (AutoRestart) or the drawing
  // ends and stays.
  void MouseUp(const TdtpMouseData &Mouse) override;
  // 3 and Esc discard the drawing; Space closes it and keeps it; Tab, Enter, 43 and F2 keep
  // it. The shape may be freed on return.
  void KeyDown(int &Key, Qt::KeyboardModifiers Shift) override;
  // No handles while the shape is being drawn.
  void PaintHandles(QPainter &Canvas) override;

  // No scaling of the points while the box is fitted to them or the shape is edited.
  void SetDocSize(float Width, float Height) override;
  // The polygon's values, then "AutoRestart" (read default false).
  void SaveToXml(TXmlNode *Node) override;
  void LoadFromXml(TXmlNode *Node) override;

private:
  // The document's EndShapeEdit on an editing document, else EditEnd.
  void EndDrawing(bool Keep);
  TFloatPoint MouseToShape(const TdtpMouseData &Mouse) const;

  bool FAutoRestart = true;
  TFloatPoint FLastPoint;
  bool FDrawing = false;
  bool FFitting = false;
  // The document whose undo group BeginEdit opened; nil when none is open.
  TdtpShapeDocument *FUndoDocument = nullptr;
};

// Registers TdtpLineShape and TdtpFreehandShape. Called once at program start (after the
// polygon shapes).
void RegisterLineShapeClasses();
