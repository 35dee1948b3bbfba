// Picture shapes: TdtpBitmapShape, TdtpSnapBitmap, TdtpProjectiveBitmap and the placeholder
// group TdtpPlaceHolder.

#include "engine/photos/bitmapshape.h"

#include "engine/photos/cropbitmap.h"

#include "engine/pictures/resourcethread.h"
#include "engine/shapes/handles.h"
#include "engine/shapes/polygonshape.h"
#include "engine/shapes/shapecursors.h"
#include "engine/text/polygontext.h"
#include "engine/text/textshape.h"
#include "platform/gfx/resample.h"
#include "platform/xml/xmlnode.h"

#include <QDataStream>

#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>

ORV_DEFINE_SHAPE_CLASS(TdtpBitmapShape, TdtpEffectShape)
ORV_DEFINE_SHAPE_CLASS(TdtpSnapBitmap, TdtpBitmapShape)
ORV_DEFINE_SHAPE_CLASS(TdtpProjectiveBitmap, TdtpBitmapShape)
ORV_DEFINE_SHAPE_CLASS(TdtpPlaceHolder, TdtpGroupShape)

const char *const PlaceholderText = "Place image here";

namespace {

// Pictures without a resolution of their own are laid out at 150 dots per inch.
constexpr double DotsPerMm150 = 5.9055118;

// Shared by the frame and the label, so that both follow a resize of their parent in the same way.
constexpr TShapeAnchors PlaceholderAnchors = anSizeXProp | anSizeYProp | anLeftLock | anTopLock;

// The white frame of a placeholder, Width x Height mm at the parent's origin.
std::unique_ptr<TdtpRectangleShape> MakePlaceholderFrame(float Width, float Height) {
  auto frame = std::make_unique<TdtpRectangleShape>();
  frame->SetOutlineColor(TColor(0xFFFFFF));
  frame->SetOutlineWidth(0);
  frame->SetFillColor(TColor(0xFFFFFF));
  frame->SetAnchors(PlaceholderAnchors);
  frame->SetSize(Width, Height);
  frame->SetLocked(true);
  return frame;
}

// The centred label of a placeholder in the given bounds; a system-font memo takes the text
// as its lines.
template <class TLabel>
std::unique_ptr<TLabel> MakePlaceholderLabel(float Points, const QString &FontName, const TFloatRect &Bounds) {
  auto label = std::make_unique<TLabel>();
  label->SetFontSize(Points);
  if (!FontName.isEmpty()) label->SetFontName(FontName);
  // The branch not taken is discarded at compile time, so a label type needs only the text setter
  // that is used for it.
  if constexpr (std::is_same_v<TLabel, TdtpMemoShape>)
    label->SetLines(QStringList{QString::fromLatin1(PlaceholderText)});
  else
    label->SetText(QString::fromLatin1(PlaceholderText));
  label->SetAlignment(2);
  label->SetAutoSize(false);
  label->SetVertAlign(1);
  label->SetAllowEdit(false);
  label->SetAnchors(PlaceholderAnchors);
  label->SetBounds(Bounds.Left, Bounds.Top, Bounds.Right - Bounds.Left, Bounds.Bottom - Bounds.Top);
  label->SetLocked(true);
  return label;
}

// Sets a flag for a scope and puts its old value back, also on an exception.
class TFlagScope {
public:
  // The old value is read before the body overwrites the flag, so nested scopes on one flag unwind
  // correctly.
  TFlagScope(bool &Flag, bool Value) : FFlag(Flag), FOld(Flag) { FFlag = Value; }
  ~TFlagScope() { FFlag = FOld; }
  TFlagScope(const TFlagScope &) = delete;
  TFlagScope &operator=(const TFlagScope &) = delete;

private:
  bool &FFlag;
  bool FOld;
};

const QString kImage = QStringLiteral("Image");
const QString kPoint = QStringLiteral("Point");

} // namespace

// ---------------------------------------------------------------------------------------
// TdtpBitmapShape

TdtpBitmapShape::TdtpBitmapShape() : FImage(std::make_unique<TdtpBitmapResource>()) {
  SetInsertCursor(crDtpCrossImage);
  FImage->OnLoaded = [this](TdtpResource *) { ImageChanged(); };
  FImage->OnBitmapChanged = [this](TdtpResource *) { BitmapChanged(); };
}

TdtpBitmapShape::~TdtpBitmapShape() {
  // The resource must not call back into a shape that is going away.
  FImage->OnLoaded = nullptr;
  FImage->OnBitmapChanged = nullptr;
}

namespace {
// The picture Get gives, or nullptr for none, an empty one or one that cannot be decoded.
template <class TGet> TBitmap32 *PictureOrNone(TGet Get) {
  // A picture that fails to decode or does not fit in memory counts as no picture, so painting
  // skips it. Exceptions of other types still reach the caller.
  try {
    TBitmap32 *picture = Get();
    return picture && !picture->Empty() ? picture : nullptr;
  } catch (const Exception &) {
    return nullptr;
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}
} // namespace

// Callers hold a TResourceGuard on the image while they call this and for as long as they use the
// pointer, because the bitmap belongs to the resource and not to the shape.
TBitmap32 *TdtpBitmapShape::LockedPicture() {
  return PictureOrNone([this] { return FImage->GetBitmap(); });
}

TBitmap32 *TdtpBitmapShape::LockedViewPicture(float Dpi) {
  return PictureOrNone([this, Dpi] { return FImage->ViewBitmap(Dpi); });
}

void TdtpBitmapShape::ImageChanged() {
  // The size is read under the lock and applied outside it, so that the shape's notifications
  // do not run with the resource lock held.
  int width = 0, height = 0;
  {
    TResourceGuard guard(*FImage);
    if (const TBitmap32 *picture = LockedPicture()) {
      width = picture->Width();
      height = picture->Height();
    }
  }
  // Without a usable picture the shape keeps its size. Otherwise pixels become millimetres at 150
  // dots per inch: 1500 x 900 pixels give 1500 / 5.9055118 = 254 mm by 152.4 mm.
  if (width <= 0 || height <= 0) return;
  SetSize(float(width / DotsPerMm150), float(height / DotsPerMm150));
  StoreAspect();
  InvalidateCaches();
}

void TdtpBitmapShape::BitmapChanged() { Refresh(); }

// Takes what an undo needs to bring this picture back: data, both file names, box and crop. If the
// data cannot be read it is left empty and the rest is still recorded. The crop keeps its default
// unless the shape is a TdtpCropBitmap.
TdtpBitmapShape::TPictureState TdtpBitmapShape::CapturePicture() {
  TPictureState state;
  try {
    state.Data = FImage->PictureData();
  } catch (const Exception &) {
    state.Data.clear();
  }
  state.Filename = FImage->Filename;
  state.RelativeFilename = FImage->RelativeFilename;
  state.Box = GetDocRect();
  if (const auto *photo = dynamic_cast<const TdtpCropBitmap *>(this)) state.Crop = photo->CropRect();
  return state;
}

void TdtpBitmapShape::RecordPicture(const TPictureState &State) {
  // An undo step suspends recording, so the state then goes to the redo list. A redo step leaves
  // recording on, so its reverse state goes back to the undo list. With neither list open, the
  // work of packing the data is spared.
  if (!UndoEnabled() && !RecordsRedo()) return;
  QByteArray data;
  {
    // The block ends the stream's life before the byte array it writes to is moved into the
    // command.
    QDataStream out(&data, QIODevice::WriteOnly);
    const TFloatRect &b = State.Box;
    const TRect &c = State.Crop;
    // ApplyCommand reads these fields back in exactly this order, so both places must change
    // together. The full file name is not in the stream; it travels as the command's name.
    out << State.RelativeFilename << b.Left << b.Top << b.Right << b.Bottom << c.Left << c.Top << c.Right << c.Bottom
        << State.Data;
  }
  auto command = std::make_unique<TdtpCommand>(ckPictureState, ShapeID(), State.Filename, QString(), std::move(data));
  if (UndoEnabled()) Document()->AddUndoCommand(std::move(command));
  else Document()->AddRedoCommand(std::move(command));
}

bool TdtpBitmapShape::ApplyCommand(const TdtpCommand *Command) {
  // Only picture states addressed to this shape are handled here; anything else, null included, is
  // left to the base class.
  if (!Command || Command->ShapeID != ShapeID() || Command->Kind != ckPictureState)
    return TdtpEffectShape::ApplyCommand(Command);
  TPictureState state;
  state.Filename = Command->Name;
  QDataStream in(Command->Data);
  TFloatRect &b = state.Box;
  TRect &c = state.Crop;
  in >> state.RelativeFilename >> b.Left >> b.Top >> b.Right >> b.Bottom >> c.Left >> c.Top >> c.Right >> c.Bottom >>
      state.Data;
  // Data that ends too early changes nothing and records no reverse command, yet the command
  // counts as handled.
  if (in.status() != QDataStream::Ok) return true;
  // The present state must be captured before the restore, or the reverse command would hold the
  // very state being restored and the step could not be reversed.
  RecordPicture(CapturePicture());
  FImage->RestorePictureData(state.Data, state.Filename, state.RelativeFilename);
  // Box and crop come after the picture, so a size that ImageChanged sets during the restore is
  // overwritten by the recorded one.
  SetDocRect(state.Box);
  if (auto *photo = dynamic_cast<TdtpCropBitmap *>(this)) photo->SetCropRect(state.Crop);
  InvalidateCaches();
  Changed();
  return true;
}

void TdtpBitmapShape::ListStorageNames(QStringList &Names) const {
  TdtpEffectShape::ListStorageNames(Names);
  FImage->ListArchiveNames(Names);
}

// The mode is a plain cast of the resource's storage kind, here and in the setter, so the two
// enumerations must keep matching numeric values.
TdtpStorageMode TdtpBitmapShape::GetStorageMode() const { return TdtpStorageMode(FImage->Storage()); }

void TdtpBitmapShape::SetStorageMode(TdtpStorageMode Value) {
  // A value past the last mode, such as a bad number cast to the enumeration, is ignored.
  if (uint8_t(Value) > uint8_t(TdtpStorageMode::smEmbedded)) return;
  FImage->SetStorage(TdtpStorageKind(Value));
}

void TdtpBitmapShape::SetDocument(TdtpShapeDocument *Value) {
  TdtpEffectShape::SetDocument(Value);
  FImage->Owner = Value;
}

void TdtpBitmapShape::SaveToXml(TXmlNode *Node) {
  TdtpEffectShape::SaveToXml(Node);
  if (!Node) return;
  FImage->SaveToXml(*Node->NodeNew(kImage));
}

void TdtpBitmapShape::LoadFromXml(TXmlNode *Node) {
  TdtpEffectShape::LoadFromXml(Node);
  // Without an Image element the resource stays as it is.
  if (TXmlNode *image = Node->NodeByName(kImage); image && image->ElementType() == xeElement)
    FImage->LoadFromXml(image);
}

void TdtpBitmapShape::Loaded() {
  TdtpEffectShape::Loaded();
  const TdtpPageDocument *pages = Document() ? Document()->PageDocument() : nullptr;
  // Starts the reduced decode ahead of the first paint, at the resolution at which pages are
  // shown. The factor 25.4 turns dots per millimetre into dots per inch, so 4 becomes 101.6. A
  // result of 0 means there is nothing to prepare for.
  if (const float dpm = pages ? pages->ShownPageDpm() : 0; dpm > 0) FImage->StartViewDecode(dpm * 25.4f);
}

bool TdtpBitmapShape::WaitsForPicture(const TDeviceContext &Device) {
  // This is the same device test that Paint uses to choose the reduced decode. The two must agree,
  // since a full decode does not depend on the one running here.
  return (Device.DeviceType == TDeviceType::dtScreen || Device.ReducedPictures) && FImage->ViewDecodeRunning();
}

void TdtpBitmapShape::Paint(TBitmap32 &Bitmap, TDeviceContext &Device) {
  // Held to the end of the method, because the transfer below reads pixels that the resource owns.
  TResourceGuard guard(*FImage);
  // The screen and thumbnails show a decode made for their resolution; prints and pictures the
  // full decode.
  const TBitmap32 *picture = Device.DeviceType == TDeviceType::dtScreen || Device.ReducedPictures
                                 ? LockedViewPicture(ReducedPictureDpm(Device) * 25.4f)
                                 : LockedPicture();
  if (!picture) return;
  const int x0 = GetDeviceLeft(), y0 = GetDeviceTop(), x1 = GetDeviceRight(), y1 = GetDeviceBottom();
  // The device corners may come in either order, so they are sorted: a left of 80 and a right of
  // 20 give a box from 20 to 80.
  const TRect box{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
  // Merged, so that transparent parts of a picture show what lies below, on the page as in a
  // cache that starts transparent.
  StretchTransfer(Bitmap, box, Bitmap.BoundsRect(), *picture, picture->BoundsRect(), Bitmap.Resampler,
                  TDrawMode::dmBlend, TCombineMode::cmMerge, 255);
}

// ---------------------------------------------------------------------------------------
// TdtpSnapBitmap

TdtpSnapBitmap::TdtpSnapBitmap() {
  // The order matters: GetPlaceholderFrame expects the frame as child 0 and GetPlaceholderLabel
  // the label as child 1. The label is added second and inset by 2 mm on each side.
  AddShape(MakePlaceholderFrame(120, 80));
  AddShape(MakePlaceholderLabel<TdtpPolygonMemo>(8, QStringLiteral("Tahoma"), TFloatRect{2, 2, 118, 78}));
  FitToChildren();
}

TdtpRectangleShape *TdtpSnapBitmap::GetPlaceholderFrame() const {
  // A child of another type gives null, which ShowPlaceholder accepts.
  return dynamic_cast<TdtpRectangleShape *>(GetShapes(0));
}

TdtpPolygonMemo *TdtpSnapBitmap::GetPlaceholderLabel() const { return dynamic_cast<TdtpPolygonMemo *>(GetShapes(1)); }

void TdtpSnapBitmap::ShowPlaceholder(bool Visible) {
  if (TdtpShape *frame = GetPlaceholderFrame()) frame->SetVisible(Visible);
  if (TdtpShape *label = GetPlaceholderLabel()) label->SetVisible(Visible);
}

void TdtpSnapBitmap::ImageChanged() {
  int width = 0, height = 0;
  {
    TResourceGuard guard(*Image());
    if (const TBitmap32 *picture = LockedPicture()) {
      width = picture->Width();
      height = picture->Height();
    }
  }
  // This comes before the size test, so a picture that is gone or undecodable brings the
  // placeholder back while the box stays as it was.
  ShowPlaceholder(width <= 0 || height <= 0);
  const double a = double(width) * height;
  const double b = double(DocWidth()) * DocHeight();
  // Written as a negated condition so that a NaN box size also returns here, before the division.
  if (!(a > 0 && b > 0 && std::isfinite(b))) return;
  // The new box has the old area and the picture's proportions, about the old centre.
  const double c = std::sqrt(a / b);
  // For a 120 x 80 box (area 9600) and a 2400 x 400 picture (area 960000), c is 10 and the new box
  // is 240 x 40, again 9600. Its left edge moves by -60 and its top by 20, which keeps the centre.
  const double w = width / c, h = height / c;
  SetBounds(float(DocLeft() + (DocWidth() - w) / 2), float(DocTop() + (DocHeight() - h) / 2), float(w), float(h));
  StoreAspect();
  InvalidateCaches();
}

bool TdtpSnapBitmap::FindShapeAt(TPoint P, TdtpShape *&Shape) {
  const bool hit = TdtpBitmapShape::FindShapeAt(P, Shape);
  // A hit on the frame or label is reported as a hit on the whole shape, so the placeholder parts
  // are not picked one by one.
  if (hit) Shape = this;
  return hit;
}

void TdtpSnapBitmap::SetBoundsAngle(float Left, float Top, float Width, float Height, float Angle) {
  // Only a box with an area scales its children; fitting the new shape around its
  // placeholder (from no size at all) must leave the placeholder as it was built.
  if (FGrouped || !(DocWidth() > 0 && DocHeight() > 0)) {
    TdtpBitmapShape::SetBoundsAngle(Left, Top, Width, Height, Angle);
    return;
  }
  {
    // The inner block lowers the flag before UpdateCurbs runs; inside the block the margins would
    // again be worked out as for a group.
    TFlagScope grouped(FGrouped, true);
    TdtpBitmapShape::SetBoundsAngle(Left, Top, Width, Height, Angle);
  }
  // The margins in force were worked out as for a group while the flag was raised.
  UpdateCurbs();
}

// ---------------------------------------------------------------------------------------
// TdtpProjectiveBitmap

TdtpProjectiveBitmap::TdtpProjectiveBitmap() {
  SetSize(40, 30);
  const float w = DocWidth(), h = DocHeight();
  // Corners are stored row by row: top left, top right, bottom left, bottom right. Walking round
  // the outline therefore takes 0, 1, 3, 2, as the drag lines in UpdateHandles do.
  FPoints = {TFloatPoint{0, 0}, TFloatPoint{w, 0}, TFloatPoint{0, h}, TFloatPoint{w, h}};
}

TFloatPoint TdtpProjectiveBitmap::GetPoints(int Index) const {
  if (Index < 0 || Index >= PointCount) return TFloatPoint{0, 0};
  return FPoints[size_t(Index)];
}

void TdtpProjectiveBitmap::SetPoints(int Index, TFloatPoint P) {
  if (Index < 0 || Index >= PointCount) return;
  FPoints[size_t(Index)] = P;
  Invalidate();
  PointsChanged();
  InvalidateCaches();
  Changed();
}

void TdtpProjectiveBitmap::SetDocSize(float Width, float Height) {
  // The old size must be read before the base class replaces it. Going from 40 x 30 to 80 x 30
  // gives sx = 2 and sy = 1, so corner (40, 30) moves to (80, 30). From a box without area no
  // factor can be formed, and the corners stay put.
  const float oldWidth = DocWidth(), oldHeight = DocHeight();
  float sx = 1, sy = 1;
  if (oldWidth * oldHeight > 0) {
    sx = Width / oldWidth;
    sy = Height / oldHeight;
  }
  TdtpBitmapShape::SetDocSize(Width, Height);
  if (sx == 1 && sy == 1) return;
  Invalidate();
  for (TFloatPoint &p : FPoints)
    p = TFloatPoint{p.X * sx, p.Y * sy};
  PointsChanged();
  Changed();
}

void TdtpProjectiveBitmap::UpdateHandles() {
  EnsureHandlePainter();
  TdtpHandlePainter &painter = *HandlePainter();
  // Handles 0 to 3 are the corners, with the same index as in FPoints; the last one is the
  // rotation handle.
  painter.SetHandleCount(PointCount + 1);
  auto set = [&painter](int Index, uint8_t Kind, TFloatPoint Position) {
    TdtpHandle &h = *painter.GetHandles(Index);
    h.Kind = Kind;
    h.Position = h.DragPosition = Position;
  };
  for (int i = 0; i < PointCount; ++i)
    set(i, hkPoint, FPoints[size_t(i)]);
  // The rotation handle sits at the middle of the right edge, moved out by 3% of the width: for
  // the initial 40 x 30 shape at (41.2, 15).
  const TFloatPoint p1 = FPoints[1], p3 = FPoints[3];
  set(PointCount, hkRotate, TFloatPoint{(p1.X + p3.X) / 2 + 0.03f * DocWidth(), (p1.Y + p3.Y) / 2});
  painter.SetDragLineCount(4);
  // Each row holds the two corner handles a line joins and the kind of that edge.
  const int lines[4][3] = {{0, 1, hkTop}, {1, 3, hkRight}, {3, 2, hkBottom}, {2, 0, hkLeft}};
  for (int i = 0; i < 4; ++i) {
    TdtpDragLine &l = *painter.GetDragLines(i);
    l.FromHandle = lines[i][0];
    l.ToHandle = lines[i][1];
    l.Kind = uint8_t(lines[i][2]);
    l.Visible = true;
  }
}

void TdtpProjectiveBitmap::ApplyHandleDrag() {
  const TdtpHandlePainter *painter = HandlePainter();
  const TdtpHandle *h =
      painter && ActiveHandle >= 0 && ActiveHandle < PointCount ? painter->GetHandles(ActiveHandle) : nullptr;
  // Only corner handles move a point; the rotation handle, a missing painter or no active handle
  // falls to the base class.
  if (!h || h->Kind != hkPoint) {
    TdtpBitmapShape::ApplyHandleDrag();
    return;
  }
  // Marks the outline for repaint while the corner is still in its old place; SetPoints does so
  // again once it has moved.
  Invalidate();
  SetPoints(ActiveHandle, h->DragPosition);
}

void TdtpProjectiveBitmap::SaveToXml(TXmlNode *Node) {
  if (!Node) return;
  // The points carry no index, so their order in the file is what ties each one to its corner on
  // loading.
  for (const TFloatPoint &p : FPoints) {
    TXmlNode *e = Node->NodeNew(kPoint);
    e->WriteFloat(QStringLiteral("X"), p.X);
    e->WriteFloat(QStringLiteral("Y"), p.Y);
  }
  TdtpBitmapShape::SaveToXml(Node);
}

void TdtpProjectiveBitmap::LoadFromXml(TXmlNode *Node) {
  TdtpBitmapShape::LoadFromXml(Node);
  // A coordinate that is no finite float would put the handles nowhere.
  auto coordinate = [](const TXmlNode &E, QStringView Name) {
    const double v = E.ReadFloat(Name, 0);
    // The bound lies just below the largest float, so the narrowing cannot overflow. Infinities,
    // NaN and larger values become 0.
    return std::isfinite(v) && std::fabs(v) <= 3.4e38 ? float(v) : 0.0f;
  };
  int point = 0;
  // Other elements are skipped without using up a corner. With fewer than four points the
  // remaining corners keep their values, and points after the fourth are ignored.
  for (int i = 0; i < Node->NodeCount() && point < PointCount; ++i) {
    const TXmlNode *e = Node->Nodes(i);
    if (e->ElementType() != xeElement || e->Name() != kPoint) continue;
    FPoints[size_t(point++)] = TFloatPoint{coordinate(*e, u"X"), coordinate(*e, u"Y")};
  }
  if (point > 0) PointsChanged();
}

// ---------------------------------------------------------------------------------------
// TdtpPlaceHolder

TdtpPlaceHolder::TdtpPlaceHolder() {
  AddShape(MakePlaceholderFrame(40, 30));
  AddShape(MakePlaceholderLabel<TdtpMemoShape>(12, QString(), TFloatRect{2, 2, 38, 28}));
  FitToChildren();
}

// ---------------------------------------------------------------------------------------

void RegisterBitmapShapeClasses() {
  ShapeRegistryAdd(TdtpBitmapShape::StaticClass());
  ShapeRegistryAdd(TdtpSnapBitmap::StaticClass());
  ShapeRegistryAdd(TdtpProjectiveBitmap::StaticClass());
  // This class is handed over as a factory, not added to the registry like the three above. The
  // explicit return type converts the new object to a pointer to the base shape.
  RegisterPlaceHolderFactory([]() -> std::unique_ptr<TdtpShape> { return std::make_unique<TdtpPlaceHolder>(); });
}
