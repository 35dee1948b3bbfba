// The texture and reflection effects.

#include "effects/textureeffect.h"

#include "effects/effectsetter.h"
#include "engine/pictures/resource.h"
#include "engine/pixels/bitmapops.h"
#include "engine/shapes/effectshape.h"
#include "engine/shapes/shapevalues.h"
#include "platform/core/numeric.h"
#include "platform/xml/nativexml.h"

#include <algorithm>
#include <cmath>
#include <vector>

ORV_DEFINE_EFFECT_CLASS(TdtpTextureEffect, TdtpReplacementEffect)
ORV_DEFINE_EFFECT_CLASS(TdtpReflectionEffect, TdtpEffect)

namespace {

const QString OffsetXName = QStringLiteral("OffsetX");
const QString OffsetYName = QStringLiteral("OffsetY");
const QString RenderDpmName = QStringLiteral("RenderDpm");
const QString TiledName = QStringLiteral("Tiled");
const QString TextureName = QStringLiteral("Texture");
const QString DeltaXName = QStringLiteral("DeltaX");
const QString DeltaYName = QStringLiteral("DeltaY");
const QString DeltaZName = QStringLiteral("DeltaZ");

// The reflection's DeltaX and DeltaZ count pixels at this resolution; Apply scales them to the
// device. At twice this value a DeltaX of 2 becomes 4 pixels.
constexpr double ReferenceDpm = 13.6333332;

// For each of Count target positions starting at Origin, the picture index of the tile
// pixel (Origin + i) mod Tile when a picture of Size pixels is stretched over a tile of Tile
// pixels with nearest-neighbour sampling (the source pixel under the tile pixel's centre).
std::vector<int> TileMap(int Count, int64_t Origin, int64_t Tile, int Size) {
  std::vector<int> map(size_t(std::max(Count, 0)));
  // The remainder of a negative number is negative in C++, so the tile is added and the remainder
  // taken again: origin -3 with tile 10 gives -3, then 7. Tile must be at least 1.
  int64_t t = ((Origin % Tile) + Tile) % Tile;
  for (int i = 0; i < Count; ++i) {
    // Doubling both sides expresses the half-pixel centre in integers. A picture of 2 pixels over
    // a tile of 4 gives 2/8, 6/8, 10/8 and 14/8, so the indices are 0, 0, 1, 1. With Tile at most
    // 2^30 the product fits in 64 bits.
    const int64_t p = (2 * t + 1) * Size / (2 * Tile);
    map[size_t(i)] = int(std::min<int64_t>(p, Size - 1));
    if (++t == Tile) t = 0;
  }
  return map;
}

} // namespace

// ---------------------------------------------------------------------------------------
// TdtpTextureEffect

TdtpTextureEffect::TdtpTextureEffect() : FTexture(std::make_unique<TdtpBitmapResource>()) {
  // The callback captures this, so a new picture refreshes the effect without the caller having to
  // do it.
  FTexture->OnBitmapChanged = [this](TdtpResource *) { Update(); };
  SetCategory(QStringLiteral("Dekor"));
  SetOrder(7);
}

// Cleared first, so the resource cannot call back into an effect that is being destroyed.
TdtpTextureEffect::~TdtpTextureEffect() { FTexture->OnBitmapChanged = nullptr; }

void TdtpTextureEffect::SetOffsetX(float Value) { SetStored(*this, FOffsetX, Value, nullptr); }

void TdtpTextureEffect::SetOffsetY(float Value) { SetStored(*this, FOffsetY, Value, nullptr); }

void TdtpTextureEffect::SetRenderDpm(float Value) { SetStored(*this, FRenderDpm, Value, nullptr); }

void TdtpTextureEffect::SetTiled(bool Value) { SetStored(*this, FTiled, Value, nullptr); }

void TdtpTextureEffect::SetShape(TdtpEffectShape *Shape) {
  TdtpReplacementEffect::SetShape(Shape);
  // A detached effect leaves its resource without an owner, so no pointer to the former document
  // remains.
  FTexture->Owner = Shape ? Shape->Document() : nullptr;
}

void TdtpTextureEffect::Apply(TBitmap32 &Bitmap, TDeviceContext &Device) {
  TBitmap32 *src = SourceBitmap(Bitmap);
  if (!src || Bitmap.Empty()) return;
  // The loop below uses the same x and y for both bitmaps, so a source of another size would be
  // read out of range.
  if (src->Width() != Bitmap.Width() || src->Height() != Bitmap.Height()) return;
  TdtpBitmapAccess access(*FTexture);
  if (!access) return;
  TBitmap32 blackTile;
  const TBitmap32 *picture = access.Bitmap();
  // A resource without pixels paints black. The substitute also keeps the size passed to TileMap
  // above zero, and it is declared outside this block because picture points to it until the end.
  if (picture->Empty()) {
    blackTile.SetSize(100, 100);
    blackTile.Clear(clBlack32);
    picture = &blackTile;
  }

  const double s = Device.Dpm;
  const TdtpEffectShape *shape = Shape();
  const double curbLeft = shape ? shape->StoredCurbLeft() : 0;
  const double curbTop = shape ? shape->StoredCurbTop() : 0;
  int64_t a, b, c, d;
  if (FTiled) {
    // A resolution that is not positive gives no tile to lay: nothing is painted.
    if (!(FRenderDpm > 0) || !std::isfinite(FRenderDpm)) return;
    // The picture's size in document units, times the device's pixels per unit. 300 pixels at the
    // default 5.9055118 per unit cover 50.8 units, which is 508 pixels on a device with 10 per
    // unit.
    a = Round64(picture->Width() * s / FRenderDpm);
    b = Round64(picture->Height() * s / FRenderDpm);
    // Negative because TileMap wants the tile position of bitmap pixel 0, which lies before the
    // shape's edge. With s 10, a left margin of 3 and an offset of 2, c is -50, so a tile begins
    // at column 50 and the columns before it are filled by wrapping.
    c = -Round64(s * (curbLeft + FOffsetX));
    d = -Round64(s * (curbTop + FOffsetY));
  } else {
    // Untiled, one tile is as large as the shape's box and starts at its corner; the offsets and
    // FRenderDpm are ignored. Pixels in the margins wrap round to the opposite side of the
    // picture. Without a shape the whole bitmap serves as the box.
    const double w = shape ? shape->DocWidth() : Bitmap.Width() / s;
    const double h = shape ? shape->DocHeight() : Bitmap.Height() / s;
    a = Round64(s * w);
    b = Round64(s * h);
    c = -Round64(s * curbLeft);
    d = -Round64(s * curbTop);
  }
  // Tiles narrower than a pixel are laid one pixel wide; the upper bound keeps the index
  // arithmetic in range (a tile that large shows a single stretched picture anyway).
  constexpr int64_t MaxTile = int64_t(1) << 30;
  a = std::clamp<int64_t>(a, 1, MaxTile);
  b = std::clamp<int64_t>(b, 1, MaxTile);
  // Tile pixel ((d + y) mod b, (c + x) mod a) of the picture stretched over an a x b tile.
  const std::vector<int> cols = TileMap(Bitmap.Width(), c, a, picture->Width());
  const std::vector<int> rows = TileMap(Bitmap.Height(), d, b, picture->Height());

  for (int y = 0; y < Bitmap.Height(); ++y) {
    const TColor32 *sp = src->ScanLine(y);
    const TColor32 *tp = picture->ScanLine(rows[size_t(y)]);
    TColor32 *dp = Bitmap.ScanLine(y);
    for (int x = 0; x < Bitmap.Width(); ++x) {
      uint8_t cov, mask;
      // The source pixel sets how strongly the texture shows at this place. It is read before the
      // same position is written, so the loop also works when src is Bitmap itself.
      PixelCoverage(Replace(), sp[x], cov, mask);
      if (cov == 0 || mask == 0) continue;
      dp[x] = PaintCovered(dp[x], tp[cols[size_t(x)]], cov, mask);
    }
  }
  Bitmap.Changed();
}

void TdtpTextureEffect::LoadFromXml(TXmlNode *Node) {
  TdtpReplacementEffect::LoadFromXml(Node);
  if (!Node) return;
  // The fields are set directly, not through the setters. Missing values read as 0 or false and
  // replace the constructor's defaults, so a tiled element without "RenderDpm" makes Apply paint
  // nothing. Without a "Texture" element the current picture stays.
  FOffsetX = float(Node->ReadFloat(OffsetXName, 0));
  FOffsetY = float(Node->ReadFloat(OffsetYName, 0));
  FRenderDpm = float(Node->ReadFloat(RenderDpmName, 0));
  FTiled = Node->ReadBool(TiledName, false);
  if (TXmlNode *t = Node->NodeByName(TextureName)) FTexture->LoadFromXml(t);
}

void TdtpTextureEffect::SaveToXml(TXmlNode *Node) {
  TdtpReplacementEffect::SaveToXml(Node);
  if (!Node) return;
  Node->WriteFloat(OffsetXName, FOffsetX);
  Node->WriteFloat(OffsetYName, FOffsetY);
  Node->WriteFloat(RenderDpmName, FRenderDpm);
  Node->WriteBool(TiledName, FTiled);
  // An existing child is reused, so saving twice into one node does not add a second texture.
  FTexture->SaveToXml(*Node->NodeFindOrCreate(TextureName));
}

// ---------------------------------------------------------------------------------------
// TdtpReflectionEffect

TdtpReflectionEffect::TdtpReflectionEffect() {
  SetCategory(QStringLiteral("Dekor"));
  SetOrder(8);
}

void TdtpReflectionEffect::SetDeltaX(int32_t Value) {
  SetRecorded(*this, DeltaXName, FDeltaX, Value, nullptr, TRepaint::Before);
}

void TdtpReflectionEffect::SetDeltaY(float Value) {
  // The distance feeds AdjustMargins, so changing it changes the area the shape covers.
  // TRepaint::Before invalidates that area while the old value still holds.
  SetRecorded(*this, DeltaYName, FDeltaY, Value, nullptr, TRepaint::Before);
}

void TdtpReflectionEffect::SetDeltaZ(int32_t Value) {
  SetRecorded(*this, DeltaZName, FDeltaZ, Value, nullptr, TRepaint::Before);
}

void TdtpReflectionEffect::SetPropertyByName(const QString &Name, const QString &Value) {
  // Values go through the setters, so a change made by name is recorded like any other.
  if (Name == DeltaXName)
    SetDeltaX(TextToInt(Value));
  else if (Name == DeltaZName)
    SetDeltaZ(TextToInt(Value));
  else if (Name == DeltaYName)
    SetDeltaY(float(TextToFloat(Value)));
  else
    TdtpEffect::SetPropertyByName(Name, Value);
}

void TdtpReflectionEffect::AdjustMargins(float &Left, float &Top, float &Right, float &Bottom) const {
  (void)Left, (void)Top, (void)Right;
  // The mirror image needs room for the whole shape plus the gap: a height of 40 and a DeltaY of 2
  // add 42. Without a shape just the gap is added.
  Bottom += FDeltaY + (Shape() ? Shape()->DocHeight() : 0.0f);
}

void TdtpReflectionEffect::Apply(TBitmap32 &Bitmap, TDeviceContext &Device) {
  if (Bitmap.Empty()) return;
  const double k = Device.Dpm / ReferenceDpm;
  // The mirroring works on a copy, so the shape's own pixels are still intact when the two are
  // combined. FDeltaY is not read here; it takes effect through the margin that AdjustMargins
  // reserves.
  TBitmap32 copy(Bitmap);
  MirrorFade(copy, Round(FDeltaX * k), Round(FDeltaZ * k));
  BlendBitmapOver(Bitmap, copy, 255);
  Bitmap.Changed();
}

void TdtpReflectionEffect::LoadFromXml(TXmlNode *Node) {
  TdtpEffect::LoadFromXml(Node);
  if (!Node) return;
  FDeltaX = Node->ReadInteger(DeltaXName, 0);
  FDeltaZ = Node->ReadInteger(DeltaZName, 0);
  FDeltaY = float(Node->ReadFloat(DeltaYName, 0));
}

void TdtpReflectionEffect::SaveToXml(TXmlNode *Node) {
  TdtpEffect::SaveToXml(Node);
  if (!Node) return;
  Node->WriteInteger(DeltaXName, FDeltaX);
  Node->WriteInteger(DeltaZName, FDeltaZ);
  Node->WriteFloat(DeltaYName, FDeltaY);
}

void RegisterTextureEffects() {
  // Category and order repeat what the constructors set, so a change must be made in both places.
  RegisterEffectClass(TdtpTextureEffect::StaticClass(), true, QStringLiteral("Dekor"), 7);
  RegisterEffectClass(TdtpReflectionEffect::StaticClass(), true, QStringLiteral("Dekor"), 8);
}
