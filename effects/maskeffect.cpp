// Masks, their registry and the mask effect.

#include "effects/maskeffect.h"

#include "engine/pixels/bitmapops.h"
#include "engine/pixels/gr32helpers.h"
#include "engine/shapes/effectshape.h"
#include "engine/shapes/polygonpoints.h"
#include "engine/shapes/shapevalues.h"
#include "platform/core/numeric.h"
#include "platform/gfx/resample.h"
#include "platform/xml/xmlnode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {

// Reworks the alpha of a shape's rendered bitmap through an ordered list of masks. Apply lifts the
// alpha into a byte map, ApplyMasks lets each enabled mask render coverage into a scratch map and
// merges that into the running map, and the result goes back into the bitmap. A mask therefore
// sees the alpha left by the masks before it. Setters report through Changed to the owning effect,
// which a mask knows only after SetOwner. Saved masks are recreated by class name, so
// RegisterMaskEffects has to run before any are loaded.
const QString MaskElement = QStringLiteral("Mask");
const QString ImageElement = QStringLiteral("Image");
const QString GlyphFontStyleElement = QStringLiteral("GlyphFontStyle");
constexpr int AlphaChannel = 3;

std::vector<TMaskClassHolder> &Registry() {
  // A function-local static is built on first use, so classes can be registered during static
  // initialisation whatever the order of the source files.
  static std::vector<TMaskClassHolder> Entries;
  return Entries;
}

// The eleven points p0..p10 of the unit quarter circle at equal angle steps. A size whose
// arc length lies in (45, 50] gives exactly ten segments.
std::vector<TFloatPoint> QuarterArc10() {
  std::vector<TFloatPoint> p;
  // As a radius, 96/pi gives a quarter arc of 96/pi * pi/2 = 48, well inside (45, 50].
  // BuildPolygon indexes p[0] to p[10] without a check, so the count must stay at eleven points.
  QuarterArcPoints(p, 96.0 / std::numbers::pi);
  return p;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Combining

uint8_t CombineMaskBytes(uint8_t A, uint8_t B, uint8_t Operation) {
  // Widened to int so that sums and products don't wrap: 200 + 100 must reach min as 300 to
  // saturate at 255, where a byte would hold 44.
  const int a = A, b = B;
  switch (Operation) {
  case moMultiply:
    if (a == 0) return 0;
    if (b == 0 || a == 255) return B;
    if (b == 255) return A;
    // The division truncates: 128 with 128 gives 16384 / 255 = 64. The early returns above yield
    // what this formula would give and only save the division.
    return uint8_t(b * a / 255);
  case moAdd:
    return uint8_t(std::min(255, a + b));
  case moSubtract:
    return uint8_t(std::max(0, a - b));
  case moReplace:
    return B;
  case moMaximum:
    return std::max(A, B);
  case moMinimum:
    return std::min(A, B);
  case moDifference:
    return uint8_t(std::abs(a - b));
  case moScreen:
    if (a == 255) return 255;
    if (b == 255 || a == 0) return B;
    if (b == 0) return A;
    // Multiply on the inverted values: 128 with 128 gives 255 - 127 * 127 / 255 = 255 - 63 = 192.
    return uint8_t(255 - (255 - b) * (255 - a) / 255);
  default:
    return A;
  }
}

void CombineByteMaps(const TByteMap *First, const TByteMap *Second, TByteMap *Result, uint8_t Operation) {
  if (!First || !Second || !Result) throw EMaskError(QStringLiteral("Maps must be assigned"));
  if (First->Width() != Second->Width() || First->Height() != Second->Height())
    throw EMaskError(QStringLiteral("Maps must be equal size"));
  // When Result is First it already has the right size and must keep its content, which is still
  // to be read. Working in place is fine because each pixel depends only on the same pixel of both
  // inputs.
  if (Result != First && (Result->Width() != First->Width() || Result->Height() != First->Height()))
    Result->SetSize(First->Width(), First->Height());
  if (First->Empty()) return;
  // A table per operation: one lookup per byte instead of the branches of the rule.
  std::vector<uint8_t> table(65536);
  // A selects the row and B the column, so a = 128, b = 64 sits at 32832. The order matters
  // because subtract and replace are not symmetric.
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b)
      table[size_t(a) * 256 + size_t(b)] = CombineMaskBytes(uint8_t(a), uint8_t(b), Operation);
  const size_t n = size_t(First->Width()) * size_t(First->Height());
  const uint8_t *a = First->Bits();
  const uint8_t *b = Second->Bits();
  uint8_t *r = Result->Bits();
  for (size_t i = 0; i < n; ++i)
    r[i] = table[size_t(a[i]) * 256 + b[i]];
}

// ---------------------------------------------------------------------------------------
// TdtpMask

const TMaskClassInfo &TdtpMask::StaticClass() {
  // One instance per class, made on the first call. Its address is the identity of the class,
  // which RegisterMaskClass compares to spot repeats.
  static const TMaskClassInfo Info{"TdtpMask",
                                   []() -> std::unique_ptr<TdtpMask> { return std::make_unique<TdtpMask>(); }};
  return Info;
}
const TMaskClassInfo &TdtpMask::GetClass() const { return StaticClass(); }

void TdtpMask::Render(TByteMap &Target, const TByteMap &Alpha, const TRect &Rect) {
  (void)Alpha, (void)Rect;
  // The base draws no coverage of its own. Starting from the cleared map of ApplyMasks, a plain
  // TdtpMask yields 0 everywhere, or 255 everywhere when flipped.
  if (Target.Empty() || !FFlipAlphaChannel) return;
  uint8_t *p = Target.Bits();
  const size_t n = size_t(Target.Width()) * size_t(Target.Height());
  for (size_t i = 0; i < n; ++i)
    p[i] = uint8_t(255 - p[i]);
}

void TdtpMask::Changed() {
  // A mask without an owner has nothing to refresh, so constructors and AddMaskByClass can use the
  // setters before the mask joins an effect.
  if (FOwner) FOwner->Update();
}

void TdtpMask::LoadFromXml(TXmlNode &Node) {
  // Fields are written directly, so no Changed is sent from here. The fallbacks differ from a new
  // mask's state: a missing "Enabled" disables the mask, and a missing "Operation" means multiply
  // even for the feather mask, whose constructor chose replace.
  FEnabled = Node.ReadBool(u"Enabled", false);
  FFlipAlphaChannel = Node.ReadBool(u"FlipAlphaChannel", false);
  FOperation = uint8_t(Node.ReadInteger(u"Operation", 0));
}

void TdtpMask::SaveToXml(TXmlNode &Node) {
  // ClassName goes through the virtual GetClass, so this base step stores the derived class's
  // name, which TdtpMaskEffect::LoadFromXml needs to create the right mask.
  Node.WriteString(QStringLiteral("ClassName"), ClassName());
  Node.WriteBool(QStringLiteral("Enabled"), FEnabled);
  Node.WriteBool(QStringLiteral("FlipAlphaChannel"), FFlipAlphaChannel);
  Node.WriteInteger(QStringLiteral("Operation"), FOperation);
}

void TdtpMask::SetEnabled(bool Value) {
  // An unchanged value returns early to spare a re-render; the other setters follow the same
  // pattern.
  if (Value == FEnabled) return;
  FEnabled = Value;
  Changed();
}

void TdtpMask::SetFlipAlphaChannel(bool Value) {
  if (Value == FFlipAlphaChannel) return;
  FFlipAlphaChannel = Value;
  Changed();
}

void TdtpMask::SetOperation(uint8_t Value) {
  if (Value == FOperation) return;
  FOperation = Value;
  Changed();
}

TdtpShapeDocument *TdtpMask::Document() const {
  return FOwner && FOwner->Shape() ? FOwner->Shape()->Document() : nullptr;
}

float TdtpMask::ShapeWidth() const { return FOwner && FOwner->Shape() ? FOwner->Shape()->DocWidth() : 0; }
float TdtpMask::ShapeHeight() const { return FOwner && FOwner->Shape() ? FOwner->Shape()->DocHeight() : 0; }

// ---------------------------------------------------------------------------------------
// TdtpFeatherMask

ORV_DEFINE_MASK_CLASS(TdtpFeatherMask)

TdtpFeatherMask::TdtpFeatherMask() { SetOperation(moReplace); }

// Blurs a copy of the current alpha and steepens the result. An empty Alpha skips all of that and
// leaves Target to the base step.
void TdtpFeatherMask::Render(TByteMap &Target, const TByteMap &Alpha, const TRect &Rect) {
  if (!Alpha.Empty()) {
    TBitmap32 scratch;
    WriteByteMapToChannel(Alpha, scratch, AlphaChannel);
    AlphaToIntensity(scratch, 1);
    // The blur scales with the longer side in pixels, so the softness keeps its proportion at any
    // render size: 0.01 on a 400 x 200 rectangle gives 4.
    BoxBlur(scratch, FFeather * float(std::max(Rect.Width(), Rect.Height())));
    ColorizeIntensity(scratch, TColor32(0));
    ReadChannelToByteMap(Target, scratch, AlphaChannel);
    // Below half coverage vanishes, the upper half stretches to the full range.
    std::array<uint8_t, 256> t{};
    // Works out as max(0, 2v - 255): 127 becomes 0, 128 becomes 1, 191 becomes 127 and 255 stays
    // 255. A straight edge blurs to about half coverage at its old position, so it now fades out
    // there and the softness lies inside.
    for (int v = 0; v < 256; ++v)
      t[size_t(v)] = uint8_t(std::clamp(Round((v / 255.0 - 0.5) * 2 * 255), 0, 255));
    uint8_t *p = Target.Bits();
    const size_t n = size_t(Target.Width()) * size_t(Target.Height());
    for (size_t i = 0; i < n; ++i)
      p[i] = t[p[i]];
  }
  TdtpMask::Render(Target, Alpha, Rect);
}

void TdtpFeatherMask::AdjustMargins(float &Left, float &Top, float &Right, float &Bottom) const {
  // In millimetres, unlike the pixel sizes in Render: a 100 x 50 mm shape with Feather 0.01 gains
  // 1.5 mm per side. The value is added, so the margins of several masks accumulate.
  const float m = std::max(ShapeWidth(), ShapeHeight()) * FFeather * 1.5f;
  Left += m;
  Top += m;
  Right += m;
  Bottom += m;
}

void TdtpFeatherMask::LoadFromXml(TXmlNode &Node) {
  TdtpMask::LoadFromXml(Node);
  FFeather = float(Node.ReadFloat(u"Feather", 0));
}

void TdtpFeatherMask::SaveToXml(TXmlNode &Node) {
  TdtpMask::SaveToXml(Node);
  Node.WriteFloat(QStringLiteral("Feather"), FFeather);
}

void TdtpFeatherMask::SetFeather(float Value) {
  if (Value == FFeather) return;
  // Runs before the new value is stored, because AdjustMargins depends on FFeather and the old
  // extent is lost after the assignment.
  if (Owner()) Owner()->Invalidate();
  FFeather = Value;
  Changed();
}

// ---------------------------------------------------------------------------------------
// TdtpPositionMask

ORV_DEFINE_MASK_CLASS(TdtpPositionMask)

void TdtpPositionMask::LoadFromXml(TXmlNode &Node) {
  TdtpMask::LoadFromXml(Node);
  // The fallbacks place the mask over the whole shape rectangle, unturned.
  FHeight = float(Node.ReadFloat(u"Height", 1));
  FLeft = float(Node.ReadFloat(u"Left", 0));
  FTop = float(Node.ReadFloat(u"Top", 0));
  FWidth = float(Node.ReadFloat(u"Width", 1));
  FRotation = uint8_t(Node.ReadInteger(u"Rotation", 0));
}

void TdtpPositionMask::SaveToXml(TXmlNode &Node) {
  TdtpMask::SaveToXml(Node);
  Node.WriteFloat(QStringLiteral("Height"), FHeight);
  Node.WriteFloat(QStringLiteral("Left"), FLeft);
  Node.WriteFloat(QStringLiteral("Top"), FTop);
  Node.WriteFloat(QStringLiteral("Width"), FWidth);
  Node.WriteInteger(QStringLiteral("Rotation"), FRotation);
}

void TdtpPositionMask::SetPosition(float Left, float Top, float Width, float Height) {
  // All four values are compared and stored together, so a move with a resize causes one Changed
  // instead of four. Nothing is clamped; fractions outside 0..1 are accepted.
  if (Left == FLeft && Top == FTop && Width == FWidth && Height == FHeight) return;
  FLeft = Left;
  FTop = Top;
  FWidth = Width;
  FHeight = Height;
  Changed();
}

void TdtpPositionMask::SetRotation(uint8_t Value) {
  if (Value == FRotation) return;
  FRotation = Value;
  Changed();
}

// ---------------------------------------------------------------------------------------
// TdtpBitmapMask

ORV_DEFINE_MASK_CLASS(TdtpBitmapMask)

TdtpBitmapMask::TdtpBitmapMask() : FImage(std::make_unique<TdtpBitmapResource>()) {
  // Replacing or editing the picture takes the same path as a setter. The handler holds a bare
  // this, which is why the destructor detaches it.
  FImage->OnBitmapChanged = [this](TdtpResource *) { Changed(); };
}

// Detached before FImage is destroyed, so a late notification cannot reach a mask that is already
// being torn down.
TdtpBitmapMask::~TdtpBitmapMask() { FImage->OnBitmapChanged = nullptr; }

void TdtpBitmapMask::SetOwner(TdtpMaskEffect *Value) {
  // The owner has to be stored first, since BindImage finds the document through it.
  TdtpPositionMask::SetOwner(Value);
  BindImage();
}

// The picture reads and writes its archive streams through the shape's document, which the
// owning shape may gain after the mask was made.
void TdtpBitmapMask::BindImage() const { FImage->Owner = Document(); }

void TdtpBitmapMask::Render(TByteMap &Target, const TByteMap &Alpha, const TRect &Rect) {
  BindImage();
  TBitmap32 picture;
  {
    // The block ends the access as soon as the picture is copied. The turns below then work on the
    // local copy and leave the mask's own picture as it is.
    TdtpBitmapAccess access(*FImage);
    if (access) picture = *access.Bitmap();
  }
  // Without a picture Target stays as the caller passed it, and only the flip of the base step
  // applies.
  if (!picture.Empty() && !Target.Empty()) {
    switch (Rotation()) {
    case 1:
      RotateLeft90(picture);
      break;
    case 2:
      Rotate180(picture);
      break;
    case 3:
      RotateRight90(picture);
      break;
    default:
      break;
    }
    TBitmap32 scratch(Target.Width(), Target.Height());
    // Sets the coverage around the picture. White means 255, so with multiply the shape is kept
    // outside the picture; black means 0 and removes it there.
    scratch.Clear(FOutsideIsTransparent ? clWhite32 : clBlack32);
    const float dx = float(Rect.Right - Rect.Left), dy = float(Rect.Bottom - Rect.Top);
    // Width and Height are edge positions here, not extents. With Rect.Left = 10, dx = 200, Left =
    // 0.25 and Width = 0.75 the picture spans x = 60 to 160.
    const TRect dst{Round(dx * Left() + Rect.Left), Round(dy * Top() + Rect.Top), Round(dx * Width() + Rect.Left),
                    Round(dy * Height() + Rect.Top)};
    StretchTransfer(scratch, dst, dst, picture, picture.BoundsRect(), TResamplerKind::rkNearest, TDrawMode::dmOpaque,
                    TCombineMode::cmBlend, 255);
    // Coverage is the plain mean of the three colour channels, so pure red counts as 85. Reading
    // the scratch bitmap rather than the picture also brings in the surround colour.
    for (int y = 0; y < scratch.Height(); ++y) {
      const TColor32 *s = scratch.ScanLine(y);
      uint8_t *t = Target.ScanLine(y);
      for (int x = 0; x < scratch.Width(); ++x)
        t[x] = uint8_t((s[x].R() + s[x].G() + s[x].B()) / 3);
    }
  }
  TdtpPositionMask::Render(Target, Alpha, Rect);
}

void TdtpBitmapMask::ListStorageNames(QStringList &Names) const {
  BindImage();
  FImage->ListArchiveNames(Names);
}

void TdtpBitmapMask::LoadFromXml(TXmlNode &Node) {
  TdtpPositionMask::LoadFromXml(Node);
  FOutsideIsTransparent = Node.ReadBool(u"OutsideIsTransparent", false);
  // Bound before the picture loads, because it reads its streams through the document. That works
  // during an effect's load since the mask is given its owner first.
  BindImage();
  // Without an "Image" element the mask keeps the picture it already has.
  if (TXmlNode *image = Node.NodeByName(ImageElement); image && image->ElementType() == xeElement)
    FImage->LoadFromXml(image);
}

void TdtpBitmapMask::SaveToXml(TXmlNode &Node) {
  TdtpPositionMask::SaveToXml(Node);
  Node.WriteBool(QStringLiteral("OutsideIsTransparent"), FOutsideIsTransparent);
  BindImage();
  FImage->SaveToXml(*Node.NodeNew(ImageElement));
}

void TdtpBitmapMask::SetOutsideIsTransparent(bool Value) {
  if (Value == FOutsideIsTransparent) return;
  FOutsideIsTransparent = Value;
  Changed();
}

// ---------------------------------------------------------------------------------------
// TdtpPolygonMask

ORV_DEFINE_MASK_CLASS(TdtpPolygonMask)

TdtpPolygonMask::TdtpPolygonMask() = default;

// Contour edits neither send Changed nor touch FRebuild. Set Style to 0 before building an outline
// by hand: with another style, the next pending rebuild in Render discards the points.
void TdtpPolygonMask::ClearPolygon() { FContours.clear(); }

void TdtpPolygonMask::NewContour() { FContours.emplace_back(); }

void TdtpPolygonMask::AddPoint(float X, float Y) {
  if (FContours.empty()) NewContour();
  FContours.back().push_back(TFloatPoint{X, Y});
}

void TdtpPolygonMask::BuildPolygon() {
  if (FStyle == 0) return;
  ClearPolygon();
  // Styles other than 0 and 3 end up with an empty outline.
  if (FStyle != 3) return;
  switch (FShape) {
  case 0: { // ellipse
    // The mapping 0.5 + 0.5 * p takes the circle from -1..1 into the unit square. It relies on p0
    // at (1, 0) and p10 at (0, 1). Each quarter leaves out its last point because the next one
    // starts there, which gives 4 * 10 = 40 points without repeats.
    const std::vector<TFloatPoint> p = QuarterArc10();
    NewContour();
    auto at = [&](int i, float Sx, float Sy) {
      AddPoint(0.5f + Sx * 0.5f * p[size_t(i)].X, 0.5f + Sy * 0.5f * p[size_t(i)].Y);
    };
    for (int i = 0; i <= 9; ++i)
      at(i, 1, 1);
    for (int i = 10; i >= 1; --i)
      at(i, -1, 1);
    for (int i = 0; i <= 9; ++i)
      at(i, -1, -1);
    for (int i = 10; i >= 1; --i)
      at(i, 1, -1);
    break;
  }
  case 1: { // rounded rectangle, corner radius 0.2
    // Each corner uses all eleven points, and the jump from one corner to the next draws the
    // straight side. The first runs from (0, 0.2) to (0.2, 0) and the second starts at (0.8, 0).
    // The radius is a fraction of each side, so corners turn elliptical on a rectangle that isn't
    // square.
    const std::vector<TFloatPoint> p = QuarterArc10();
    NewContour();
    auto qx = [&](int i) { return (1 - p[size_t(i)].X) * 0.2f; };
    auto qy = [&](int i) { return (1 - p[size_t(i)].Y) * 0.2f; };
    for (int i = 0; i <= 10; ++i)
      AddPoint(qx(i), qy(i));
    for (int i = 10; i >= 0; --i)
      AddPoint(1 - qx(i), qy(i));
    for (int i = 0; i <= 10; ++i)
      AddPoint(1 - qx(i), 1 - qy(i));
    for (int i = 10; i >= 0; --i)
      AddPoint(qx(i), 1 - qy(i));
    break;
  }
  case 2: { // five-pointed star
    NewContour();
    const double pi = std::numbers::pi;
    for (int k = 0; k < 5; ++k) {
      // Tips lie 72 degrees apart, starting at -90 degrees, which is up because y grows downwards.
      // The inner points sit halfway between them at radius 0.39.
      const double a = k * 2 * pi / 5 - pi / 2;
      AddPoint(float(std::cos(a)), float(std::sin(a)));
      AddPoint(float(0.39 * std::cos(a + pi / 5)), float(0.39 * std::sin(a + pi / 5)));
    }
    TArrayOfFloatPoint &c = FContours.back();
    // The raw star is not centred in its bounds: x spans about -0.951..0.951 and y -1..0.809.
    // Rescaling by the bounds makes it fill the unit square like the other presets, with the top
    // tip at (0.5, 0).
    float minX = c[0].X, maxX = c[0].X, minY = c[0].Y, maxY = c[0].Y;
    for (const TFloatPoint &q : c) {
      minX = std::min(minX, q.X), maxX = std::max(maxX, q.X);
      minY = std::min(minY, q.Y), maxY = std::max(maxY, q.Y);
    }
    const float w = maxX - minX == 0 ? 1 : maxX - minX, h = maxY - minY == 0 ? 1 : maxY - minY;
    for (TFloatPoint &q : c)
      q = TFloatPoint{(q.X - minX) / w, (q.Y - minY) / h};
    break;
  }
  default:
    break;
  }
}

void TdtpPolygonMask::Render(TByteMap &Target, const TByteMap &Alpha, const TRect &Rect) {
  // The outline is rebuilt lazily, so several changes of Shape and Style cost one rebuild.
  if (FRebuild) {
    BuildPolygon();
    FRebuild = false;
  }
  if (!Target.Empty()) {
    Target.Clear(0);
    const double dx = double(Rect.Right - Rect.Left), dy = double(Rect.Bottom - Rect.Top);
    // Maps the unit square to pixels, with Width and Height as extents: for Rect.Left = 10, dx =
    // 200, Left = 0.25 and Width = 0.5 the outline spans x = 60 to 160.
    const TFloatMatrix m =
        MakeMatrix(dx * Width(), 0, 0, dy * Height(), dx * Left() + Rect.Left, dy * Top() + Rect.Top);
    const std::unique_ptr<TPolygon32Ex> polygon = PolylinesToPolygon32(FContours, m, true);
    FillPolyPolygon(Target, polygon->Points, TPolyFillMode::pfEvenOdd);
  }
  TdtpPositionMask::Render(Target, Alpha, Rect);
}

void TdtpPolygonMask::LoadFromXml(TXmlNode &Node) {
  TdtpPositionMask::LoadFromXml(Node);
  GlyphFontName = Node.ReadString(u"GlyphFontName");
  FShape = uint8_t(Node.ReadInteger(u"Shape", 0));
  FStyle = uint8_t(Node.ReadInteger(u"Style", 0));
  // Reset first because SaveToXml leaves the element out when no style bit is set; otherwise old
  // bits would survive a reload.
  GlyphFontStyle = 0;
  if (TXmlNode *s = Node.NodeByName(GlyphFontStyleElement); s && s->ElementType() == xeElement) {
    if (s->ReadBool(u"Bold", false)) GlyphFontStyle |= fsBold;
    if (s->ReadBool(u"Italic", false)) GlyphFontStyle |= fsItalic;
    if (s->ReadBool(u"Underline", false)) GlyphFontStyle |= fsUnderline;
    if (s->ReadBool(u"Strikeout", false)) GlyphFontStyle |= fsStrikeOut;
  }
  GlyphText = Node.ReadString(u"GlyphText");
  // FShape and FStyle were assigned without their setters, so the rebuild has to be requested
  // here.
  FRebuild = true;
}

void TdtpPolygonMask::SaveToXml(TXmlNode &Node) {
  TdtpPositionMask::SaveToXml(Node);
  Node.WriteString(QStringLiteral("GlyphFontName"), GlyphFontName);
  Node.WriteInteger(QStringLiteral("Shape"), FShape);
  Node.WriteInteger(QStringLiteral("Style"), FStyle);
  if (GlyphFontStyle != 0) {
    TXmlNode *s = Node.NodeNew(GlyphFontStyleElement);
    s->WriteBool(QStringLiteral("Bold"), (GlyphFontStyle & fsBold) != 0);
    s->WriteBool(QStringLiteral("Italic"), (GlyphFontStyle & fsItalic) != 0);
    s->WriteBool(QStringLiteral("Underline"), (GlyphFontStyle & fsUnderline) != 0);
    s->WriteBool(QStringLiteral("Strikeout"), (GlyphFontStyle & fsStrikeOut) != 0);
  }
  Node.WriteString(QStringLiteral("GlyphText"), GlyphText);
}

void TdtpPolygonMask::SetShape(uint8_t Value) {
  if (Value == FShape) return;
  FShape = Value;
  // Set before Changed, so that a render triggered by it already builds the new outline.
  FRebuild = true;
  Changed();
}

void TdtpPolygonMask::SetStyle(uint8_t Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  FRebuild = true;
  Changed();
}

// ---------------------------------------------------------------------------------------
// TdtpMaskEffect

ORV_DEFINE_EFFECT_CLASS(TdtpMaskEffect, TdtpMaskEffectBase)

TdtpMaskEffect::TdtpMaskEffect() { SetCategory(QStringLiteral("Dekor")); }

TdtpMaskEffect::~TdtpMaskEffect() = default;

void TdtpMaskEffect::Apply(TBitmap32 &Bitmap, TDeviceContext &Device) {
  (void)Device;
  TdtpEffectShape *shape = Shape();
  if (!shape) return;
  // Two opposite corners of the shape, taken from document units to bitmap pixels, give the
  // rectangle that masks place themselves in.
  const TFloatPoint p0 = shape->TransformPoint(TFloatPoint{0, 0});
  const TFloatPoint p1 = shape->TransformPoint(TFloatPoint{shape->DocWidth(), shape->DocHeight()});
  const TRect rect{Round(p0.X), Round(p0.Y), Round(p1.X), Round(p1.Y)};
  TByteMap map;
  ReadChannelToByteMap(map, Bitmap, AlphaChannel);
  ApplyMasks(map, rect);
  WriteByteMapToChannel(map, Bitmap, AlphaChannel);
}

// The order of the list matters. Alpha 200 multiplied by coverage 128 is 100, and adding 50 gives
// 150; adding first gives 250, which then multiplies down to 125.
void TdtpMaskEffect::ApplyMasks(TByteMap &Map, const TRect &Rect) {
  if (FMasks.empty()) return;
  TByteMap scratch(Map.Width(), Map.Height());
  for (const auto &mask : FMasks) {
    if (!mask->Enabled()) continue;
    // The scratch map is shared by all masks, and some leave it untouched, such as a bitmap mask
    // without a picture. Without the clear they would pass on the coverage of the mask before.
    scratch.Clear(0);
    mask->Render(scratch, Map, Rect);
    CombineByteMaps(&Map, &scratch, &Map, mask->Operation());
  }
}

void TdtpMaskEffect::AdjustMargins(float &Left, float &Top, float &Right, float &Bottom) const {
  TdtpMaskEffectBase::AdjustMargins(Left, Top, Right, Bottom);
  // Disabled masks are included, so switching a mask on or off leaves the margins as they are.
  for (const auto &mask : FMasks)
    mask->AdjustMargins(Left, Top, Right, Bottom);
}

void TdtpMaskEffect::ListStorageNames(QStringList &Names) const {
  TdtpMaskEffectBase::ListStorageNames(Names);
  // Disabled masks count too, as SaveToXml also writes them.
  for (const auto &mask : FMasks)
    mask->ListStorageNames(Names);
}

void TdtpMaskEffect::LoadFromXml(TXmlNode *Node) {
  TdtpMaskEffectBase::LoadFromXml(Node);
  if (!Node) return;
  // Loading replaces the list instead of adding to it. A null node returns earlier and keeps the
  // present masks.
  ClearMasks();
  for (int i = 0; i < Node->NodeCount(); ++i) {
    TXmlNode *n = Node->Nodes(i);
    if (n->ElementType() != xeElement || n->Name() != MaskElement) continue;
    // A missing or unregistered class name produces a plain TdtpMask, so the entry keeps its place
    // in the list.
    std::unique_ptr<TdtpMask> made = FindMaskClass(n->ReadString(u"ClassName")).Create();
    TdtpMask *mask = made.get();
    // Added before it is loaded, so the mask can reach the shape's document while reading its
    // picture. Ownership moves into the list, hence the raw pointer taken above.
    AddMask(std::move(made));
    mask->LoadFromXml(*n);
  }
}

void TdtpMaskEffect::SaveToXml(TXmlNode *Node) {
  TdtpMaskEffectBase::SaveToXml(Node);
  if (!Node) return;
  for (size_t i = 0; i < FMasks.size(); ++i) {
    TXmlNode *n = Node->NodeNew(MaskElement);
    // Written for the record only: LoadFromXml takes the order from the nodes and does not read
    // this number.
    n->WriteAttributeInteger(QStringLiteral("Index"), int32_t(i) + 1);
    FMasks[i]->SaveToXml(*n);
  }
}

TdtpMask *TdtpMaskEffect::GetMasks(int Index) const {
  return Index >= 0 && Index < MaskCount() ? FMasks[size_t(Index)].get() : nullptr;
}

int TdtpMaskEffect::AddMask(std::unique_ptr<TdtpMask> Mask) {
  if (!Mask) return -1;
  InsertMask(MaskCount(), std::move(Mask));
  return MaskCount() - 1;
}

void TdtpMaskEffect::InsertMask(int Index, std::unique_ptr<TdtpMask> Mask) {
  if (!Mask) return;
  // Comes before the insertion because the new mask may widen the margins, and the old extent is
  // known only until then.
  Invalidate();
  TdtpMask *m = Mask.get();
  // The clamp turns -5 into 0 and 99 into the end of the list. Mask is empty after the move, so
  // the owner is set through m.
  FMasks.insert(FMasks.begin() + std::clamp(Index, 0, MaskCount()), std::move(Mask));
  m->SetOwner(this);
  Changed();
  Update();
}

int TdtpMaskEffect::AddMaskByClass(TMaskClass MaskClass, bool Enabled) {
  if (!MaskClass) return -1;
  std::unique_ptr<TdtpMask> mask = MaskClass->Create();
  // Set while the mask has no owner, so it sends no update of its own; AddMask then refreshes once
  // the mask is complete.
  mask->SetEnabled(Enabled);
  return AddMask(std::move(mask));
}

void TdtpMaskEffect::ClearMasks() {
  if (FMasks.empty()) return;
  Invalidate();
  // Destroys the masks, so pointers obtained from GetMasks are invalid afterwards.
  FMasks.clear();
  Changed();
}

// ---------------------------------------------------------------------------------------
// Registry

void RegisterMaskClass(const TMaskClassInfo &MaskClass, bool Listed) {
  auto &r = Registry();
  // Repeats are detected by address, not by name. If two classes shared a name, both would be
  // stored and FindMaskClass would return the one registered first.
  if (std::any_of(r.begin(), r.end(), [&](const TMaskClassHolder &h) { return h.MaskClass == &MaskClass; })) return;
  r.push_back(TMaskClassHolder{&MaskClass, MaskClass.Name(), Listed});
}

const TMaskClassInfo &FindMaskClass(const QString &ClassName) {
  for (const TMaskClassHolder &h : Registry())
    if (h.ClassName == ClassName) return *h.MaskClass;
  // The fallback means callers always get a class they can create from and need no null check.
  return TdtpMask::StaticClass();
}

// This is the live list, not a copy; a later registration can move its entries, so don't keep
// pointers or iterators into it.
const std::vector<TMaskClassHolder> &MaskRegistry() { return Registry(); }

void RegisterMaskEffects() {
  // Registered unlisted, but still found by name when a saved plain mask is loaded.
  // TdtpPositionMask is not registered here and serves as the base of the bitmap and polygon
  // masks.
  RegisterMaskClass(TdtpMask::StaticClass(), false);
  RegisterMaskClass(TdtpFeatherMask::StaticClass(), true);
  RegisterMaskClass(TdtpBitmapMask::StaticClass(), true);
  RegisterMaskClass(TdtpPolygonMask::StaticClass(), true);
  RegisterEffectClass(TdtpMaskEffect::StaticClass(), true, QStringLiteral("Dekor"), 0);
}
