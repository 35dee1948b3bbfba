#pragma once
// TdtpShape: the base of every shape and of the page. A shape is a tree node that owns its
// children, has a box in millimetres turned about its origin, records every undoable change
// as a command of its document, and is created from its class name through a registry.

#include "engine/pixels/transform.h"
#include "engine/shapes/command.h"
#include "engine/shapes/shapedocument.h"
#include "engine/shapes/shapevalues.h"
#include "platform/core/exception.h"
#include "platform/gfx/bitmap32.h"
#include "platform/gfx/types.h"

#include <QChar>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QPainter;
class TdtpShape;
class TdtpHandlePainter;
class TXmlNode;
class TNativeXml;

// ---------------------------------------------------------------------------------------
// Shape classes. Every shape class has one TShapeClassInfo: its name, its base class and
// its virtual constructor. Declare it with ORV_SHAPE_CLASS in the class body and define it
// with ORV_DEFINE_SHAPE_CLASS (Class, Base) in the source.

struct TShapeClassInfo {
  const char *ClassName;
  const TShapeClassInfo *Parent;
  std::unique_ptr<TdtpShape> (*Create)();

  QString Name() const { return QString::fromLatin1(ClassName); }
  // True for this class and every class derived from it.
  bool InheritsFrom(const TShapeClassInfo &Base) const;
  // The same test by class name (for classes the caller cannot see).
  bool InheritsFrom(const char *BaseName) const;
};
using TShapeClass = const TShapeClassInfo *;

#define ORV_SHAPE_CLASS(Class)                                                                                         \
public:                                                                                                                \
  static const TShapeClassInfo &StaticClass();                                                                         \
  const TShapeClassInfo &GetClass() const override;

#define ORV_DEFINE_SHAPE_CLASS(Class, Base)                                                                            \
  const TShapeClassInfo &Class::StaticClass() {                                                                        \
    static const TShapeClassInfo Info{#Class, &Base::StaticClass(),                                                    \
                                      []() -> std::unique_ptr<TdtpShape> { return std::make_unique<Class>(); }};       \
    return Info;                                                                                                       \
  }                                                                                                                    \
  const TShapeClassInfo &Class::GetClass() const { return StaticClass(); }

// One entry of the shape-class registry.
struct TShapeClassHolder {
  TShapeClass ShapeClass = nullptr;
  QString ClassName;
};

// Appends the class unless it is registered already.
void ShapeRegistryAdd(const TShapeClassInfo &ShapeClass);
// The first registered class whose name equals ClassName exactly; TdtpShape when none does.
const TShapeClassInfo &ShapeRegistryLookup(const QString &ClassName);
// The registered classes in registration order.
const std::vector<TShapeClassHolder> &ShapeRegistry();
// Registers the classes of the shape base (TdtpShape). Called once at program start.
void RegisterShapeBaseClasses();
// Makes the placeholder group that AddPlaceHolder inserts. The picture shapes register it
// with their classes; without one, AddPlaceHolder does nothing.
using TPlaceHolderFactory = std::unique_ptr<TdtpShape> (*)();
void RegisterPlaceHolderFactory(TPlaceHolderFactory Factory);
// The render transform of a Width x Height bitmap showing R: translate by (-R.Left, -R.Top),
// then scale R onto the bitmap.
TFloatMatrix MakeRectTransform(const TFloatRect &R, int Width, int Height);

// ---------------------------------------------------------------------------------------
// Value types of the shape base.

enum class TdtpTransStyleType : uint8_t { tmResizeMode, tmSkewMode };

// Anchors of a grouped child (bit 0 first, named by their XML value elements).
enum TShapeAnchor : uint16_t {
  anDefault = 0x0001,
  anPosXProp = 0x0002,
  anPosYProp = 0x0004,
  anSizeXProp = 0x0008,
  anSizeYProp = 0x0010,
  anLeftLock = 0x0020,
  anTopLock = 0x0040,
  anRightLock = 0x0080,
  anBottomLock = 0x0100,
};
using TShapeAnchors = uint16_t;
constexpr TShapeAnchors DefaultAnchors = anDefault | anLeftLock | anTopLock;
// The XML value element names of the nine anchor flags, bit 0 first.
extern const char *const AnchorNames[9];

// Size limits in mm; 0 means no limit.
struct TFloatSizeConstraint {
  float MinHeight = 0, MinWidth = 0, MaxHeight = 0, MaxWidth = 0;
};

// Where the data of a shape's pictures lives (the storage kinds of resources).
enum class TdtpStorageMode : uint8_t { smNone = 0, smExternal = 1, smArchive = 2, smEmbedded = 3 };

enum class TDeviceType : uint8_t { dtScreen, dtPrinter, dtTransparent };

// Travels with every rendering.
struct TDeviceContext {
  TDeviceType DeviceType = TDeviceType::dtScreen;
  TColor32 BackColor;
  float Dpm = 0;
  float TargetDpm = 0;
  uint8_t RenderQuality = 0;
  bool DropCaches = false;
  bool ExactDpm = false;
  // Pictures may be decoded reduced to TargetDpm off the screen too (a thumbnail).
  bool ReducedPictures = false;
  // The resolution reduced pictures are decoded for when it is below TargetDpm (0: TargetDpm).
  float PictureDpm = 0;
};

// The resolution a reduced decode of a picture is made for on Device.
inline float ReducedPictureDpm(const TDeviceContext &Device) {
  return Device.PictureDpm > 0 ? std::min(Device.PictureDpm, Device.TargetDpm) : Device.TargetDpm;
}

// The mouse input the document hands to a shape edited in place.
struct TdtpMouseData {
  bool Left = false, Right = false;
  // Screen pixels of the document control.
  int X = 0, Y = 0;
  bool Ctrl = false, Shift = false;
  bool Alt = false, Middle = false;
};

// The new position and size of a grouped child along one axis (see SetBoundsAngle).
struct TAxisLayout {
  float Pos, Size;
};
TAxisLayout LayoutAnchoredAxis(bool PosProp, bool SizeProp, bool NearLock, bool FarLock, float OldGroupSize,
                               float NewGroupSize, float Pos, float Size);

// Plain helpers shared with the document.
TFloatRect UnionFloatRect(const TFloatRect &A, const TFloatRect &B);
inline TFloatPoint OffsetFloatPoint(TFloatPoint P, float Dx, float Dy) { return TFloatPoint{P.X + Dx, P.Y + Dy}; }
inline int Sign(int Value) { return (Value > 0) - (Value < 0); }

ORV_DECLARE_EXCEPTION(EShapeError, Exception);

// ---------------------------------------------------------------------------------------

class TdtpShape {
public:
  using TNotifyEvent = std::function<void(TdtpShape *Sender)>;

  TdtpShape();
  virtual ~TdtpShape();
  TdtpShape(const TdtpShape &) = delete;
  TdtpShape &operator=(const TdtpShape &) = delete;

  static const TShapeClassInfo &StaticClass();
  virtual const TShapeClassInfo &GetClass() const;
  QString ClassName() const { return GetClass().Name(); }
  bool InheritsFrom(const TShapeClassInfo &Base) const { return GetClass().InheritsFrom(Base); }

  // Replaces this shape's content (unlocked children, values, archive streams) by that of
  // Source through its blob, then copies the event handlers.
  virtual void Assign(TdtpShape &Source);

  // ---- Children --------------------------------------------------------------------
  virtual int GetShapeCount() const { return int(FShapes.size()); }
  // Child Index; nil outside 0..count-1.
  virtual TdtpShape *GetShapes(int Index) const;
  // Position in the parent's child list; -1 without a parent.
  int GetIndex() const;
  // Appends Shape and returns its index; -1 for nil. Records a child-added command.
  virtual int AddShape(std::unique_ptr<TdtpShape> Shape);
  // Inserts Shape at Index (clamped to 0..count); nothing for nil. Records a child-added command.
  virtual void InsertShape(int Index, std::unique_ptr<TdtpShape> Shape);
  // Records the deletion, deletes the child's temporary archive streams and frees it.
  virtual void DeleteShape(int Index);
  // Deletes without undo record, repaint request or Changed.
  virtual void DeleteShapeSilent(int Index);
  // Records a deletion and hands the child to the caller; nil for nil or a shape that is
  // not a child.
  virtual std::unique_ptr<TdtpShape> ExtractShape(TdtpShape *Shape);
  // Records the child as it is now, so that an undo puts this state back in its place: for
  // changes that record nothing of their own, such as a picture loaded into it. The child is
  // replaced by a copy on undo. Nothing for a shape that is no child or while not recording.
  void RecordChildState(TdtpShape *Child);
  // The child's former index, or -1 (nothing happens) for nil or a shape that is no child.
  virtual int RemoveShape(TdtpShape *Shape);
  virtual int IndexOfShape(const TdtpShape *Shape) const;
  virtual void ExchangeShapes(int Index1, int Index2);
  virtual void DeleteAll();
  virtual void RemoveAll();
  // Deletes the children from the last one down, stopping at the first Locked child.
  virtual void ClearUnlocked();
  // Inserts a placeholder child (class "TdtpPlaceHolder") at index 0 and fits the box.
  virtual void AddPlaceHolder();
  void ShowPlaceHolder(bool Visible);

  // ---- Tree membership and identity -------------------------------------------------
  TdtpShape *Parent() const { return FParent; }
  virtual void SetParent(TdtpShape *Value);
  TdtpShapeDocument *Document() const { return FDocument; }
  // Attaches the subtree; every shape gets a new ShapeID from a (non-nil) document.
  virtual void SetDocument(TdtpShapeDocument *Value);
  TdtpArchive *GetStorage() const { return FDocument ? FDocument->GetStorage() : nullptr; }
  int32_t ShapeID() const { return FShapeID; }
  // Used by undo to give a re-created shape its former identity.
  void SetShapeID(int32_t Value) { FShapeID = Value; }

  const QString &Name() const { return FName; }
  virtual QString GetName() const { return FName; }
  virtual void SetName(const QString &Value);
  int32_t Tag() const { return FTag; }
  void SetTag(int32_t Value);
  const QString &Hint() const { return FHint; }
  void SetHint(const QString &Value) { FHint = Value; }
  QString GetHint() const { return FHint.isEmpty() ? GetName() : FHint; }
  bool GetShowHint() const;
  void SetShowHint(bool Value);
  bool ParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool Value) { FParentShowHint = Value; }
  int16_t InsertCursor() const { return FInsertCursor; }
  void SetInsertCursor(int16_t Value) { FInsertCursor = Value; }

  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  bool Selected() const { return FSelected; }
  virtual void SetSelected(bool Value);
  bool CanSelect() const { return FAllowSelect; }
  bool AllowSelect() const { return FAllowSelect; }
  void SetAllowSelect(bool Value);
  bool AllowEdit() const { return FAllowEdit; }
  void SetAllowEdit(bool Value) { FAllowEdit = Value; }
  bool AllowDelete() const { return FAllowDelete; }
  void SetAllowDelete(bool Value) { FAllowDelete = Value; }
  bool AllowResize() const { return FAllowResize; }
  void SetAllowResize(bool Value) { FAllowResize = Value; }
  bool AllowMove() const { return FAllowMove; }
  void SetAllowMove(bool Value) { FAllowMove = Value; }
  bool AllowRotate() const { return FAllowRotate; }
  void SetAllowRotate(bool Value) { FAllowRotate = Value; }
  bool Locked() const { return FLocked; }
  void SetLocked(bool Value) { FLocked = Value; }

  // ---- Change notification ----------------------------------------------------------
  // Marks the shape modified and fires OnChange and the document's DoShapeChanged, or
  // only marks the change pending while updating. Nothing while the document is loading.
  virtual void Changed();
  void BeginUpdate() { ++FUpdateCount; }
  // Raises "EndUpdate called more often than BeginUpdate" without an open BeginUpdate;
  // the count then stays 0.
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }
  bool ChangePending() const { return FChangePending; }
  bool Modified() const { return FModified; }
  virtual void SetModified(bool Value);
  // Asks the document to repaint the shape and marks the parent's cache stale.
  void Invalidate();
  // Repaint of the handle area after a selection change.
  virtual void SelectionChanged();
  // Copies OnChange, OnResize and OnEdit from Source, and down to children of the same class.
  virtual void AssignHandlers(const TdtpShape *Source);

  TNotifyEvent OnChange;
  TNotifyEvent OnEdit;
  TNotifyEvent OnResize;

  // ---- Hooks ------------------------------------------------------------------------
  virtual void Pasted() {}
  // After the shape was filled from XML by its parent or from a blob.
  virtual void Loaded() {}
  virtual void AnimationTick() {}
  virtual void DoEdit();
  virtual void EditEnd(bool Accept) { (void)Accept; }
  // Just before the shape leaves its parent's list.
  virtual void Removing() {}
  virtual TFloatPoint GetPasteOffset() const { return TFloatPoint{3, 3}; }

  // ---- Undo brackets and recording --------------------------------------------------
  void BeginUndo();
  void EndUndo();
  void SuspendUndo();
  void ResumeUndo();
  void MergeNextUndo();
  bool UndoEnabled() const;
  bool RecordsRedo() const;
  virtual void RecordUndoText(uint8_t Kind, const QString &Name, const QString &OldValue);
  virtual void RecordUndoFloat(uint8_t Kind, const QString &Name, double OldValue);
  virtual void RecordUndoInteger(uint8_t Kind, const QString &Name, int32_t OldValue);
  virtual void RecordUndoBoolean(uint8_t Kind, const QString &Name, bool OldValue);
  virtual void RecordUndoFontStyle(uint8_t Kind, const QString &Name, TFontStyles OldValue);
  virtual void RecordUndoShowOptions(uint8_t Kind, const QString &Name, int32_t OldValue);
  // Records a shape-state flag whose setter records nothing ("Mirrored", "Flipped",
  // "PreserveAspect") with its current value (memory only); undo puts the flag back without
  // moving the shape. "Shape" records the whole shape as XML (memory only): undo fills the
  // shape from it again in place, so changes whose setters record nothing undo too; the
  // shape's effects are then new objects. "Name" records the name (memory only). Other names
  // are ignored.
  void RecordState(const QString &Flag);
  // Records a child-deleted command holding a complete copy of Child and takes Child's
  // temporary streams out of the archive (the record now holds them).
  virtual void RecordUndoDeleteChild(uint8_t Kind, TdtpShape *Child);
  // Replays a property; the base knows DocLeft, DocTop, DocWidth, DocHeight, DocAngle,
  // MasterAlpha and the skew point coordinates SkewPointX0 ... SkewPointY3 (names compared
  // without regard to case).
  virtual void SetPropertyByName(const QString &Name, const QString &Value);
  // Replays Command when it names this shape, else asks the children; true when applied.
  virtual bool ApplyCommand(const TdtpCommand *Command);

  // ---- Geometry ---------------------------------------------------------------------
  float DocLeft() const { return FDocLeft; }
  float DocTop() const { return FDocTop; }
  float DocWidth() const { return FDocWidth; }
  float DocHeight() const { return FDocHeight; }
  float DocAngle() const { return FDocAngle; }
  float CosAngle() const { return FCosAngle; }
  float SinAngle() const { return FSinAngle; }
  bool Flipped() const { return FFlipped; }
  bool Mirrored() const { return FMirrored; }
  bool Grouped() const { return FGrouped; }
  bool Regenerating() const { return FRegenerating; }
  TShapeAnchors Anchors() const { return FAnchors; }
  float AspectRatio() const { return FAspectRatio; }
  bool PreserveAspect() const { return FPreserveAspect; }
  TFloatSizeConstraint &Constraints() { return FConstraints; }
  const TFloatSizeConstraint &Constraints() const { return FConstraints; }
  TdtpTransStyleType TransStyle() const { return FTransStyle; }
  float CurbLeft() const { return FCurbLeft; }
  float CurbTop() const { return FCurbTop; }
  float CurbRight() const { return FCurbRight; }
  float CurbBottom() const { return FCurbBottom; }
  float StoredCurbLeft() const { return FStoredCurbLeft; }
  float StoredCurbTop() const { return FStoredCurbTop; }
  float StoredCurbRight() const { return FStoredCurbRight; }
  float StoredCurbBottom() const { return FStoredCurbBottom; }

  virtual void SetDocLeft(float Value);
  virtual void SetDocTop(float Value);
  virtual void SetDocWidth(float Value);
  virtual void SetDocHeight(float Value);
  void SetDocRight(float X) { SetDocWidth(X - FDocLeft); }
  void SetDocBottom(float Y) { SetDocHeight(Y - FDocTop); }
  void SetPosition(float Left, float Top) { SetBounds(Left, Top, FDocWidth, FDocHeight); }
  void SetSize(float Width, float Height) { SetBounds(FDocLeft, FDocTop, Width, Height); }
  void SetDocRect(const TFloatRect &R) { SetBounds(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top); }
  virtual void SetDocAngle(float Value);
  // Low-level setters used by SetBoundsAngle: record and store, no repaint, no Changed.
  virtual void SetDocPosition(float Left, float Top);
  virtual void SetDocSize(float Width, float Height);
  virtual void SetBounds(float Left, float Top, float Width, float Height);
  // The central setter: lays out grouped children, records one undo group, scales the
  // skew points, repaints, Changed, OnResize when the size changed.
  virtual void SetBoundsAngle(float Left, float Top, float Width, float Height, float Angle);
  virtual void SetBoundsConstrained(float Left, float Top, float Width, float Height);
  // Any two opposite corners.
  virtual void SetBoundsRect(const TFloatRect &R);
  virtual void ApplyConstraints();
  virtual void CenterAt(float X, float Y);
  virtual void Inflate(float Dx, float Dy);
  // Turns the shape to Angle keeping the centre of its box in place.
  void RotateAroundCenter(float Angle);
  void SetFlipped(bool Value);
  void SetMirrored(bool Value);
  virtual bool IsFlippedOrMirrored() const { return FFlipped || FMirrored; }
  void SetGrouped(bool Value);
  void SetAnchors(TShapeAnchors Value);
  virtual void SetPreserveAspect(bool Value);
  virtual void StoreAspect();
  void SetAspectRatio(float Value) { FAspectRatio = Value; }

  virtual bool ConstrainSize(float &Width, float &Height);
  virtual bool ConstrainMove(float &Left, float &Top, float Height, float Width);

  virtual void SetCurbs(float Left, float Top, float Right, float Bottom);
  virtual void SetCurb(float Value) { SetCurbs(Value, Value, Value, Value); }
  // Curbs in force := stored curbs widened by AdjustCurbs (and by the children of a group).
  void UpdateCurbs();
  // Base: a mirrored shape gets symmetric left/right margins, a flipped one top/bottom.
  virtual void AdjustCurbs(float &Left, float &Top, float &Right, float &Bottom) const;

  TFloatPoint GetSkewPoints(int Index) const;
  void SetSkewPoints(int Index, TFloatPoint P);
  void SetTransStyle(TdtpTransStyleType Value);
  // Fits the box to the skew points.
  virtual void Regenerate();
  // Group box := union of the children.
  virtual void FitToChildren();
  virtual TFloatPoint SnapPoint(TFloatPoint P) const;

  TFloatRect GetDocRect() const { return TFloatRect{FDocLeft, FDocTop, FDocLeft + FDocWidth, FDocTop + FDocHeight}; }
  float GetDocRight() const { return FDocLeft + FDocWidth; }
  float GetDocBottom() const { return FDocTop + FDocHeight; }
  // (0,0), (0,H), (W,H), (W,0).
  std::array<TFloatPoint, 4> GetBoxCorners() const;
  std::array<TFloatPoint, 4> GetCurbCorners() const;
  TFloatRect GetCurbRect() const;
  std::array<TFloatPoint, 4> GetScreenCurbCorners() const;
  float GetOuterWidth() const { return FCurbLeft + FDocWidth + FCurbRight; }
  // Axis-parallel bounds of the (curbed) box in parent coordinates.
  TFloatRect GetBoundingRect(bool WithCurbs = false) const;
  float GetBoundingLeft() const { return GetBoundingRect().Left; }
  float GetBoundingTop() const { return GetBoundingRect().Top; }
  float GetBoundingRight() const { return GetBoundingRect().Right; }
  float GetBoundingBottom() const { return GetBoundingRect().Bottom; }
  void SetBoundingLeft(float X) { SetPosition(FDocLeft + X - GetBoundingLeft(), FDocTop); }
  void SetBoundingRight(float X) { SetPosition(FDocLeft + X - GetBoundingRight(), FDocTop); }
  void SetBoundingTop(float Y) { SetPosition(FDocLeft, FDocTop + Y - GetBoundingTop()); }
  void SetBoundingBottom(float Y) { SetPosition(FDocLeft, FDocTop + Y - GetBoundingBottom()); }
  virtual TFloatRect GetChildrenRect() const;

  TFloatPoint ShapeToParent(TFloatPoint P) const;
  TFloatPoint ParentToShape(TFloatPoint P) const;
  TFloatPoint ShapeToDocument(TFloatPoint P) const;
  TFloatPoint DocumentToShape(TFloatPoint P) const;
  TFloatPoint DocumentVectorToShape(TFloatPoint V) const;
  TFloatPoint ShapeToScreen(TFloatPoint P) const;
  TFloatPoint ScreenToShape(TFloatPoint P) const;
  TFloatPoint ShapeToCache(TFloatPoint P) const;
  TFloatPoint ScreenToCache(TFloatPoint P) const { return ShapeToCache(ScreenToShape(P)); }

  // ---- Render state (painting and caching build on these) ---------------------------
  const TdtpTransform &RenderTransform() const { return FRenderTransform; }
  virtual void SetTransformMatrix(const TFloatMatrix &M) { FRenderTransform.Matrix = M; }
  TFloatPoint TransformPoint(TFloatPoint P) const { return FRenderTransform.Transform(P); }
  TPoint TransformPointRounded(TFloatPoint P) const;
  int TransformX(float X) const;
  int TransformY(float Y) const;
  int GetDeviceLeft() const { return TransformX(0); }
  int GetDeviceTop() const { return TransformY(0); }
  int GetDeviceRight() const { return TransformX(FDocWidth); }
  int GetDeviceBottom() const { return TransformY(FDocHeight); }
  TRect GetDeviceRect() const;
  virtual TRect GetScreenRect() const;

  TColor BHandleEdgeColor() const { return FBHandleEdgeColor; }
  virtual void SetBHandleEdgeColor(TColor Value) { FBHandleEdgeColor = Value; }
  int MasterAlpha() const { return FMasterAlpha; }
  virtual void SetMasterAlpha(int Value);
  float CacheDPM() const { return FCacheDPM; }
  virtual void SetCacheDPM(float Value) { FCacheDPM = Value; }
  TBitmap32 *CacheBitmap() const { return FCacheBitmap.get(); }
  bool HasValidCache() const { return FCacheBitmap && FCacheDPM > 0; }
  bool ForceCached() const { return FForceCached; }
  void SetForceCached(bool Value) { FForceCached = Value; }
  bool DraftRender() const { return FDraftRender; }
  void SetDraftRender(bool Value);
  virtual void FreeCache();
  virtual void FreeCaches();
  // Curbs again, cache stale, and the same up the parent chain.
  void InvalidateCache();
  virtual void InvalidateCaches();
  virtual void InvalidateScreen();
  void Refresh();
  virtual bool NeedsTransform() const {
    return FForceCached || FDocAngle != 0 || FMasterAlpha != 255 || IsFlippedOrMirrored();
  }
  virtual bool NeedsAlpha() const { return FForceCached || FMasterAlpha != 255 || IsFlippedOrMirrored(); }
  virtual bool UsesCanvas() const { return false; }
  virtual void Paint(TBitmap32 &Bitmap, TDeviceContext &Device) { (void)Bitmap, (void)Device; }
  // What Paint into Bitmap with the render transform as it is now does without reading or
  // writing Bitmap's pixels, done ahead of it and kept for it (or until DropPaintAhead).
  virtual void PaintAhead(TBitmap32 &Bitmap, TDeviceContext &Device) { (void)Bitmap, (void)Device; }
  virtual void DropPaintAhead() {}
  virtual void PaintCanvas(QPainter &Canvas, TDeviceContext &Device) { (void)Canvas, (void)Device; }
  virtual void PaintOverlay(TBitmap32 &Bitmap, TDeviceContext &Device) { (void)Bitmap, (void)Device; }
  virtual void PaintCache(TBitmap32 &Bitmap, const TFloatRect &Rect) { (void)Bitmap, (void)Rect; }
  // Base: mirrors the rows left-right when Mirrored, then swaps them top-bottom when Flipped.
  virtual void PostProcessCache(TBitmap32 &Bitmap, TDeviceContext &Device);
  // Alpha 0 pixels become opaque keeping their colour; all others become Color.
  virtual void ColorizeOpaquePixels(TBitmap32 &Bitmap, TColor32 Color);

  // ---- Rendering --------------------------------------------------------------------
  // Paints the area R (shape millimetres) of the shape and its visible children over the
  // whole bitmap: Paint, PaintCanvas when UsesCanvas, the children, PaintOverlay.
  virtual void Render(TBitmap32 &Bitmap, const TFloatRect &R, TDeviceContext &Device);
  // Paints the shape into a bitmap that shows R: R is in parent coordinates, or in the
  // shape's own when InLocal. Straight through Paint when the shape needs no transform
  // (any cache is then freed), else through the cache (RenderCached with scale 1).
  void RenderTo(TBitmap32 &Bitmap, const TFloatRect &R, TDeviceContext &Device, bool InLocal);
  // Makes the cache when it is stale (or, with ExactDpm, of another resolution than
  // Scale * TargetDpm), then samples it turned, moved, scaled and with MasterAlpha into the
  // bitmap. A cache that cannot be allocated is freed and the shape is skipped.
  void RenderCached(TBitmap32 &Bitmap, const TFloatRect &R, TDeviceContext &Device, bool InLocal, float Scale);
  // Whether painting for Device now would wait for a picture still being decoded for it.
  virtual bool WaitsForPicture(const TDeviceContext &Device) {
    (void)Device;
    return false;
  }
  // A new bitmap of (Width + 2 Border) x (Height + 2 Border) showing the whole shape scaled
  // to fit Width x Height, with Border pixels around it; nil when Width * Height <= 0,
  // Border < 0 or the bitmap cannot be allocated. A shape without width and height gives
  // the cleared bitmap. The caller owns the result.
  std::unique_ptr<TBitmap32> RenderToBitmap(int Width, int Height, TDeviceType DeviceType, int Border);

  // The cache of one resolution: pixel margins around the shape's origin, rounded outwards.
  struct TCacheLayout {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    float Dpm = 0;
    int Width() const { return Left + Right; }
    int Height() const { return Top + Bottom; }
    bool IsEmpty() const { return Width() <= 0 || Height() <= 0; }
    // The shape rectangle the cache shows.
    TFloatRect ShapeRect() const { return TFloatRect{-Left / Dpm, -Top / Dpm, Right / Dpm, Bottom / Dpm}; }
  };
  // The layout of a cache made at Dpm. Non-finite or negative extents count as empty, and a
  // cache above MaxCachePixels or MaxCacheSide is made at a lower resolution (Dpm of the
  // result) rather than refused; an unusable Dpm gives an empty layout.
  TCacheLayout GetCacheLayout(float Dpm) const;
  static constexpr int64_t MaxCachePixels = int64_t(1) << 26; // 256 MiB of pixels
  static constexpr int MaxCacheSide = 32768;

  // ---- Screen regions and hit tests (screen pixels of the document control) ---------
  // Polygon (alternate fill) through the rounded curbed screen corners.
  virtual QRegion GetOutlineRegion() const;
  // The same through the plain box corners.
  virtual QRegion GetCornerPolygon() const;
  bool IntersectsRect(const TRect &R) const;
  // The cache pixel under P, or one of the document's smart hit points around it, is more
  // opaque than MasterAlpha * 50 / 255. True without a cache or outside it; false without a
  // document.
  virtual bool HitTestPixel(TPoint P) const;
  // Inside the outline region and on a drawn pixel (or, without a cache, inside the box).
  virtual bool PtInShape(TPoint P) const;
  // The topmost shape of this subtree under P (children first, then this shape's pixels);
  // Shape is nil when the answer is false.
  virtual bool FindShapeAt(TPoint P, TdtpShape *&Shape);

  // ---- Filing -----------------------------------------------------------------------
  // Writes every value element, then one "Shape" element per child; nothing for nil.
  virtual void SaveToXml(TXmlNode *Node);
  // Deletes the unlocked children, reads the values (defaults for missing ones) and the
  // children. A child that fails to read is dropped when it was made by this call.
  // Raises "XML node is not assigned" for nil.
  virtual void LoadFromXml(TXmlNode *Node);
  // A new shape of ShapeClass filled from Node (Loaded is left to the caller).
  static std::unique_ptr<TdtpShape> CreateFromXml(const TShapeClassInfo &ShapeClass, TXmlNode *Node);
  // A copy through XML with pictures embedded; outside any tree, no document, ShapeID 0.
  std::unique_ptr<TdtpShape> CloneShape();
  // Adds the names of the archive streams the shape's data lives in; base: the children's.
  virtual void ListStorageNames(QStringList &Names) const;
  virtual TdtpStorageMode GetStorageMode() const { return TdtpStorageMode::smEmbedded; }
  virtual void SetStorageMode(TdtpStorageMode Value) { (void)Value; }

  // ---- Selection handles (shapehandles.cpp) -------------------------------------------
  // The painter is made on first use (EnsureHandlePainter) and lives as long as the shape.
  TdtpHandlePainter *HandlePainter() const { return FHandlePainter.get(); }
  // Without a painter: the document's CreateHandlePainter chooses one when the document is an
  // editing document; without a document, or when none was supplied, a stipple painter.
  void EnsureHandlePainter();
  // Lays the handles out anew for the current box, skew points and permissions.
  virtual void UpdateHandles();
  // Lays out and paints the handles; only on an editing document.
  virtual void PaintHandles(QPainter &Canvas);
  // The painter's drawing during a drag; only on an editing document and with a painter.
  virtual void PaintDragFeedback(QPainter &Canvas);
  // A dotted rectangle (right and bottom exclusive) XORed with Color, no fill; drawing it
  // again erases it.
  virtual void DrawXorFrame(QPainter &Canvas, const TRect &R, TColor Color);
  // The handle kind under the screen point P (0 for none), the handles first, then the drag
  // lines. Sets ActiveHandle to the handle hit, -1 for a drag line or no hit. Only a selected
  // shape answers; resize and point handles answer only with AllowResize, the rotation knob
  // only with AllowRotate.
  virtual uint8_t HitTestHandles(TPoint P);
  // The screen area to repaint: the screen rectangle, with every handle's rectangle when the
  // shape can be selected (selected or not). Lays the handles out.
  virtual TRect GetUpdateRect();

  // ---- Handle drags (shapehandles.cpp) -----------------------------------------------
  // Computes where a drag of Kind by Delta (document mm since the previous applied step)
  // takes the shape: DragLeft, DragTop, DragWidth, DragHeight, DragAngle and every handle's
  // DragPosition. Matrix receives the drag matrix: shape points, in present coordinates, to
  // where the drag takes them. Alt inverts the document's angle snapping.
  void ComputeHandleDrag(TFloatPoint Delta, bool Alt, TFloatMatrix &Matrix, uint8_t Kind);
  void SetDragMatrix(const TFloatMatrix &Matrix) { DragTransform.Matrix = Matrix; }
  // Applies the computed drag: a dragged skew point in skew mode, then the box (constrained)
  // and the angle (about the centre). Records its undo values; the caller groups the steps.
  virtual void ApplyHandleDrag();
  // The move (Dx, Dy, shape mm), scale and angle change (degrees) of a kind the drag does
  // not know (0 or above 11); LocalDelta is the pointer's movement in shape mm. The base
  // changes nothing.
  virtual void DragCustomHandle(float &Dx, float &Dy, float &Sx, float &Sy, float &AngleDelta, TFloatPoint LocalDelta,
                                uint8_t Kind);

  // ---- In-place editing (shapehandles.cpp) -------------------------------------------
  // Called by the document's BeginShapeEdit. The base has no editor: DoEdit, then the
  // document's EndShapeEdit (false).
  virtual void BeginEdit();
  // The document is an editing document in shape-edit state with this shape as its edited shape.
  bool IsEditing() const;
  // Input of the shape in shape-edit state; empty in the base. Keys are Windows virtual-key
  // codes (27 Escape, 13 Enter, 113 F2, ...); a hook may change or clear them.
  virtual void KeyDown(int &Key, Qt::KeyboardModifiers Shift) { (void)Key, (void)Shift; }
  virtual void KeyPress(QChar &Key) { (void)Key; }
  virtual void KeyUp(int &Key, Qt::KeyboardModifiers Shift) { (void)Key, (void)Shift; }
  virtual void DblClick(const TdtpMouseData &Mouse) { (void)Mouse; }
  virtual void MouseDown(const TdtpMouseData &Mouse) { (void)Mouse; }
  virtual void MouseMove(const TdtpMouseData &Mouse) { (void)Mouse; }
  virtual void MouseUp(const TdtpMouseData &Mouse) { (void)Mouse; }

  // Drag state: the box (parent coordinates, mm) and angle the drag proposes, the handle the
  // last HitTestHandles hit (-1 for none or a drag line) and the matrix of drag feedback.
  float DragAngle = 0;
  int ActiveHandle = 0;
  float DragHeight = 0, DragLeft = 0, DragTop = 0, DragWidth = 0;
  TdtpTransform DragTransform;

protected:
  // Fills the shape again from a whole-shape record, nothing recorded: LoadFromXml, Loaded.
  // Children are filled in place by index.
  virtual void ReloadState(TXmlNode *Node);

  // SetSkewPoints recording the old coordinates for undo ("SkewPointX<i>", "SkewPointY<i>",
  // replayed by SetPropertyByName), as a handle drag of a skew point does.
  void SetSkewPointRecorded(int Index, TFloatPoint P);
  // Stores a new box size; crop shapes wrap it to refit their crop rectangle.
  virtual void StoreDocSize(float Width, float Height);
  // True when the shape carries an effect of the named class (effect shapes answer).
  virtual bool HasEffectOfClass(const char *EffectClassName) const {
    (void)EffectClassName;
    return false;
  }

  // The cache step of RenderCached: makes the cache when it is stale (or, with ExactDpm, of
  // another resolution than Scale * TargetDpm), and gives the layout to sample it by. False
  // when there is no cache to sample.
  bool UpdateCache(TDeviceContext &Device, float Scale, TCacheLayout &Layout);
  // While Waiting waits for its picture, the children from First on do what needs nothing of
  // the target: those drawn through their cache make it, the others paint ahead (PaintAhead).
  void PrepareAhead(size_t First, TdtpShape &Waiting, TBitmap32 &Bitmap, const TFloatRect &R, TDeviceContext &Device);

  bool FRegenerating = false;
  TColor FBHandleEdgeColor{0xFFFFFF};
  bool FAllowEdit = true;
  bool FAllowDelete = true;
  bool FAllowResize = true;
  bool FAllowMove = true;
  bool FAllowRotate = true;
  bool FAllowSelect = true;
  TShapeAnchors FAnchors = DefaultAnchors;
  float FAspectRatio = 0;
  bool FLocked = false;
  std::unique_ptr<TBitmap32> FCacheBitmap;
  float FCacheDPM = 0;
  float FCurbLeft = 0, FCurbTop = 0, FCurbRight = 0, FCurbBottom = 0;
  TFloatSizeConstraint FConstraints;
  float FDocAngle = 0;
  float FCosAngle = 1, FSinAngle = 0;
  float FDocHeight = 0;
  TdtpShapeDocument *FDocument = nullptr;
  float FDocWidth = 0;
  bool FFlipped = false;
  bool FGrouped = false;
  std::unique_ptr<TdtpHandlePainter> FHandlePainter;
  QString FHint;
  int16_t FInsertCursor = -3;
  int FMasterAlpha = 255;
  bool FMirrored = false;
  bool FModified = false;
  bool FForceCached = false;
  bool FChangePending = false;
  // A failed screen paint of this shape was reported; cleared by the next change.
  bool FRenderErrorReported = false;
  TdtpShape *FParent = nullptr;
  bool FParentShowHint = false;
  bool FPreserveAspect = false;
  bool FSelected = false;
  int32_t FShapeID = 0;
  std::vector<std::unique_ptr<TdtpShape>> FShapes;
  bool FShowHint = false;
  float FStoredCurbLeft = 0, FStoredCurbTop = 0, FStoredCurbRight = 0, FStoredCurbBottom = 0;
  int32_t FTag = 0;
  TdtpTransform FRenderTransform;
  int FUpdateCount = 0;
  bool FVisible = true;
  bool FDraftRender = false;
  TdtpTransStyleType FTransStyle = TdtpTransStyleType::tmResizeMode;
  std::array<TFloatPoint, 4> FSkewPoints{};
  float FDocLeft = 0, FDocTop = 0;
  QString FName;

private:
  // The child-deleted record of the child at Index; TakeStreams moves its temporary streams into it.
  void RecordChildDeletion(TdtpShape *Child, int Index, bool TakeStreams);
  void ApplyChildDeleted(const TdtpCommand &Command);
  // The whole shape as XML, and the shape reloaded from it in place.
  QByteArray SaveStateXml();
  void RestoreStateXml(const QByteArray &Xml);
  void SetAngleFields(float Angle);
  void DeleteTempStreams(const TdtpShape &Child);
  void DetachChild(TdtpShape &Child);
  void LayoutGroupChild(TdtpShape &Child, float NewWidth, float NewHeight);
};

// The shape blob: the names and bytes of the shape's archive streams (none without an
// archive), then the bytes of a text XML document whose root "shape" holds the shape.
QByteArray SaveShapeBlob(TdtpShape &Shape);
// Nothing for an empty blob. Validates the whole blob first (EInvalidFile on a bad length or
// a structural stream name such as "Index.xml"); then writes the carried streams into the
// shape's archive, a stream whose name is taken already under a fresh unique name (the XML's
// "ArchiveName" values are rewritten to match), and fills the shape from the XML; Loaded.
void LoadShapeBlob(TdtpShape &Shape, const QByteArray &Blob);
// The checks LoadShapeBlob makes before it changes anything (lengths, stream names, the XML
// parses and has a root), with the same errors. Returns the blob's XML (nil for an empty blob).
std::unique_ptr<TNativeXml> CheckShapeBlob(const QByteArray &Blob);
// Deepest nesting of child "Shape" elements that LoadFromXml reads.
constexpr int MaxShapeNesting = 64;

// One undo step around changes of a shape made of several records.
class TShapeUndoGroup {
public:
  explicit TShapeUndoGroup(TdtpShape &Shape) : FShape(Shape) { FShape.BeginUndo(); }
  ~TShapeUndoGroup() { FShape.EndUndo(); }
  TShapeUndoGroup(const TShapeUndoGroup &) = delete;
  TShapeUndoGroup &operator=(const TShapeUndoGroup &) = delete;

private:
  TdtpShape &FShape;
};
