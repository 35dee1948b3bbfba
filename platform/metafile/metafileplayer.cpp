#include "platform/metafile/metafileplayer.h"

#include "platform/metafile/emfrecords.h"

#include "platform/gfx/blend.h"
#include "platform/gfx/polygon.h"
#include "platform/gfx/resample.h"
#include "platform/gfx/stroke.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

enum : uint32_t { mmText = 1, mmLoMetric, mmHiMetric, mmLoEnglish, mmHiEnglish, mmTwips, mmIsotropic, mmAnisotropic };

constexpr uint32_t StockBit = 0x80000000u;
constexpr double Pi = 3.14159265358979323846;
// Pattern bitmaps beyond this size are not decoded.
constexpr int64_t MaxPatternSide = 4096;
// Nor pictures beyond these.
constexpr int64_t MaxPictureSide = 16384;
constexpr int64_t MaxPicturePixels = int64_t(32) << 20;
// The mix modes that draw the pen or brush as it is and that leave the target alone.
constexpr uint32_t MixCopy = 13, MixNop = 11;

// Raster operations of the bitmap records (the Windows values).
enum : uint32_t {
  ropSrcCopy = 0x00CC0020,
  ropPatCopy = 0x00F00021,
  ropBlackness = 0x00000042,
  ropWhiteness = 0x00FF0062,
  ropDstInvert = 0x00550009
};

// Little-endian reads inside one record; a read past its end fails the whole reader.
class TRecordReader {
public:
  TRecordReader(const uint8_t *P, uint32_t Size) : FP(P), FSize(Size) {}
  bool Ok() const { return FOk; }
  uint32_t At() const { return FAt; }
  bool Has(uint64_t Bytes) const { return FOk && FAt + Bytes <= FSize; }
  uint32_t U32() {
    if (!Need(4)) return 0;
    const uint8_t *p = FP + FAt;
    FAt += 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  int32_t I32() { return int32_t(U32()); }
  int16_t I16() {
    if (!Need(2)) return 0;
    const uint8_t *p = FP + FAt;
    FAt += 2;
    return int16_t(uint16_t(p[0] | p[1] << 8));
  }
  float F32() {
    const uint32_t u = U32();
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
  void Skip(uint32_t Bytes) {
    if (Need(Bytes)) FAt += Bytes;
  }

private:
  bool Need(uint64_t Bytes) {
    if (!Has(Bytes)) FOk = false;
    return FOk;
  }
  const uint8_t *FP;
  uint32_t FSize;
  uint32_t FAt = 8; // after type and size
  bool FOk = true;
};

// Reads a blit's source transform and applies its scale and offset to the source rectangle,
// mapping it onto the picture's pixels. Writers often store an identity or zeros; a transform
// that rotates, shears, is not finite or collapses the source leaves the rectangle as it stands.
void ReadSourceTransform(TRecordReader &R, int32_t &X, int32_t &Y, int32_t &Cx, int32_t &Cy) {
  float m[6];
  for (float &v : m)
    v = R.F32();
  const double m11 = m[0], m12 = m[1], m21 = m[2], m22 = m[3], dx = m[4], dy = m[5];
  if (!std::all_of(m, m + 6, [](float v) { return std::isfinite(v); }) || m12 != 0 || m21 != 0 || m11 == 0 ||
      m22 == 0)
    return;
  auto to = [](double v) { return int32_t(std::clamp(std::round(v), -1e9, 1e9)); };
  const int32_t left = to(m11 * X + dx), top = to(m22 * Y + dy);
  const int32_t right = to(m11 * (double(X) + Cx) + dx), bottom = to(m22 * (double(Y) + Cy) + dy);
  X = left, Y = top, Cx = right - left, Cy = bottom - top;
}

TGdiObjectRef StockObject(uint32_t Index) {
  auto brush = [](uint32_t Style, uint32_t Color) {
    auto o = std::make_shared<TGdiObject>();
    o->Kind = TGdiObject::goBrush;
    o->Brush.Style = Style;
    o->Brush.Color = Color;
    return TGdiObjectRef(std::move(o));
  };
  auto pen = [](uint32_t Style, uint32_t Color) {
    auto o = std::make_shared<TGdiObject>();
    o->Kind = TGdiObject::goPen;
    o->Pen.Style = Style;
    o->Pen.Color = Color;
    return TGdiObjectRef(std::move(o));
  };
  switch (Index) {
  case 0:
    return brush(bsSolidStyle, 0xFFFFFF);
  case 1:
    return brush(bsSolidStyle, 0xC0C0C0);
  case 2:
    return brush(bsSolidStyle, 0x808080);
  case 3:
    return brush(bsSolidStyle, 0x404040);
  case 4:
    return brush(bsSolidStyle, 0x000000);
  case 5:
    return brush(bsNullStyle, 0);
  case 6:
    return pen(psSolidStyle, 0xFFFFFF);
  case 7:
    return pen(psSolidStyle, 0x000000);
  case 8:
    return pen(psNullStyle, 0);
  case 10: // fixed-pitch fonts
  case 11:
  case 16:
  case 12: // proportional fonts
  case 13:
  case 14:
  case 17: {
    auto o = std::make_shared<TGdiObject>();
    o->Kind = TGdiObject::goFont;
    o->Font.Height = -12;
    if (Index == 10 || Index == 11 || Index == 16) o->Font.FaceName = QStringLiteral("monospace");
    return o;
  }
  default:
    return nullptr;
  }
}

// How the colour table of a device-independent bitmap is read: the colour usage of its record
// and the palette in force where it plays (nullptr for the default palette).
struct TDibColors {
  uint32_t Usage = 0; // 0 RGB colours, 1 16-bit indices into Palette, 2 none (the bits index Palette)
  const std::vector<uint32_t> *Palette = nullptr;
  // A bitmap of one bit per pixel takes black for 0 and white for 1, whatever its table says.
  bool BlackWhite = false;
};
constexpr uint32_t DibPalColors = 1, DibPalIndices = 2;

uint32_t Le32(const uint8_t *P) { return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24; }
uint32_t Le16(const uint8_t *P) { return uint32_t(P[0]) | uint32_t(P[1]) << 8; }

// The information header and colour table of a bitmap's core header (12 bytes: 16-bit width and
// height, planes, bits per pixel) and its table (3-byte entries of blue, green and red; 16-bit
// palette indices or none as Usage has it) in Bytes bytes; empty when the table runs past them.
QByteArray InfoOfCoreHeader(const uint8_t *Core, uint32_t Bytes, uint32_t Usage) {
  const uint32_t bits = Le16(Core + 10), entries = bits <= 8 ? 1u << bits : 0;
  const uint32_t entryBytes = Usage == DibPalColors ? 2 : Usage == DibPalIndices ? 0 : 3;
  if (12 + uint64_t(entries) * entryBytes > Bytes) return {};
  QByteArray info;
  auto put = [&info](uint32_t V) {
    for (int i = 0; i < 4; ++i)
      info.append(char(V >> (8 * i)));
  };
  for (uint32_t v : {40u, Le16(Core + 4), Le16(Core + 6), Le16(Core + 8) | bits << 16, 0u, 0u, 0u, 0u,
                     entryBytes ? entries : 0u, 0u})
    put(v);
  const uint8_t *table = Core + 12;
  for (uint32_t e = 0; e < entries && entryBytes; ++e) {
    if (entryBytes == 3)
      put(Le32(table + 3 * e) & 0xFFFFFF);
    else
      info.append(reinterpret_cast<const char *>(table + 2 * e), 2);
  }
  return info;
}

// A device-independent bitmap of a record (header and bits at the given offsets) through a
// bitmap file in memory; nullptr when its pieces do not lie inside the record or do not decode.
// A core header is read as the information header it stands for.
std::shared_ptr<const TBitmap32> DecodeDib(const uint8_t *Rec, uint32_t Size, uint32_t OffBmi, uint32_t CbBmi,
                                           uint32_t OffBits, uint32_t CbBits, int64_t MaxSide, int64_t MaxPixels,
                                           const TDibColors &Colors) {
  if (CbBmi < 12 || uint64_t(OffBmi) + CbBmi > Size || uint64_t(OffBits) + CbBits > Size) return nullptr;
  const uint8_t *bmi = Rec + OffBmi;
  QByteArray fromCore;
  if (Le32(bmi) == 12) {
    fromCore = InfoOfCoreHeader(bmi, CbBmi, Colors.Usage);
    if (fromCore.isEmpty()) return nullptr;
    bmi = reinterpret_cast<const uint8_t *>(fromCore.constData());
    CbBmi = uint32_t(fromCore.size());
  }
  if (CbBmi < 40) return nullptr;
  auto i32 = [](const uint8_t *p) { return int32_t(Le32(p)); };
  // Only the information header and its later forms: their sizes are where they are read.
  const uint32_t headerSize = uint32_t(i32(bmi));
  if (headerSize < 40 || headerSize > CbBmi) return nullptr;
  const int64_t w = i32(bmi + 4), h = std::abs(int64_t(i32(bmi + 8)));
  if (w <= 0 || h <= 0 || w > MaxSide || h > MaxSide || w * h > MaxPixels) return nullptr;
  // Uncompressed bits must all be there: the bitmap reader fills what is missing without a word.
  const uint32_t bpp = uint32_t(bmi[14] | bmi[15] << 8), compression = uint32_t(i32(bmi + 16));
  if ((compression == 0 || compression == 3) && (bpp == 0 || bpp > 32 || int64_t(CbBits) < (w * bpp + 31) / 32 * 4 * h))
    return nullptr;
  QByteArray info(reinterpret_cast<const char *>(bmi), qsizetype(CbBmi));
  if ((Colors.Usage == DibPalColors || Colors.Usage == DibPalIndices) && bpp >= 1 && bpp <= 8) {
    // The table in RGB colours, each entry resolved through the palette.
    const uint32_t most = 1u << bpp, used = uint32_t(i32(bmi + 32));
    const uint32_t entries = used == 0 || used > most ? most : used;
    const uint8_t *indices = bmi + headerSize;
    if (Colors.Usage == DibPalColors && uint64_t(headerSize) + 2 * uint64_t(entries) > CbBmi) return nullptr;
    info.truncate(qsizetype(headerSize));
    for (int i = 0; i < 4; ++i)
      info[32 + i] = char(entries >> (8 * i));
    for (uint32_t e = 0; e < entries; ++e) {
      const uint32_t index = Colors.Usage == DibPalColors ? uint32_t(indices[2 * e] | indices[2 * e + 1] << 8) : e;
      const uint32_t c = PaletteColorRef(0x01000000u | index, Colors.Palette);
      const char quad[4] = {char(c >> 16), char(c >> 8), char(c), 0}; // blue, green, red
      info.append(quad, 4);
    }
  }
  if (Colors.BlackWhite && bpp == 1 && uint64_t(headerSize) + 8 <= uint64_t(info.size()))
    info.replace(qsizetype(headerSize), 8, QByteArray("\0\0\0\0\xFF\xFF\xFF\0", 8));
  QByteArray file;
  const uint32_t total = 14 + uint32_t(info.size()) + CbBits;
  file.reserve(total);
  auto put32 = [&file](uint32_t v) {
    for (int i = 0; i < 4; ++i)
      file.append(char(v >> (8 * i)));
  };
  file.append("BM", 2);
  put32(total);
  put32(0);
  put32(14 + uint32_t(info.size()));
  file.append(info);
  file.append(reinterpret_cast<const char *>(Rec + OffBits), CbBits);
  const QImage image = QImage::fromData(file, "BMP");
  if (image.isNull() || image.width() != w || image.height() != h) return nullptr;
  auto bitmap = std::make_shared<TBitmap32>();
  bitmap->Assign(image);
  return bitmap;
}

// The bits per pixel of the bitmap header of a record; 0 when it does not lie inside the record.
uint32_t DibBitCount(const uint8_t *Rec, uint32_t Size, uint32_t OffBmi, uint32_t CbBmi) {
  if (CbBmi < 12 || uint64_t(OffBmi) + CbBmi > Size) return 0;
  const uint8_t *bmi = Rec + OffBmi;
  const uint32_t header = Le32(bmi);
  if (header == 12) return Le16(bmi + 10);
  return header >= 40 && CbBmi >= 16 ? Le16(bmi + 14) : 0;
}

// True when the rows of the bitmap whose header is at Bmi run from the top down.
bool DibTopDown(const uint8_t *Bmi) { return Le32(Bmi) >= 40 && int32_t(Le32(Bmi + 8)) < 0; }

// The monochrome mask bitmap of a record, black for 0 and white for 1; nullptr when it cannot
// be read or has more than one bit per pixel.
std::shared_ptr<const TBitmap32> DecodeMask(const uint8_t *Rec, uint32_t Size, uint32_t OffBmi, uint32_t CbBmi,
                                            uint32_t OffBits, uint32_t CbBits) {
  if (DibBitCount(Rec, Size, OffBmi, CbBmi) != 1) return nullptr;
  return DecodeDib(Rec, Size, OffBmi, CbBmi, OffBits, CbBits, MaxPictureSide, MaxPicturePixels, {0, nullptr, true});
}

int32_t ClampCoord(int64_t V) { return int32_t(std::clamp<int64_t>(V, -1000000000, 1000000000)); }

// The span [T0, T1] of the segment A-B inside Box (left, top, right, bottom); false when none.
bool ClipSegment(TFloatPoint A, TFloatPoint B, const double Box[4], double &T0, double &T1) {
  T0 = 0, T1 = 1;
  const double dx = double(B.X) - A.X, dy = double(B.Y) - A.Y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {A.X - Box[0], Box[2] - A.X, A.Y - Box[1], Box[3] - A.Y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0)
      T0 = std::max(T0, t);
    else
      T1 = std::min(T1, t);
  }
  return T0 < T1;
}

double SignedArea(const TArrayOfFloatPoint &P) {
  double a = 0;
  for (size_t i = 0, n = P.size(); i < n; ++i) {
    const TFloatPoint &p = P[i], &q = P[(i + 1) % n];
    a += double(p.X) * q.Y - double(q.X) * p.Y;
  }
  return a;
}

// V limited to Lo .. Hi before it becomes an int (a far or NaN value would not fit one); Lo
// for NaN.
int ClampedCount(double V, int Lo, int Hi) { return std::isnan(V) ? Lo : int(std::clamp(V, double(Lo), double(Hi))); }

void AppendDisc(TArrayOfArrayOfFloatPoint &Out, TFloatPoint C, double R) {
  const int n = ClampedCount(std::ceil(R * 2), 8, 64);
  TArrayOfFloatPoint d(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double a = 2 * Pi * i / n;
    d[size_t(i)] = TFloatPoint{float(C.X + R * std::cos(a)), float(C.Y + R * std::sin(a))};
  }
  Out.push_back(std::move(d));
}

bool Finite(TFloatPoint P) { return std::isfinite(P.X) && std::isfinite(P.Y); }

// A binary raster operation (mix mode 1..16) on the colour bits of pen and destination: bit k
// of the mode less one is the result where the pen bit is k & 2 and the destination bit k & 1.
uint32_t Rop2(uint32_t Mode, uint32_t P, uint32_t D) {
  const uint32_t code = Mode - 1;
  uint32_t result = 0;
  for (int k = 0; k < 4; ++k)
    if (code >> k & 1) result |= (k & 2 ? P : ~P) & (k & 1 ? D : ~D);
  return result;
}

// C combined with the target pixel D under a mix mode other than copy (a transparent pixel is
// white paper and stays transparent where the result is white); false where D stays.
bool MixPixel(uint32_t Mix, TColor32 D, TColor32 &C) {
  if (Mix == MixCopy) return true;
  const bool paper = D.A() == 0;
  const uint32_t result = Rop2(Mix, C.ARGB, paper ? 0xFFFFFF : D.ARGB) & 0xFFFFFF;
  if (paper && result == 0xFFFFFF) return false;
  C = TColor32(0xFF000000u | result);
  return true;
}

// Fills with a colour per pixel, combined as FillPolyPolygon combines; a mix mode other than
// copy (13) first combines the colour with the target (a transparent pixel is white paper and
// stays transparent where the result is white).
void FillPattern(TBitmap32 &Bitmap, const TArrayOfArrayOfFloatPoint &Polygons, TPolyFillMode Mode,
                 const std::function<bool(int X, int Y, TColor32 &C)> &ColorAt, uint32_t Mix = MixCopy) {
  TPolygonRasterizer r(Bitmap.ClipRect());
  r.AddPolyPolygon(Polygons);
  const bool merge = Bitmap.CombineMode == TCombineMode::cmMerge;
  r.Sweep(Mode, [&](int Y, const TCoverageSpan *Spans, size_t Count) {
    TColor32 *row = Bitmap.ScanLine(Y);
    for (size_t s = 0; s < Count; ++s)
      for (int x = Spans[s].X, e = Spans[s].X + Spans[s].Length; x < e; ++x) {
        TColor32 c;
        if (!ColorAt(x, Y, c) || !MixPixel(Mix, row[x], c)) continue;
        row[x] = merge ? MergeRegEx(c, row[x], Spans[s].Coverage) : BlendRegEx(c, row[x], Spans[s].Coverage);
      }
  });
  Bitmap.Changed();
}

// ---- Regions: lists of disjoint rectangles ------------------------------------------------

using TRegion = std::vector<TRect>;

TRect Intersection(const TRect &A, const TRect &B) {
  return TRect{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
               std::min(A.Bottom, B.Bottom)};
}

// A - B as up to four disjoint pieces appended to Out.
void SubtractRect(const TRect &A, const TRect &B, TRegion &Out) {
  const TRect i = Intersection(A, B);
  if (i.IsEmpty()) {
    Out.push_back(A);
    return;
  }
  const TRect pieces[4] = {{A.Left, A.Top, A.Right, i.Top},
                           {A.Left, i.Bottom, A.Right, A.Bottom},
                           {A.Left, i.Top, i.Left, i.Bottom},
                           {i.Right, i.Top, A.Right, i.Bottom}};
  for (const TRect &p : pieces)
    if (!p.IsEmpty()) Out.push_back(p);
}

TRegion Subtract(const TRegion &A, const TRect &B) {
  TRegion out;
  for (const TRect &a : A)
    SubtractRect(a, B, out);
  return out;
}

TRegion SubtractAll(TRegion A, const TRegion &B, size_t Most) {
  for (const TRect &b : B) {
    if (A.empty()) break;
    // Most pieces miss most rectangles: only a hit builds the region anew.
    if (std::none_of(A.begin(), A.end(), [&b](const TRect &a) { return !Intersection(a, b).IsEmpty(); })) continue;
    A = Subtract(A, b);
    if (A.size() > Most) break;
  }
  return A;
}

// The rectangles as a region: overlaps removed, empty ones dropped.
TRegion Disjoint(const TRegion &Rects, size_t Most) {
  TRegion out;
  for (const TRect &r : Rects) {
    if (r.IsEmpty()) continue;
    TRegion piece = SubtractAll(TRegion{r}, out, Most);
    out.insert(out.end(), piece.begin(), piece.end());
    if (out.size() > Most) break;
  }
  return out;
}

TRegion IntersectRegions(const TRegion &A, const TRegion &B, size_t Most) {
  TRegion out;
  for (const TRect &a : A)
    for (const TRect &b : B) {
      const TRect i = Intersection(a, b);
      if (!i.IsEmpty()) out.push_back(i);
      if (out.size() > Most) return out;
    }
  return out;
}

// The box around the rectangles (of which there is one at least).
TRect BoxOf(const TRegion &R) {
  TRect box = R.front();
  for (const TRect &k : R)
    box = TRect{std::min(box.Left, k.Left), std::min(box.Top, k.Top), std::max(box.Right, k.Right),
                std::max(box.Bottom, k.Bottom)};
  return box;
}

// The pieces of Region (disjoint) within W pixels across and H down of a point outside it; more
// than Most pieces when a step needs more.
TRegion FrameOf(const TRegion &Region, int W, int H, size_t Most) {
  if (Region.empty()) return {};
  const TRect box = BoxOf(Region);
  const TRegion outside =
      SubtractAll(TRegion{TRect{box.Left - 1, box.Top - 1, box.Right + 1, box.Bottom + 1}}, Region, Most);
  if (outside.size() > Most) return outside;
  TRegion grown;
  for (const TRect &o : outside)
    grown.push_back(TRect{o.Left - W, o.Top - H, o.Right + W, o.Bottom + H});
  const TRegion near = IntersectRegions(Region, grown, Most);
  return near.size() > Most ? near : Disjoint(near, Most);
}

// A region's data at the reader, Bytes long: a header of 32 bytes (its size, type, count,
// bytes, bounds), then the rectangles, each taken as Box maps it and cut to Clip. False when the
// data does not fit or has too many pieces.
bool ReadRegionData(TRecordReader &R, uint32_t Bytes, const TRect &Clip,
                    const std::function<TRect(double L, double T, double R, double B)> &Box, TRegion &Out) {
  if (!R.Has(Bytes) || Bytes < 32) return false;
  const uint32_t headerSize = R.U32(), type = R.U32(), count = R.U32();
  R.Skip(4 + 16);
  if (!R.Ok() || headerSize != 32 || type != 1 || uint64_t(count) * 16 > Bytes - 32 || count > 65536) return false;
  TRegion rects;
  for (uint32_t i = 0; i < count; ++i) {
    const double l = R.I32(), t = R.I32(), rt = R.I32(), b = R.I32();
    const TRect k = Intersection(Box(l, t, rt, b), Clip);
    if (!k.IsEmpty()) rects.push_back(k);
  }
  Out = Disjoint(rects, TMetafileDC::MaxRegionRects);
  return Out.size() <= TMetafileDC::MaxRegionRects;
}

bool HatchAt(uint32_t Hatch, int X, int Y) {
  const int x = X & 7, y = Y & 7;
  switch (Hatch) {
  case hsHorizontal:
    return y == 0;
  case hsVertical:
    return x == 0;
  case hsFDiagonal:
    return x == y;
  case hsBDiagonal:
    return x == 7 - y;
  case hsCross:
    return x == 0 || y == 0;
  case hsDiagCross:
    return x == y || x == 7 - y;
  default:
    return false;
  }
}

// ---------------------------------------------------------------------------------------------

// A ternary raster operation on the colour bits of pattern, source and destination: bit k of
// the operation's code is the result where the pattern bit is k & 4, the source bit k & 2 and
// the destination bit k & 1.
uint32_t Rop3(uint8_t Code, uint32_t P, uint32_t S, uint32_t D) {
  uint32_t result = 0;
  for (int k = 0; k < 8; ++k)
    if (Code >> k & 1) result |= (k & 4 ? P : ~P) & (k & 2 ? S : ~S) & (k & 1 ? D : ~D);
  return result;
}
bool RopUsesSource(uint32_t Rop) {
  const uint8_t code = uint8_t(Rop >> 16);
  return (code >> 2 & 0x33) != (code & 0x33);
}

} // namespace

TXForm TXForm::Then(const TXForm &B) const {
  TXForm r;
  r.M11 = M11 * B.M11 + M12 * B.M21;
  r.M12 = M11 * B.M12 + M12 * B.M22;
  r.M21 = M21 * B.M11 + M22 * B.M21;
  r.M22 = M21 * B.M12 + M22 * B.M22;
  r.Dx = Dx * B.M11 + Dy * B.M21 + B.Dx;
  r.Dy = Dx * B.M12 + Dy * B.M22 + B.Dy;
  return r;
}

TMetafileDC::TMetafileDC(TBitmap32 &Target, const TMetafile &Metafile, const TRect &Dest)
    : FTarget(Target), FMetafile(Metafile), FSavedClip(Target.ClipRect()) {
  const TFloatRect f = Metafile.DeviceFrame();
  const double fw = double(f.Right) - f.Left, fh = double(f.Bottom) - f.Top;
  const double sx = fw > 0 ? Dest.Width() / fw : 0, sy = fh > 0 ? Dest.Height() / fh : 0;
  FPlayback = TXForm{sx, 0, 0, sy, Dest.Left - f.Left * sx, Dest.Top - f.Top * sy};
  FState.Pen = StockObject(7);
  FState.Brush = StockObject(0);
  FState.Font = StockObject(13);
  FState.Region = {FSavedClip};
}

TMetafileDC::~TMetafileDC() { FTarget.SetClipRect(FSavedClip); }

TGdiObjectRef TMetafileDC::SelectObject(TGdiObjectRef Object) {
  if (!Object) return nullptr;
  TGdiObjectRef old;
  if (Object->Kind == TGdiObject::goPen) {
    old = std::move(FState.Pen);
    FState.Pen = std::move(Object);
  } else if (Object->Kind == TGdiObject::goBrush) {
    old = std::move(FState.Brush);
    FState.Brush = std::move(Object);
  } else if (Object->Kind == TGdiObject::goFont) {
    old = std::move(FState.Font);
    FState.Font = std::move(Object);
  }
  return old;
}

TXForm TMetafileDC::PageTransform() const {
  const TState &s = FState;
  double sx = 1, sy = 1;
  const double dpmx = FMetafile.DevicePixelsX() > 0 && FMetafile.DeviceMillimetresX() > 0
                          ? double(FMetafile.DevicePixelsX()) / FMetafile.DeviceMillimetresX()
                          : 96 / 25.4;
  const double dpmy = FMetafile.DevicePixelsY() > 0 && FMetafile.DeviceMillimetresY() > 0
                          ? double(FMetafile.DevicePixelsY()) / FMetafile.DeviceMillimetresY()
                          : 96 / 25.4;
  auto metric = [&](double UnitsPerMm) {
    sx = dpmx / UnitsPerMm;
    sy = -dpmy / UnitsPerMm;
  };
  switch (s.MapMode) {
  case mmLoMetric:
    metric(10);
    break;
  case mmHiMetric:
    metric(100);
    break;
  case mmLoEnglish:
    metric(100 / 25.4);
    break;
  case mmHiEnglish:
    metric(1000 / 25.4);
    break;
  case mmTwips:
    metric(1440 / 25.4);
    break;
  case mmIsotropic:
  case mmAnisotropic:
    sx = s.WinExtX != 0 ? s.VpExtX / s.WinExtX : 1;
    sy = s.WinExtY != 0 ? s.VpExtY / s.WinExtY : 1;
    if (s.MapMode == mmIsotropic) {
      const double m = std::min(std::abs(sx), std::abs(sy));
      sx = std::copysign(m, sx);
      sy = std::copysign(m, sy);
    }
    break;
  default:
    break;
  }
  return TXForm{sx, 0, 0, sy, s.VpOrgX - s.WinOrgX * sx, s.VpOrgY - s.WinOrgY * sy};
}

TXForm TMetafileDC::DeviceTransform() const { return FState.World.Then(PageTransform()).Then(FPlayback); }

TFloatPoint TMetafileDC::ToDevice(const TXForm &T, double X, double Y) const {
  return TFloatPoint{float(T.X(X, Y)), float(T.Y(X, Y))};
}

void TMetafileDC::SetMapMode(uint32_t Mode) {
  if (Mode < mmText || Mode > mmAnisotropic || Mode == FState.MapMode) return;
  const bool scalable = Mode == mmIsotropic || Mode == mmAnisotropic;
  const bool wasScalable = FState.MapMode == mmIsotropic || FState.MapMode == mmAnisotropic;
  if (scalable && !wasScalable) {
    // The new mode starts with the scale of the old one.
    const TXForm p = PageTransform();
    FState.WinExtX = FState.WinExtY = 1000;
    FState.VpExtX = p.M11 * 1000;
    FState.VpExtY = p.M22 * 1000;
  }
  FState.MapMode = Mode;
}

void TMetafileDC::ApplyClip() {
  const TRegion &r = FState.Region;
  if (r.empty()) {
    FTarget.SetClipRect(TRect{FSavedClip.Left, FSavedClip.Top, FSavedClip.Left, FSavedClip.Top});
    return;
  }
  FTarget.SetClipRect(BoxOf(r));
}

bool TMetafileDC::CombineRegion(const std::vector<TRect> &Fresh, uint32_t Mode) {
  const TRegion &now = FState.Region;
  switch (Mode) {
  case 1:
    return SetRegion(IntersectRegions(now, Fresh, MaxRegionRects));
  case 2: { // or: what is new beside what there is
    TRegion out = now;
    TRegion extra = SubtractAll(Fresh, now, MaxRegionRects);
    out.insert(out.end(), extra.begin(), extra.end());
    return SetRegion(std::move(out));
  }
  case 3: { // exclusive or
    TRegion out = SubtractAll(now, Fresh, MaxRegionRects);
    TRegion extra = SubtractAll(Fresh, now, MaxRegionRects);
    out.insert(out.end(), extra.begin(), extra.end());
    return SetRegion(std::move(out));
  }
  case 4:
    return SetRegion(SubtractAll(now, Fresh, MaxRegionRects));
  case 5:
    return SetRegion(Fresh);
  default:
    return false;
  }
}

bool TMetafileDC::PathRegion(const TFigures &Figures, std::vector<TRect> &Region) const {
  struct TEdge {
    double X0, Y0, X1, Y1;
    int Dir;
  };
  std::vector<TEdge> edges;
  double top = 1e300, bottom = -1e300;
  for (const TFigure &f : Figures) {
    const size_t n = f.Points.size();
    if (n < 2) continue;
    for (size_t i = 0; i < n; ++i) {
      const TFloatPoint a = f.Points[i], b = f.Points[(i + 1) % n];
      if (!Finite(a) || !Finite(b)) return false;
      if (a.Y == b.Y) continue;
      edges.push_back(a.Y < b.Y ? TEdge{a.X, a.Y, b.X, b.Y, 1} : TEdge{b.X, b.Y, a.X, a.Y, -1});
      top = std::min(top, double(std::min(a.Y, b.Y))), bottom = std::max(bottom, double(std::max(a.Y, b.Y)));
    }
  }
  Region.clear();
  if (edges.empty()) return true;
  const TRect &clip = FSavedClip;
  const int y0 = std::max(clip.Top, int(std::clamp(std::floor(top), -1e9, 1e9)));
  const int y1 = std::min(clip.Bottom, int(std::clamp(std::ceil(bottom), -1e9, 1e9)));
  // Rows times edges bounds the work on hostile paths.
  if (y1 > y0 && double(y1 - y0) * double(edges.size()) > 5e7) return false;
  const bool winding = FState.PolyFillMode == 2;
  std::vector<std::pair<double, int>> crossings;
  std::vector<std::pair<int, int>> spans, previous;
  std::vector<size_t> open; // indices into Region of the rectangles the previous row extends
  for (int y = y0; y < y1; ++y) {
    const double yc = y + 0.5;
    crossings.clear();
    for (const TEdge &e : edges)
      if (e.Y0 <= yc && yc < e.Y1) crossings.emplace_back(e.X0 + (yc - e.Y0) * (e.X1 - e.X0) / (e.Y1 - e.Y0), e.Dir);
    std::sort(crossings.begin(), crossings.end());
    spans.clear();
    int count = 0;
    for (size_t i = 0; i + 1 < crossings.size(); ++i) {
      count += winding ? crossings[i].second : 1;
      if (winding ? count == 0 : count % 2 == 0) continue;
      const int l = std::max(clip.Left, int(std::clamp(std::ceil(crossings[i].first - 0.5), -1e9, 1e9)));
      const int r = std::min(clip.Right, int(std::clamp(std::ceil(crossings[i + 1].first - 0.5), -1e9, 1e9)));
      if (r <= l) continue;
      if (!spans.empty() && spans.back().second >= l)
        spans.back().second = std::max(spans.back().second, r);
      else
        spans.emplace_back(l, r);
    }
    // Rows with the same spans as the row above grow its rectangles.
    if (spans == previous && !spans.empty()) {
      for (size_t k : open)
        Region[k].Bottom = y + 1;
      continue;
    }
    open.clear();
    for (const auto &sp : spans) {
      open.push_back(Region.size());
      Region.push_back(TRect{sp.first, y, sp.second, y + 1});
    }
    if (Region.size() > MaxRegionRects) return false;
    previous = spans;
  }
  return true;
}

bool TMetafileDC::SetRegion(std::vector<TRect> Region) {
  if (Region.size() > MaxRegionRects) return false;
  FState.Region = std::move(Region);
  ApplyClip();
  return true;
}

void TMetafileDC::ForEachClip(const std::function<void(const TRect &Clip)> &Draw) {
  if (FClipping || FState.Region.size() == 1) {
    Draw(FTarget.ClipRect());
    return;
  }
  FClipping = true;
  for (const TRect &r : FState.Region) {
    FTarget.SetClipRect(r);
    Draw(r);
  }
  FClipping = false;
  ApplyClip();
}

TRect TMetafileDC::DeviceBox(double L, double T, double R, double B) const {
  const TXForm x = DeviceTransform();
  const TFloatPoint c[4] = {ToDevice(x, L, T), ToDevice(x, R, T), ToDevice(x, R, B), ToDevice(x, L, B)};
  double x0 = c[0].X, x1 = c[0].X, y0 = c[0].Y, y1 = c[0].Y;
  for (const TFloatPoint &q : c) {
    x0 = std::min(x0, double(q.X)), x1 = std::max(x1, double(q.X));
    y0 = std::min(y0, double(q.Y)), y1 = std::max(y1, double(q.Y));
  }
  auto clampInt = [](double v) { return int32_t(std::clamp(std::isfinite(v) ? std::round(v) : 0.0, -1e9, 1e9)); };
  return TRect{clampInt(x0), clampInt(y0), clampInt(x1), clampInt(y1)};
}

// ---- Drawing ------------------------------------------------------------------------------

void TMetafileDC::FillFigures(const TFigures &Figures) {
  if (!FClipping && FState.Region.size() != 1) {
    ForEachClip([&](const TRect &) { FillFigures(Figures); });
    return;
  }
  const TLogBrush &b = FState.Brush->Brush;
  if (b.Style == bsNullStyle || FState.Mix == MixNop) return;
  const uint32_t mix = FState.Mix;
  TArrayOfArrayOfFloatPoint polys;
  for (const TFigure &f : Figures)
    if (f.Points.size() >= 3) polys.push_back(f.Points);
  if (polys.empty()) return;
  const TPolyFillMode mode = FState.PolyFillMode == 2 ? TPolyFillMode::pfNonZero : TPolyFillMode::pfEvenOdd;
  if (b.Style == bsHatchedStyle || (b.Style == bsPatternStyle && b.Pattern && !b.Pattern->Empty()))
    FillPattern(FTarget, polys, mode, BrushPixels(b), mix);
  else
    FillSolidPolygons(polys, Rgb(b.Color), mode);
}

std::function<bool(int X, int Y, TColor32 &C)> TMetafileDC::BrushPixels(const TLogBrush &B) const {
  const TColor32 back = Rgb(FState.BkColor);
  if (B.Style == bsHatchedStyle) {
    const TColor32 fore = Rgb(B.Color);
    const bool opaque = FState.BkMode == 2;
    const uint32_t hatch = B.Hatch;
    return [=](int X, int Y, TColor32 &C) {
      if (HatchAt(hatch, X, Y))
        C = fore;
      else if (opaque)
        C = back;
      else
        return false;
      return true;
    };
  }
  if (B.Style == bsPatternStyle && B.Pattern && !B.Pattern->Empty()) {
    const std::shared_ptr<const TBitmap32> p = B.Pattern;
    const int w = p->Width(), h = p->Height();
    const bool mono = B.Mono;
    const TColor32 fore = Rgb(FState.TextColor);
    return [p, w, h, mono, fore, back](int X, int Y, TColor32 &C) {
      C = p->Pixel(((X % w) + w) % w, ((Y % h) + h) % h);
      if (mono) C = (C.ARGB & 0xFFFFFF) == 0 ? fore : back;
      return true;
    };
  }
  const TColor32 solid = Rgb(B.Color);
  return [solid](int, int, TColor32 &C) {
    C = solid;
    return true;
  };
}

void TMetafileDC::FloodFill(double X, double Y, uint32_t Color, TFloodKind Kind) {
  const TLogBrush &b = FState.Brush->Brush;
  if (b.Style == bsNullStyle || FState.Mix == MixNop) return;
  const TFloatPoint d = ToDevice(DeviceTransform(), X, Y);
  if (!Finite(d) || std::abs(d.X) > 1e9f || std::abs(d.Y) > 1e9f) return;
  const auto colorAt = BrushPixels(b);
  const uint32_t mix = FState.Mix;
  const bool solid = b.Style == bsSolidStyle && mix == MixCopy;
  const TColor32 color = Rgb(b.Color);
  FloodSpans(FTarget, FState.Region, int(std::lround(d.X)), int(std::lround(d.Y)), Rgb(Color), Kind,
             [&](const TFloodSpan &S) {
               TColor32 *row = FTarget.ScanLine(S.Y);
               if (solid) {
                 std::fill(row + S.Left, row + S.Right, color);
                 return;
               }
               for (int x = S.Left; x < S.Right; ++x) {
                 TColor32 c;
                 if (colorAt(x, S.Y, c) && MixPixel(mix, row[x], c)) row[x] = c;
               }
             });
  FTarget.Changed();
}

void TMetafileDC::FillSolidPolygons(const TArrayOfArrayOfFloatPoint &Polygons, TColor32 Color, TPolyFillMode Mode) {
  if (FState.Mix == MixCopy) {
    FillPolyPolygon(FTarget, Polygons, Color, Mode);
    return;
  }
  FillPattern(
      FTarget, Polygons, Mode,
      [Color](int, int, TColor32 &C) {
        C = Color;
        return true;
      },
      FState.Mix);
}

bool TMetafileDC::FillArea(const std::vector<TRect> &Area, const TGdiObjectRef &Brush) {
  if (Area.size() > MaxRegionRects) return false;
  TRegion inside = IntersectRegions(FState.Region, Area, MaxRegionRects);
  if (inside.size() > MaxRegionRects) return false;
  if (inside.empty()) return true;
  const TRect box = BoxOf(inside);
  TFigure f;
  f.Points = {TFloatPoint{float(box.Left), float(box.Top)}, TFloatPoint{float(box.Right), float(box.Top)},
              TFloatPoint{float(box.Right), float(box.Bottom)}, TFloatPoint{float(box.Left), float(box.Bottom)}};
  TRegion clip = std::exchange(FState.Region, std::move(inside));
  const TGdiObjectRef brush = std::exchange(FState.Brush, Brush);
  ApplyClip();
  FillFigures(TFigures{std::move(f)});
  FState.Brush = brush;
  FState.Region = std::move(clip);
  ApplyClip();
  return true;
}

bool TMetafileDC::FarBeyond(const std::vector<TFloatPoint> &Points) const {
  double length = 0;
  for (size_t i = 1; i < Points.size(); ++i)
    length += std::hypot(double(Points[i].X) - Points[i - 1].X, double(Points[i].Y) - Points[i - 1].Y);
  return !(length <= 16.0 * (double(FTarget.Width()) + FTarget.Height()));
}

void TMetafileDC::StrokeFigures(const TFigures &Figures) {
  if (!FClipping && FState.Region.size() != 1) {
    ForEachClip([&](const TRect &) { StrokeFigures(Figures); });
    return;
  }
  const TLogPen &pen = FState.Pen->Pen;
  const uint32_t style = pen.Style & psStyleMask;
  if (style == psNullStyle || FState.Mix == MixNop) return;
  const TXForm t = DeviceTransform();
  const double scale = std::sqrt(std::abs(t.M11 * t.M22 - t.M12 * t.M21));
  const bool geometric = (pen.Style & psGeometric) != 0 || pen.Width > 1;
  double width = geometric ? pen.Width * scale : 1;
  if (!std::isfinite(width) || width < 1) width = 1;
  width = std::min(width, 1e6);

  std::vector<double> dashes;
  const double u = width > 1.5 ? width : 1;
  switch (style) {
  case psDashStyle:
    dashes = u > 1 ? std::vector<double>{3 * u, u} : std::vector<double>{18, 6};
    break;
  case psDotStyle:
    dashes = u > 1 ? std::vector<double>{u, u} : std::vector<double>{3, 3};
    break;
  case psDashDotStyle:
    dashes = u > 1 ? std::vector<double>{3 * u, u, u, u} : std::vector<double>{9, 6, 3, 6};
    break;
  case psDashDotDotStyle:
    dashes = u > 1 ? std::vector<double>{3 * u, u, u, u, u, u} : std::vector<double>{9, 3, 3, 3, 3, 3};
    break;
  case psUserStyle:
    for (uint32_t d : pen.Dashes)
      dashes.push_back(geometric ? d * scale : double(d));
    break;
  default:
    break;
  }

  // A pattern finer than a pixel looks solid, and is drawn so.
  double period = 0;
  for (double d : dashes)
    period += d;
  if (!(period >= 1)) dashes.clear();

  const bool wide = width > 1.5;
  const uint32_t cap = pen.Style & psEndCapMask, join = pen.Style & psJoinMask;
  const bool roundCaps = wide && cap == psEndCapRound;
  const bool roundJoins = wide && join == psJoinRound;
  const double miter = join == psJoinMiter || !wide ? std::max(1.0, FState.MiterLimit) : 1.0;

  TArrayOfArrayOfFloatPoint outline;
  // Round caps and joins add a disc per point; past this many discs the joins stay bevelled.
  size_t discs = size_t(1) << 16;
  auto disc = [&](TFloatPoint C) {
    if (discs == 0) return;
    --discs;
    AppendDisc(outline, C, width / 2);
  };
  auto strokeLine = [&](TArrayOfFloatPoint Line, bool Closed) {
    Line.erase(std::remove_if(Line.begin(), Line.end(), [](TFloatPoint p) { return !Finite(p); }), Line.end());
    if (Line.empty()) return;
    if (!Closed && wide && cap == psEndCapSquare && Line.size() >= 2) {
      auto extend = [&](TFloatPoint &End, TFloatPoint Next) {
        const double dx = double(End.X) - Next.X, dy = double(End.Y) - Next.Y, l = std::hypot(dx, dy);
        if (l > 0) End = TFloatPoint{float(End.X + dx / l * width / 2), float(End.Y + dy / l * width / 2)};
      };
      extend(Line.front(), Line[1]);
      extend(Line.back(), Line[Line.size() - 2]);
    }
    AppendPolylineOutline(outline, Line.data(), Line.size(), width, Closed, miter);
    if (roundJoins)
      for (size_t i = Closed ? 0 : 1; i + (Closed ? 0 : 1) < Line.size(); ++i)
        disc(Line[i]);
    if (roundCaps && !Closed) {
      disc(Line.front());
      disc(Line.back());
    }
  };
  const TColor32 color = Rgb(pen.Color);
  auto flush = [&] {
    // All pieces wound one way, so that the non-zero rule fills their union once.
    for (TArrayOfFloatPoint &p : outline)
      if (SignedArea(p) < 0) std::reverse(p.begin(), p.end());
    FillSolidPolygons(outline, color, TPolyFillMode::pfNonZero);
    outline.clear();
  };
  // A long line is filled in pieces, which keeps the outline's memory bounded; the pieces meet
  // at a join, where only the edge pixels can come out a little fuller.
  constexpr size_t MaxPieces = size_t(1) << 16, MaxDashes = size_t(1) << 18;
  for (const TFigure &f : Figures) {
    if (f.Points.size() < 2) continue;
    if (dashes.empty()) {
      for (size_t at = 0; at + 1 < f.Points.size(); at += MaxPieces) {
        const size_t end = std::min(f.Points.size(), at + MaxPieces + 1);
        const bool whole = at == 0 && end == f.Points.size();
        TArrayOfFloatPoint part(f.Points.begin() + ptrdiff_t(at), f.Points.begin() + ptrdiff_t(end));
        // The closing segment of a closed figure cut into parts is a part of its own.
        strokeLine(std::move(part), f.Closed && whole);
        if (outline.size() > MaxPieces) flush();
      }
      if (f.Closed && f.Points.size() > MaxPieces + 1) strokeLine({f.Points.back(), f.Points.front()}, false);
    } else if (!FarBeyond(f.Points)) {
      for (TArrayOfFloatPoint &piece : BuildDashedLine(f.Points, dashes, 0, f.Closed)) {
        strokeLine(std::move(piece), false);
        if (outline.size() > MaxPieces) flush();
      }
    } else {
      // A line reaching far beyond the target would be cut into countless dashes: only the
      // parts of its segments near the target are dashed, each at its place in the pattern.
      double total = 0;
      for (double d : dashes)
        total += d;
      const TRect c = FTarget.ClipRect();
      const double margin = width + total;
      const double box[4] = {c.Left - margin, c.Top - margin, c.Right + margin, c.Bottom + margin};
      double travelled = 0;
      const size_t n = f.Points.size();
      for (size_t i = 0; i + 1 < n + (f.Closed ? 1 : 0); ++i) {
        const TFloatPoint a = f.Points[i], b = f.Points[(i + 1) % n];
        const double len = std::hypot(double(b.X) - a.X, double(b.Y) - a.Y);
        double t0, t1;
        if (std::isfinite(len) && ClipSegment(a, b, box, t0, t1)) {
          const TArrayOfFloatPoint part{TFloatPoint{float(a.X + (b.X - a.X) * t0), float(a.Y + (b.Y - a.Y) * t0)},
                                        TFloatPoint{float(a.X + (b.X - a.X) * t1), float(a.Y + (b.Y - a.Y) * t1)}};
          const double phase = total > 0 ? std::fmod(travelled + t0 * len, total) : 0;
          // A very wide pen reaches the target from far along the line: past this many dashes
          // that stretch of line is drawn solid.
          if ((t1 - t0) * len / total > double(MaxDashes)) {
            strokeLine(part, false);
          } else {
            for (TArrayOfFloatPoint &piece : BuildDashedLine(part, dashes, phase, false)) {
              strokeLine(std::move(piece), false);
              if (outline.size() > MaxPieces) flush();
            }
          }
        }
        if (std::isfinite(len)) travelled += len;
      }
    }
  }
  flush();
}

void TMetafileDC::DrawClosed(TFigures Figures) {
  for (TFigure &f : Figures)
    f.Closed = true;
  if (FInPath) {
    FFigureOpen = false;
    for (TFigure &f : Figures)
      FPath.push_back(std::move(f));
    return;
  }
  FillFigures(Figures);
  StrokeFigures(Figures);
}

void TMetafileDC::DrawOpen(TFigures Figures) {
  if (FInPath) {
    FFigureOpen = false;
    for (TFigure &f : Figures)
      FPath.push_back(std::move(f));
    return;
  }
  StrokeFigures(Figures);
}

std::vector<TFloatPoint> TMetafileDC::FlattenBezier(const TXForm &T, TFloatPoint P0, const TFloatPoint *Controls,
                                                    size_t Count) const {
  // P0 is logical, like the controls; the curve is flattened in device space.
  std::vector<TFloatPoint> out;
  TFloatPoint a = ToDevice(T, P0.X, P0.Y);
  // At most about a million points per record, however many curves it holds.
  const size_t curves = Count / 3;
  const int most = curves > 0 ? int(std::clamp<size_t>((size_t(1) << 20) / curves, 1, 128)) : 128;
  for (size_t i = 0; i + 3 <= Count; i += 3) {
    const TFloatPoint b = ToDevice(T, Controls[i].X, Controls[i].Y);
    const TFloatPoint c = ToDevice(T, Controls[i + 1].X, Controls[i + 1].Y);
    const TFloatPoint d = ToDevice(T, Controls[i + 2].X, Controls[i + 2].Y);
    const double len = std::hypot(double(b.X) - a.X, double(b.Y) - a.Y) +
                       std::hypot(double(c.X) - b.X, double(c.Y) - b.Y) +
                       std::hypot(double(d.X) - c.X, double(d.Y) - c.Y);
    const int n = std::isfinite(len) ? std::clamp(int(std::min(std::sqrt(len) * 2, 128.0)), 1, most) : 1;
    for (int k = 1; k <= n; ++k) {
      const double t = double(k) / n, s = 1 - t;
      const double w0 = s * s * s, w1 = 3 * s * s * t, w2 = 3 * s * t * t, w3 = t * t * t;
      out.push_back(TFloatPoint{float(w0 * a.X + w1 * b.X + w2 * c.X + w3 * d.X),
                                float(w0 * a.Y + w1 * b.Y + w2 * c.Y + w3 * d.Y)});
    }
    a = d;
  }
  return out;
}

TMetafileDC::TFigure TMetafileDC::Ellipse(const TXForm &T, double L, double Tp, double R, double B) const {
  TFigure f;
  f.Closed = true;
  const double cx = (L + R) / 2, cy = (Tp + B) / 2, rx = (R - L) / 2, ry = (B - Tp) / 2;
  // Enough points for the device radius: the larger of the two turned radii.
  const double radius = std::max(std::hypot(rx * T.M11, rx * T.M12), std::hypot(ry * T.M21, ry * T.M22));
  const int n = std::isfinite(radius) ? ClampedCount(std::sqrt(radius) * 8, 16, 1024) : 16;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * Pi * i / n;
    f.Points.push_back(ToDevice(T, cx + rx * std::cos(a), cy + ry * std::sin(a)));
  }
  return f;
}

TMetafileDC::TFigure TMetafileDC::RoundRect(const TXForm &T, double L, double Tp, double R, double B, double W,
                                            double H) const {
  if (L > R) std::swap(L, R);
  if (Tp > B) std::swap(Tp, B);
  const double rx = std::min(std::abs(W) / 2, (R - L) / 2), ry = std::min(std::abs(H) / 2, (B - Tp) / 2);
  TFigure f;
  f.Closed = true;
  constexpr int n = 16;
  // Clockwise on the screen from the top-right corner: each corner is a quarter of an ellipse.
  const double cx[4] = {R - rx, R - rx, L + rx, L + rx}, cy[4] = {Tp + ry, B - ry, B - ry, Tp + ry};
  for (int q = 0; q < 4; ++q)
    for (int i = 0; i <= n; ++i) {
      const double a = Pi / 2 * (q - 1 + double(i) / n);
      f.Points.push_back(ToDevice(T, cx[q] + rx * std::cos(a), cy[q] + ry * std::sin(a)));
    }
  return f;
}

std::vector<TFloatPoint> TMetafileDC::ArcPoints(const TXForm &T, double Cx, double Cy, double Rx, double Ry,
                                                double Start, double Sweep) const {
  // Angles count counter-clockwise as the picture is seen (logical y grows downwards).
  const double radius = std::max(std::hypot(Rx * T.M11, Rx * T.M12), std::hypot(Ry * T.M21, Ry * T.M22));
  const double turns = std::min(std::abs(Sweep) / (2 * Pi), 1.0);
  // Clamped as a double first: a huge radius would not fit an int.
  const int n =
      std::isfinite(radius) && std::isfinite(Sweep) ? int(std::clamp(std::sqrt(radius) * 8 * turns, 2.0, 1024.0)) : 2;
  std::vector<TFloatPoint> out;
  for (int i = 0; i <= n; ++i) {
    const double a = Start + Sweep * i / n;
    out.push_back(ToDevice(T, Cx + Rx * std::cos(a), Cy - Ry * std::sin(a)));
  }
  return out;
}

void TMetafileDC::LineToPoints(const std::vector<TFloatPoint> &Logical, bool Bezier) {
  const size_t used = Bezier ? Logical.size() / 3 * 3 : Logical.size();
  if (used == 0) return;
  const TXForm t = DeviceTransform();
  std::vector<TFloatPoint> pts;
  if (Bezier) {
    pts = FlattenBezier(t, TFloatPoint{float(FState.CurX), float(FState.CurY)}, Logical.data(), used);
  } else {
    for (const TFloatPoint &p : Logical)
      pts.push_back(ToDevice(t, p.X, p.Y));
  }
  LineThrough(std::move(pts), Logical[used - 1].X, Logical[used - 1].Y);
}

void TMetafileDC::LineThrough(std::vector<TFloatPoint> Device, double EndX, double EndY) {
  const TFloatPoint start = ToDevice(DeviceTransform(), FState.CurX, FState.CurY);
  FState.CurX = EndX;
  FState.CurY = EndY;
  if (FInPath) {
    if (!FFigureOpen) {
      FPath.push_back(TFigure{{start}, false});
      FFigureOpen = true;
    }
    auto &fig = FPath.back().Points;
    fig.insert(fig.end(), Device.begin(), Device.end());
    return;
  }
  TFigure f;
  f.Points.push_back(start);
  f.Points.insert(f.Points.end(), Device.begin(), Device.end());
  StrokeFigures(TFigures{std::move(f)});
}

// ---- Records ------------------------------------------------------------------------------

bool TMetafileDC::PlayPoly(uint32_t Type, const uint8_t *P, uint32_t Size) {
  TRecordReader r(P, Size);
  r.Skip(16); // bounds
  const uint32_t count = r.U32();
  const bool small = Type >= emrPolyBezier16;
  if (!r.Has(uint64_t(count) * (small ? 4 : 8))) return false;
  std::vector<TFloatPoint> logical(count);
  for (TFloatPoint &p : logical) {
    if (small) {
      const int16_t x = r.I16(), y = r.I16();
      p = TFloatPoint{float(x), float(y)};
    } else {
      const int32_t x = r.I32(), y = r.I32();
      p = TFloatPoint{float(x), float(y)};
    }
  }
  const uint32_t base = small ? Type - emrPolyBezier16 + emrPolyBezier : Type;
  const TXForm t = DeviceTransform();
  switch (base) {
  case emrPolygon:
  case emrPolyline: {
    TFigure f;
    for (const TFloatPoint &p : logical)
      f.Points.push_back(ToDevice(t, p.X, p.Y));
    if (base == emrPolygon)
      DrawClosed(TFigures{std::move(f)});
    else
      DrawOpen(TFigures{std::move(f)});
    return true;
  }
  case emrPolyBezier: {
    if (logical.empty()) return true;
    TFigure f;
    f.Points.push_back(ToDevice(t, logical[0].X, logical[0].Y));
    const auto rest = FlattenBezier(t, logical[0], logical.data() + 1, logical.size() - 1);
    f.Points.insert(f.Points.end(), rest.begin(), rest.end());
    DrawOpen(TFigures{std::move(f)});
    return true;
  }
  case emrPolylineTo:
    LineToPoints(logical, false);
    return true;
  case emrPolyBezierTo:
    LineToPoints(logical, true);
    return true;
  default:
    return false;
  }
}

bool TMetafileDC::PlayPolyPoly(uint32_t Type, const uint8_t *P, uint32_t Size) {
  TRecordReader r(P, Size);
  r.Skip(16);
  const uint32_t polys = r.U32(), total = r.U32();
  const bool small = Type == emrPolyPolygon16 || Type == emrPolyPolyline16;
  if (!r.Has(uint64_t(polys) * 4 + uint64_t(total) * (small ? 4 : 8))) return false;
  std::vector<uint32_t> counts(polys);
  uint64_t sum = 0;
  for (uint32_t &c : counts) {
    c = r.U32();
    sum += c;
  }
  if (sum != total) return false;
  const TXForm t = DeviceTransform();
  TFigures figures;
  for (uint32_t c : counts) {
    TFigure f;
    f.Points.reserve(c);
    for (uint32_t i = 0; i < c; ++i) {
      double x, y;
      if (small) {
        x = r.I16();
        y = r.I16();
      } else {
        x = r.I32();
        y = r.I32();
      }
      f.Points.push_back(ToDevice(t, x, y));
    }
    figures.push_back(std::move(f));
  }
  if (Type == emrPolyPolygon || Type == emrPolyPolygon16)
    DrawClosed(std::move(figures));
  else
    DrawOpen(std::move(figures));
  return true;
}

namespace {

// Stretches Source of Picture (picture pixels; reversed edges mirror it, as does a destination
// drawn reversed) onto Dest of Out, inside Clip.
void StretchOnto(TBitmap32 &Out, const TRect &Dest, const TRect &Clip, bool FlipX, bool FlipY,
                 const TBitmap32 &Picture, TRect Source, TResamplerKind Kind, TDrawMode Mode) {
  const bool mirrorX = FlipX != (Source.Right < Source.Left), mirrorY = FlipY != (Source.Bottom < Source.Top);
  Source = TRect{std::min(Source.Left, Source.Right), std::min(Source.Top, Source.Bottom),
                 std::max(Source.Left, Source.Right), std::max(Source.Top, Source.Bottom)};
  if (Source.IsEmpty()) return;
  const TBitmap32 *from = &Picture;
  TBitmap32 mirrored;
  if (mirrorX || mirrorY) {
    mirrored.SetSize(Picture.Width(), Picture.Height());
    for (int y = 0; y < Picture.Height(); ++y) {
      const TColor32 *src = Picture.ScanLine(mirrorY ? Picture.Height() - 1 - y : y);
      TColor32 *dst = mirrored.ScanLine(y);
      for (int x = 0; x < Picture.Width(); ++x)
        dst[x] = src[mirrorX ? Picture.Width() - 1 - x : x];
    }
    if (mirrorX)
      Source = TRect{Picture.Width() - Source.Right, Source.Top, Picture.Width() - Source.Left, Source.Bottom};
    if (mirrorY)
      Source = TRect{Source.Left, Picture.Height() - Source.Bottom, Source.Right, Picture.Height() - Source.Top};
    from = &mirrored;
  }
  StretchTransfer(Out, Dest, Clip, *from, Source, Kind, Mode, Out.CombineMode, 255);
}

// A stretched mask pixel standing for 0: black. White ones stand for 1, as do transparent ones
// (beyond the mask).
bool MaskZero(TColor32 C) { return C.A() != 0 && C.R() < 128; }

} // namespace

void TMetafileDC::DrawPicture(const TBitmap32 *Picture, const TRect &Source, double X, double Y, double W, double H,
                              uint32_t Rop, const TBlitMask *Mask) {
  // Only the box of the turned destination is kept: pictures are drawn upright.
  const TXForm t = DeviceTransform();
  const TFloatPoint a = ToDevice(t, X, Y), b = ToDevice(t, X + W, Y + H);
  if (!Finite(a) || !Finite(b)) return;
  auto clampInt = [](double v) { return int32_t(std::clamp(std::round(v), -1e9, 1e9)); };
  // A negative extent on either side mirrors the picture.
  const bool flipX = b.X < a.X, flipY = b.Y < a.Y;
  const TRect dest{clampInt(std::min(a.X, b.X)), clampInt(std::min(a.Y, b.Y)), clampInt(std::max(a.X, b.X)),
                   clampInt(std::max(a.Y, b.Y))};
  if (dest.IsEmpty()) return;
  if (Rop == ropSrcCopy && Picture && !Mask) {
    ForEachClip([&](const TRect &Clip) {
      StretchOnto(FTarget, dest, Clip, flipX, flipY, *Picture, Source, TResamplerKind::rkLinear, TDrawMode::dmBlend);
    });
    return;
  }
  // Other operations combine the stretched picture with the target pixel by pixel, over the
  // visible part of the destination only.
  const TRect visible = Intersection(dest, FSavedClip);
  if (visible.IsEmpty()) return;
  const TRect shifted{dest.Left - visible.Left, dest.Top - visible.Top, dest.Right - visible.Left,
                      dest.Bottom - visible.Top};
  const TRect whole{0, 0, visible.Width(), visible.Height()};
  TBitmap32 stretched, mask;
  if (Picture) {
    stretched.SetSize(visible.Width(), visible.Height());
    stretched.CombineMode = TCombineMode::cmBlend;
    StretchOnto(stretched, shifted, whole, flipX, flipY, *Picture, Source, TResamplerKind::rkLinear,
                TDrawMode::dmOpaque);
  }
  if (Mask) {
    mask.SetSize(visible.Width(), visible.Height());
    StretchOnto(mask, shifted, whole, flipX, flipY, *Mask->Bits, Mask->Source, TResamplerKind::rkNearest,
                TDrawMode::dmOpaque);
  }
  CombineRop(visible, Picture ? &stretched : nullptr, Rop, Mask ? &mask : nullptr, Mask ? Mask->BackCode : 0);
}

bool TMetafileDC::PlayBitmap(uint32_t Type, const uint8_t *P, uint32_t Size) {
  TRecordReader r(P, Size);
  r.Skip(16); // bounds
  TBlit b;
  if (Type == emrBitBlt || Type == emrStretchBlt) {
    b.XDest = r.I32(), b.YDest = r.I32(), b.CxDest = r.I32(), b.CyDest = r.I32();
    b.Rop = r.U32();
    b.XSrc = r.I32(), b.YSrc = r.I32();
    TRecordReader transform = r;
    r.Skip(24 + 4); // source transform (applied below, once the source size is known), background colour
    b.Usage = r.U32();
    b.OffBmi = r.U32(), b.CbBmi = r.U32(), b.OffBits = r.U32(), b.CbBits = r.U32();
    if (Type == emrStretchBlt)
      b.CxSrc = r.I32(), b.CySrc = r.I32();
    else
      b.CxSrc = b.CxDest, b.CySrc = b.CyDest;
    ReadSourceTransform(transform, b.XSrc, b.YSrc, b.CxSrc, b.CySrc);
  } else {
    b.XDest = r.I32(), b.YDest = r.I32(), b.XSrc = r.I32(), b.YSrc = r.I32(), b.CxSrc = r.I32(), b.CySrc = r.I32();
    b.OffBmi = r.U32(), b.CbBmi = r.U32(), b.OffBits = r.U32(), b.CbBits = r.U32();
    b.Usage = r.U32();
    if (Type == emrStretchDIBits) {
      b.Rop = r.U32();
      b.CxDest = r.I32(), b.CyDest = r.I32();
    } else {
      r.Skip(8); // first scan and scan count: the bits hold the whole picture
      b.Rop = ropSrcCopy;
      b.CxDest = b.CxSrc, b.CyDest = b.CySrc;
    }
    b.BottomUpSource = true;
  }
  if (!r.Ok()) return false;
  return Blit(P, Size, b, nullptr);
}

bool TMetafileDC::Blit(const uint8_t *P, uint32_t Size, const TBlit &B, const TBlitMask *Mask) {
  const uint8_t back = Mask ? Mask->BackCode : 0;
  if (B.CbBmi == 0) {
    if (RopUsesSource(B.Rop) || (Mask && RopUsesSource(uint32_t(back) << 16))) return false;
    if (Mask) {
      DrawPicture(nullptr, TRect{}, B.XDest, B.YDest, B.CxDest, B.CyDest, B.Rop, Mask);
      return true;
    }
    // No picture: a fill of the destination with the brush, black or white, or an operation
    // of the brush and the target alone.
    if (B.Rop != ropPatCopy && B.Rop != ropBlackness && B.Rop != ropWhiteness) {
      const TRect box = DeviceBox(B.XDest, B.YDest, double(B.XDest) + B.CxDest, double(B.YDest) + B.CyDest);
      CombineRop(box, nullptr, B.Rop);
      return true;
    }
    const TXForm x = DeviceTransform();
    TFigure f;
    f.Points = {ToDevice(x, B.XDest, B.YDest), ToDevice(x, double(B.XDest) + B.CxDest, B.YDest),
                ToDevice(x, double(B.XDest) + B.CxDest, double(B.YDest) + B.CyDest),
                ToDevice(x, B.XDest, double(B.YDest) + B.CyDest)};
    if (B.Rop == ropPatCopy) {
      // Blits draw the brush as it is, whatever the mix mode.
      const uint32_t mix = std::exchange(FState.Mix, MixCopy);
      FillFigures(TFigures{std::move(f)});
      FState.Mix = mix;
    } else
      FillSolid(std::move(f), B.Rop == ropBlackness ? 0 : 0xFFFFFF);
    return true;
  }
  const std::shared_ptr<const TBitmap32> picture = DecodeDib(P, Size, B.OffBmi, B.CbBmi, B.OffBits, B.CbBits,
                                                             MaxPictureSide, MaxPicturePixels, {B.Usage, Palette()});
  if (!picture) return false;
  // Source rows of a device-independent bitmap count from its bottom line.
  const int64_t top =
      B.BottomUpSource && !DibTopDown(P + B.OffBmi) ? int64_t(picture->Height()) - B.YSrc - B.CySrc : B.YSrc;
  const TRect source{ClampCoord(B.XSrc), ClampCoord(top), ClampCoord(int64_t(B.XSrc) + B.CxSrc),
                     ClampCoord(top + B.CySrc)};
  DrawPicture(picture.get(), source, B.XDest, B.YDest, B.CxDest, B.CyDest, B.Rop, Mask);
  return true;
}

bool TMetafileDC::PlayMaskBlt(const uint8_t *P, uint32_t Size) {
  TRecordReader r(P, Size);
  r.Skip(16); // bounds
  TBlit b;
  b.XDest = r.I32(), b.YDest = r.I32(), b.CxDest = r.I32(), b.CyDest = r.I32();
  const uint32_t rop4 = r.U32();
  b.XSrc = r.I32(), b.YSrc = r.I32();
  b.CxSrc = b.CxDest, b.CySrc = b.CyDest;
  ReadSourceTransform(r, b.XSrc, b.YSrc, b.CxSrc, b.CySrc);
  r.Skip(4); // background colour
  b.Usage = r.U32();
  b.OffBmi = r.U32(), b.CbBmi = r.U32(), b.OffBits = r.U32(), b.CbBits = r.U32();
  const int32_t xMask = r.I32(), yMask = r.I32();
  r.Skip(4); // the mask's colour usage: its bits are read as they stand
  const uint32_t offMask = r.U32(), cbMask = r.U32(), offMaskBits = r.U32(), cbMaskBits = r.U32();
  if (!r.Ok()) return false;
  // The low byte of the top word is the operation where the mask is 1, the top byte the one
  // where it is 0; a plain ternary operation (top byte 0) thus has blackness where the mask
  // is 0, as the system draws it.
  b.Rop = rop4 & 0x00FFFFFF;
  const uint8_t fore = uint8_t(rop4 >> 16), back = uint8_t(rop4 >> 24);
  // Without a mask the blit is a plain one with the foreground operation.
  if (cbMask == 0 || back == fore) return Blit(P, Size, b, nullptr);
  const std::shared_ptr<const TBitmap32> mask = DecodeMask(P, Size, offMask, cbMask, offMaskBits, cbMaskBits);
  if (!mask) return false;
  // The mask lies over the source pixel for pixel; beyond its edges it counts as 1, so that a
  // short mask never hides the picture.
  const TBlitMask m{mask.get(), TRect{ClampCoord(xMask), ClampCoord(yMask), ClampCoord(int64_t(xMask) + b.CxDest),
                                      ClampCoord(int64_t(yMask) + b.CyDest)},
                    back};
  return Blit(P, Size, b, &m);
}

bool TMetafileDC::PlayPlgBlt(const uint8_t *P, uint32_t Size) {
  TRecordReader r(P, Size);
  r.Skip(16); // bounds
  double corner[6]; // upper-left, upper-right and lower-left corners of the destination
  for (double &v : corner)
    v = r.I32();
  int32_t xSrc = r.I32(), ySrc = r.I32(), cxSrc = r.I32(), cySrc = r.I32();
  ReadSourceTransform(r, xSrc, ySrc, cxSrc, cySrc);
  r.Skip(4); // background colour
  const uint32_t usage = r.U32(), offBmi = r.U32(), cbBmi = r.U32(), offBits = r.U32(), cbBits = r.U32();
  const int32_t xMask = r.I32(), yMask = r.I32();
  r.Skip(4); // the mask's colour usage: its bits are read as they stand
  const uint32_t offMask = r.U32(), cbMask = r.U32(), offMaskBits = r.U32(), cbMaskBits = r.U32();
  if (!r.Ok()) return false;
  const std::shared_ptr<const TBitmap32> picture =
      DecodeDib(P, Size, offBmi, cbBmi, offBits, cbBits, MaxPictureSide, MaxPicturePixels, {usage, Palette()});
  if (!picture) return false;
  std::shared_ptr<const TBitmap32> mask;
  if (cbMask != 0 && !(mask = DecodeMask(P, Size, offMask, cbMask, offMaskBits, cbMaskBits))) return false;
  if (cxSrc == 0 || cySrc == 0) return true;
  // The source rectangle's unit square goes onto the parallelogram A + s (B - A) + t (C - A).
  const TXForm t = DeviceTransform();
  const TFloatPoint a = ToDevice(t, corner[0], corner[1]), b = ToDevice(t, corner[2], corner[3]),
                    c = ToDevice(t, corner[4], corner[5]);
  const double ux = double(b.X) - a.X, uy = double(b.Y) - a.Y, vx = double(c.X) - a.X, vy = double(c.Y) - a.Y;
  const double det = ux * vy - uy * vx;
  // Collinear corners make no parallelogram.
  if (!std::isfinite(det) || std::abs(det) < 1e-9) return true;
  const double xs[4] = {a.X, b.X, c.X, double(b.X) + vx}, ys[4] = {a.Y, b.Y, c.Y, double(b.Y) + vy};
  auto floorInt = [](double v) { return int32_t(std::clamp(std::floor(v), -1e9, 1e9)); };
  const TRect box{floorInt(*std::min_element(xs, xs + 4)), floorInt(*std::min_element(ys, ys + 4)),
                  floorInt(*std::max_element(xs, xs + 4)) + 1, floorInt(*std::max_element(ys, ys + 4)) + 1};
  const TBitmap32 &pic = *picture;
  ForEachClip([&](const TRect &Clip) {
    const TRect area = Intersection(Intersection(box, Clip), FSavedClip);
    for (int y = area.Top; y < area.Bottom; ++y) {
      TColor32 *row = FTarget.ScanLine(y);
      for (int x = area.Left; x < area.Right; ++x) {
        // The pixel's centre in the unit square, then in source pixels (nearest).
        const double dx = x + 0.5 - a.X, dy = y + 0.5 - a.Y;
        const double s = (dx * vy - dy * vx) / det, u = (ux * dy - uy * dx) / det;
        if (!(s >= 0 && s < 1 && u >= 0 && u < 1)) continue;
        const int64_t px = int64_t(std::floor(xSrc + s * cxSrc)), py = int64_t(std::floor(ySrc + u * cySrc));
        if (px < 0 || py < 0 || px >= pic.Width() || py >= pic.Height()) continue;
        if (mask) {
          // Mask 0 leaves the target; beyond the mask's edges it counts as 1.
          const int64_t mx = px - xSrc + xMask, my = py - ySrc + yMask;
          if (mx >= 0 && my >= 0 && mx < mask->Width() && my < mask->Height() &&
              MaskZero(mask->Pixel(int(mx), int(my))))
            continue;
        }
        row[x] = MergeReg(pic.Pixel(int(px), int(py)), row[x]);
      }
    }
  });
  return true;
}

void TMetafileDC::CombineRop(const TRect &Box, const TBitmap32 *Source, uint32_t Rop, const TBitmap32 *Mask,
                             uint8_t BackCode) {
  const uint8_t foreCode = uint8_t(Rop >> 16);
  const uint32_t pattern =
      FState.Brush && FState.Brush->Brush.Style != bsNullStyle ? Rgb(FState.Brush->Brush.Color).ARGB : 0;
  ForEachClip([&](const TRect &Clip) {
    const TRect area = Intersection(Intersection(Box, Clip), FSavedClip);
    for (int y = area.Top; y < area.Bottom; ++y) {
      TColor32 *row = FTarget.ScanLine(y);
      const TColor32 *from = Source ? Source->ScanLine(y - Box.Top) : nullptr;
      const TColor32 *mask = Mask ? Mask->ScanLine(y - Box.Top) : nullptr;
      for (int x = area.Left; x < area.Right; ++x) {
        const uint8_t code = mask && MaskZero(mask[x - Box.Left]) ? BackCode : foreCode;
        if (code == 0xAA) continue; // the target as it is
        if (code == 0xCC && from) {
          // The picture as it is, as the plain copy draws it (none beyond its edges).
          row[x] = MergeReg(from[x - Box.Left], row[x]);
          continue;
        }
        const bool paper = row[x].A() == 0;
        const uint32_t d = paper ? 0xFFFFFF : row[x].ARGB, src = from ? from[x - Box.Left].ARGB : 0;
        const uint32_t result = Rop3(code, pattern, src, d) & 0xFFFFFF;
        // A transparent pixel stands for white paper and stays transparent where the
        // operation leaves the paper white.
        if (!(paper && result == 0xFFFFFF)) row[x] = TColor32(0xFF000000u | result);
      }
    }
  });
}

void TMetafileDC::FillSolid(TFigure Figure, uint32_t ColorRef) {
  const TGdiObjectRef brush = FState.Brush;
  auto o = std::make_shared<TGdiObject>();
  o->Kind = TGdiObject::goBrush;
  o->Brush.Color = ColorRef;
  FState.Brush = std::move(o);
  const uint32_t mix = std::exchange(FState.Mix, MixCopy);
  FillFigures(TFigures{std::move(Figure)});
  FState.Mix = mix;
  FState.Brush = brush;
}

TGlyphFace *TMetafileDC::Face(const TLogFont &Font) {
  const uint8_t style = uint8_t((Font.Weight >= 600 ? gsBold : 0) | (Font.Italic ? gsItalic : 0));
  auto key = std::make_pair(Font.FaceName, style);
  auto found = FFaces.find(key);
  if (found != FFaces.end()) return found->second.get();
  if (!FGlyphs) FGlyphs = std::make_unique<TGlyphContext>();
  // Without a name, fontconfig's choice for a plain sans-serif face.
  std::unique_ptr<TGlyphFace> face =
      FGlyphs->CreateFace(Font.FaceName.isEmpty() ? QStringLiteral("sans-serif") : Font.FaceName, style);
  return FFaces.emplace(key, std::move(face)).first->second.get();
}

bool TMetafileDC::PlayText(const uint8_t *P, uint32_t Size) {
  TRecordReader r(P, Size);
  r.Skip(16 + 4 + 8); // bounds, graphics mode, scales
  const double refX = r.I32(), refY = r.I32();
  const uint32_t count = r.U32(), offString = r.U32(), options = r.U32();
  const double rl = r.I32(), rt = r.I32(), rr = r.I32(), rb = r.I32();
  const uint32_t offDx = r.U32();
  if (!r.Ok() || count > 65536 || uint64_t(offString) + uint64_t(count) * 2 > Size) return false;
  const bool advances = offDx != 0 && uint64_t(offDx) + uint64_t(count) * 4 <= Size;
  auto u16 = [P](uint64_t At) { return uint16_t(P[At] | P[At + 1] << 8); };
  auto i32 = [P](uint64_t At) {
    return int32_t(uint32_t(P[At]) | uint32_t(P[At + 1]) << 8 | uint32_t(P[At + 2]) << 16 | uint32_t(P[At + 3]) << 24);
  };
  // The opaque option fills its rectangle with the background colour first.
  if (options & 0x2) {
    const TXForm x = DeviceTransform();
    TFigure box;
    box.Points = {ToDevice(x, rl, rt), ToDevice(x, rr, rt), ToDevice(x, rr, rb), ToDevice(x, rl, rb)};
    FillSolid(std::move(box), FState.BkColor);
  }
  if (count == 0) return true;
  if (!FState.Font) return false;
  const TLogFont &font = FState.Font->Font;
  TGlyphFace *face = Face(font);
  if (!face) return false;
  const double cell = std::max(1, face->Ascent() + face->Descent());
  // Logical units per font unit: the em is the height of a negative height, the cell's
  // height of a positive one.
  const double logicalHeight = font.Height == 0 ? 12 : std::abs(double(font.Height));
  const double unit = (font.Height > 0 ? logicalHeight / cell : logicalHeight / 1000);
  // Glyphs stand upright on the target whatever the mapping's direction; their size follows
  // its scale.
  const TXForm x = DeviceTransform();
  const double sx = std::hypot(x.M11, x.M12), sy = std::hypot(x.M21, x.M22);
  const double angle = font.Escapement * Pi / 1800;
  const double ca = std::cos(angle), sa = std::sin(angle);
  if (!std::isfinite(sx * sy * unit) || sx * unit * 1000 > 1e6 || sy * unit * 1000 > 1e6) return false;

  std::vector<TGlyphMetrics> metrics(count);
  std::vector<TGlyphOutlineRecords> outlines(count);
  std::vector<double> advance(count);
  double width = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (!face->LoadGlyph(u16(uint64_t(offString) + 2 * i), metrics[i], outlines[i])) outlines[i].clear();
    advance[i] = advances ? double(i32(uint64_t(offDx) + 4 * i)) : metrics[i].AdvanceX * unit;
    width += advance[i];
  }
  // The reference point, or the current position, moved to the pen's start by the alignment.
  const bool updateCp = (FState.TextAlign & 1) != 0;
  double penX = updateCp ? FState.CurX : refX, penY = updateCp ? FState.CurY : refY;
  const uint32_t horizontal = FState.TextAlign & 6, vertical = FState.TextAlign & 24;
  double alongX = horizontal == 6 ? -width / 2 : horizontal == 2 ? -width : 0;
  // Offsets in target pixels from the reference point, before the escapement turns them.
  const double ascent = face->Ascent() * unit, descent = face->Descent() * unit;
  const double baseline = vertical == 24 ? 0 : vertical == 8 ? -descent : ascent;
  const TFloatPoint origin = ToDevice(x, penX, penY);
  auto place = [&](double Dx, double Dy) { // Dx right, Dy down, in logical units along the text
    const double px = Dx * sx, py = Dy * sy;
    return TFloatPoint{float(origin.X + px * ca + py * sa), float(origin.Y - px * sa + py * ca)};
  };
  if (FState.BkMode == 2 && !(options & 0x2)) {
    TFigure box;
    const double top = baseline - ascent, bottom = baseline + descent;
    box.Points = {place(alongX, top), place(alongX + width, top), place(alongX + width, bottom), place(alongX, bottom)};
    FillSolid(std::move(box), FState.BkColor);
  }
  TArrayOfArrayOfFloatPoint polygons;
  for (uint32_t i = 0; i < count; ++i) {
    auto pt = [&](TFixedPoint F) { return place(alongX + F.X / 65536.0 * unit, baseline - F.Y / 65536.0 * unit); };
    for (const TGlyphContour &c : outlines[i]) {
      TArrayOfFloatPoint poly{pt(c.Start)};
      TFixedPoint last = c.Start;
      for (const TGlyphCurve &curve : c.Curves) {
        const std::vector<TFixedPoint> &q = curve.Points;
        if (curve.Type == TGlyphCurveType::gctLine) {
          for (const TFixedPoint &p : q)
            poly.push_back(pt(p));
          if (!q.empty()) last = q.back();
        } else if (curve.Type == TGlyphCurveType::gctQSpline && !q.empty()) {
          // Consecutive control points imply the on-curve point halfway between them.
          TFixedPoint from = last;
          for (size_t k = 0; k + 1 < q.size(); ++k) {
            const TFixedPoint control = q[k];
            const TFixedPoint to =
                k + 2 < q.size() ? TFixedPoint{(q[k].X + q[k + 1].X) / 2, (q[k].Y + q[k + 1].Y) / 2} : q[k + 1];
            for (int step = 1; step <= 8; ++step) {
              const double t = step / 8.0, u = 1 - t;
              poly.push_back(pt(TFixedPoint{int32_t(u * u * from.X + 2 * u * t * control.X + t * t * to.X),
                                            int32_t(u * u * from.Y + 2 * u * t * control.Y + t * t * to.Y)}));
            }
            from = to;
          }
          last = q.back();
        } else if (curve.Type == TGlyphCurveType::gctCubic) {
          TFixedPoint from = last;
          for (size_t k = 0; k + 3 <= q.size(); k += 3) {
            for (int step = 1; step <= 8; ++step) {
              const double t = step / 8.0, u = 1 - t;
              const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
              poly.push_back(pt(TFixedPoint{int32_t(w0 * from.X + w1 * q[k].X + w2 * q[k + 1].X + w3 * q[k + 2].X),
                                            int32_t(w0 * from.Y + w1 * q[k].Y + w2 * q[k + 1].Y + w3 * q[k + 2].Y)}));
            }
            from = q[k + 2];
          }
          if (!q.empty()) last = q.back();
        }
      }
      if (poly.size() >= 3) polygons.push_back(std::move(poly));
    }
    alongX += advance[i];
  }
  if (updateCp) {
    FState.CurX = penX + width;
    FFigureOpen = false;
  }
  // Underline and strike-out run under the whole text, filled apart from the glyphs so that
  // their windings do not cancel.
  TArrayOfArrayOfFloatPoint lines;
  auto line = [&](double Top, double Thickness) {
    const double start = alongX - width, bottom = Top + std::max(Thickness, 1 / std::max(sy, 1e-9));
    lines.push_back({place(start, Top), place(start + width, Top), place(start + width, bottom), place(start, bottom)});
  };
  if (font.Underline)
    line(baseline + (face->UnderlinePosition() - face->UnderlineThickness() / 2.0) * unit,
         face->UnderlineThickness() * unit);
  if (font.StrikeOut) line(baseline - face->StrikeOutPosition() * unit, face->StrikeOutSize() * unit);
  if (polygons.empty() && lines.empty()) return true;
  const TColor32 color = Rgb(FState.TextColor);
  ForEachClip([&](const TRect &) {
    if (!polygons.empty()) FillPolyPolygon(FTarget, polygons, color, TPolyFillMode::pfNonZero);
    if (!lines.empty()) FillPolyPolygon(FTarget, lines, color, TPolyFillMode::pfNonZero);
  });
  return true;
}

bool TMetafileDC::PlayObject(THandleTable &Table, uint32_t Type, const uint8_t *P, uint32_t Size) {
  TRecordReader r(P, Size);
  const uint32_t index = r.U32();
  if (!r.Ok()) return false;
  auto o = std::make_shared<TGdiObject>();
  switch (Type) {
  case emrCreatePen: {
    o->Kind = TGdiObject::goPen;
    o->Pen.Style = r.U32();
    o->Pen.Width = r.I32();
    r.Skip(4);
    o->Pen.Color = r.U32();
    if (!r.Ok()) return false;
    o->Pen.Width = std::max(o->Pen.Width, 0);
    // Only solid, null and inside-frame pens are wider than a pixel; others draw solid then.
    const uint32_t s = o->Pen.Style & psStyleMask;
    if (o->Pen.Width > 1 && s >= psDashStyle && s <= psDashDotDotStyle) o->Pen.Style &= ~psStyleMask;
    break;
  }
  case emrExtCreatePen: {
    r.Skip(16); // bitmap of a pattern pen: drawn in the pen's colour instead
    o->Kind = TGdiObject::goPen;
    o->Pen.Style = r.U32();
    o->Pen.Width = int32_t(std::min<uint32_t>(r.U32(), 0x7FFFFFFF));
    const uint32_t brushStyle = r.U32();
    o->Pen.Color = r.U32();
    r.Skip(4); // hatch
    const uint32_t entries = r.U32();
    if (!r.Ok()) return false;
    if ((o->Pen.Style & psStyleMask) == psUserStyle) {
      if (!r.Has(uint64_t(entries) * 4)) return false;
      for (uint32_t i = 0; i < entries; ++i)
        o->Pen.Dashes.push_back(r.U32());
    }
    if (brushStyle == bsNullStyle) o->Pen.Style = (o->Pen.Style & ~psStyleMask) | psNullStyle;
    break;
  }
  case emrCreateBrushIndirect: {
    o->Kind = TGdiObject::goBrush;
    const uint32_t style = r.U32();
    o->Brush.Color = r.U32();
    o->Brush.Hatch = r.U32();
    if (!r.Ok()) return false;
    o->Brush.Style = style == bsNullStyle                                       ? bsNullStyle
                     : style == bsHatchedStyle && o->Brush.Hatch <= hsDiagCross ? bsHatchedStyle
                                                                                : bsSolidStyle;
    break;
  }
  case emrExtCreateFontIndirectW: {
    o->Kind = TGdiObject::goFont;
    o->Font.Height = r.I32();
    r.Skip(4); // width: the face's own proportions are kept
    o->Font.Escapement = r.I32();
    r.Skip(4); // orientation
    o->Font.Weight = r.I32();
    const uint32_t flags = r.U32(); // italic, underline, strike-out, character set
    r.Skip(4);                      // precisions, quality, pitch and family
    if (!r.Ok()) return false;
    o->Font.Italic = (flags & 0xFF) != 0;
    o->Font.Underline = (flags >> 8 & 0xFF) != 0;
    o->Font.StrikeOut = (flags >> 16 & 0xFF) != 0;
    for (int i = 0; i < 32 && r.Has(2); ++i) {
      const uint16_t c = uint16_t(r.I16());
      if (c == 0) break;
      o->Font.FaceName.append(QChar(c));
    }
    break;
  }
  case emrCreateMonoBrush:
  case emrCreateDibPatternBrushPt: {
    const uint32_t usage = r.U32();
    const uint32_t offBmi = r.U32(), cbBmi = r.U32(), offBits = r.U32(), cbBits = r.U32();
    if (!r.Ok()) return false;
    o->Kind = TGdiObject::goBrush;
    // A monochrome brush shows its bits in the colours of the moment it is drawn.
    o->Brush.Mono = Type == emrCreateMonoBrush && DibBitCount(P, Size, offBmi, cbBmi) == 1;
    // Palette indices take the palette selected now.
    o->Brush.Pattern = DecodeDib(P, Size, offBmi, cbBmi, offBits, cbBits, MaxPatternSide,
                                 MaxPatternSide * MaxPatternSide, {usage, Palette(), o->Brush.Mono});
    // A pattern that cannot be read leaves a slot that selects nothing.
    if (!o->Brush.Pattern) o->Kind = TGdiObject::goOther;
    o->Brush.Style = bsPatternStyle;
    break;
  }
  default:
    return false;
  }
  if (index == 0 || index >= uint32_t(Table.Count())) return false;
  Table.Set(index, std::move(o));
  return true;
}

const std::vector<uint32_t> *TMetafileDC::Palette() const {
  return FState.Palette ? FState.Palette->Palette.get() : nullptr;
}

TColor32 TMetafileDC::Rgb(uint32_t ColorRef) const { return ColorRefToColor32(PaletteColorRef(ColorRef, Palette())); }

bool TMetafileDC::PlayPalette(THandleTable &Table, uint32_t Type, const uint8_t *P, uint32_t Size) {
  TRecordReader r(P, Size);
  if (Type == emrRealizePalette) return true;
  const uint32_t index = r.U32();
  if (!r.Ok()) return false;
  // Entries are red, green, blue and flags: a colour value once the flags are masked off.
  auto readEntries = [&r](uint32_t Count, uint32_t *Out) {
    if (!r.Has(uint64_t(Count) * 4)) return false;
    for (uint32_t i = 0; i < Count; ++i)
      Out[i] = r.U32() & 0xFFFFFF;
    return true;
  };
  if (Type == emrCreatePalette) {
    r.I16(); // version
    const uint32_t count = uint16_t(r.I16());
    auto entries = std::make_shared<std::vector<uint32_t>>(count);
    if (!r.Ok() || !readEntries(count, entries->data()) || index == 0 || index >= uint32_t(Table.Count())) return false;
    auto o = std::make_shared<TGdiObject>();
    o->Kind = TGdiObject::goPalette;
    o->Palette = std::move(entries);
    Table.Set(index, std::move(o));
    return true;
  }
  if (Type == emrSelectPalette && (index & StockBit)) {
    if ((index & ~StockBit) != 15) return false; // the default palette
    FState.Palette = nullptr;
    return true;
  }
  TGdiObjectRef o = Table.Get(index);
  if (!o || o->Kind != TGdiObject::goPalette) return false;
  std::vector<uint32_t> &e = *o->Palette;
  if (Type == emrSelectPalette) {
    FState.Palette = std::move(o);
    return true;
  }
  const uint32_t a = r.U32();
  if (Type == emrResizePalette) {
    if (!r.Ok() || a > MaxPaletteEntries) return false;
    e.resize(a, 0); // new entries black
    return true;
  }
  const uint32_t count = r.U32();
  if (!r.Ok() || count > MaxPaletteEntries) return false;
  std::vector<uint32_t> fresh(count);
  if (!readEntries(count, fresh.data())) return false;
  // Entries beyond the palette's end are left out.
  for (uint64_t i = 0; i < count && a + i < e.size(); ++i)
    e[size_t(a + i)] = fresh[size_t(i)];
  return true;
}

bool TMetafileDC::Play(THandleTable &Table, const TMetafileRecord &Record) {
  const uint8_t *p = Record.Bytes;
  const uint32_t size = Record.Size;
  if (!p || size < 8) return false;
  TRecordReader r(p, size);
  switch (Record.Type) {
  case emrHeader:
  case emrEof:
    return true;

  case emrPolyBezier:
  case emrPolygon:
  case emrPolyline:
  case emrPolyBezierTo:
  case emrPolylineTo:
  case emrPolyBezier16:
  case emrPolygon16:
  case emrPolyline16:
  case emrPolyBezierTo16:
  case emrPolylineTo16:
    return PlayPoly(Record.Type, p, size);

  case emrPolyPolyline:
  case emrPolyPolygon:
  case emrPolyPolyline16:
  case emrPolyPolygon16:
    return PlayPolyPoly(Record.Type, p, size);

  case emrRectangle:
  case emrEllipse:
  case emrRoundRect: {
    const double l = r.I32(), t = r.I32(), rt = r.I32(), b = r.I32();
    const double w = Record.Type == emrRoundRect ? r.I32() : 0, h = Record.Type == emrRoundRect ? r.I32() : 0;
    if (!r.Ok()) return false;
    const TXForm x = DeviceTransform();
    if (Record.Type == emrEllipse) {
      DrawClosed(TFigures{Ellipse(x, l, t, rt, b)});
    } else if (Record.Type == emrRoundRect) {
      DrawClosed(TFigures{RoundRect(x, l, t, rt, b, w, h)});
    } else {
      TFigure f;
      f.Points = {ToDevice(x, l, t), ToDevice(x, rt, t), ToDevice(x, rt, b), ToDevice(x, l, b)};
      DrawClosed(TFigures{std::move(f)});
    }
    return true;
  }

  case emrArc:
  case emrChord:
  case emrPie:
  case emrArcTo: {
    const double l = r.I32(), t = r.I32(), rt = r.I32(), b = r.I32();
    const double x0 = r.I32(), y0 = r.I32(), x1 = r.I32(), y1 = r.I32();
    if (!r.Ok()) return false;
    const double cx = (l + rt) / 2, cy = (t + b) / 2, rx = std::abs(rt - l) / 2, ry = std::abs(b - t) / 2;
    if (rx == 0 || ry == 0) return true;
    // The arc runs between the rays from the centre through the start and end points.
    const double a0 = std::atan2(-(y0 - cy) / ry, (x0 - cx) / rx), a1 = std::atan2(-(y1 - cy) / ry, (x1 - cx) / rx);
    double sweep = a1 - a0;
    if (FState.ArcClockwise) {
      if (sweep >= 0) sweep -= 2 * Pi;
    } else if (sweep <= 0) {
      sweep += 2 * Pi;
    }
    const TXForm x = DeviceTransform();
    std::vector<TFloatPoint> arc = ArcPoints(x, cx, cy, rx, ry, a0, sweep);
    if (Record.Type == emrArcTo) {
      // A line from the current position to the arc's start, then the arc.
      LineThrough(std::move(arc), cx + rx * std::cos(a0 + sweep), cy - ry * std::sin(a0 + sweep));
      return true;
    }
    TFigure f;
    f.Points = std::move(arc);
    if (Record.Type == emrPie) f.Points.push_back(ToDevice(x, cx, cy));
    if (Record.Type == emrArc)
      DrawOpen(TFigures{std::move(f)});
    else
      DrawClosed(TFigures{std::move(f)});
    return true;
  }
  case emrAngleArc: {
    const double cx = r.I32(), cy = r.I32(), radius = r.U32();
    const double start = r.F32() * Pi / 180, sweep = r.F32() * Pi / 180;
    if (!r.Ok() || !std::isfinite(start) || !std::isfinite(sweep)) return false;
    const TXForm x = DeviceTransform();
    LineThrough(ArcPoints(x, cx, cy, radius, radius, start, sweep), cx + radius * std::cos(start + sweep),
                cy - radius * std::sin(start + sweep));
    return true;
  }
  case emrSetArcDirection: {
    const uint32_t d = r.U32();
    if (!r.Ok() || (d != 1 && d != 2)) return false;
    FState.ArcClockwise = d == 2;
    return true;
  }

  case emrSetPixelV: {
    const double x = r.I32(), y = r.I32();
    const uint32_t color = r.U32();
    if (!r.Ok()) return false;
    // The box of one logical unit, at least one target pixel.
    TRect box = DeviceBox(x, y, x + 1, y + 1);
    box.Right = std::max(box.Right, box.Left + 1);
    box.Bottom = std::max(box.Bottom, box.Top + 1);
    const TColor32 c = Rgb(color);
    ForEachClip([&](const TRect &Clip) {
      const TRect area = Intersection(Intersection(box, Clip), FSavedClip);
      if (area.IsEmpty()) return;
      for (int py = area.Top; py < area.Bottom; ++py)
        std::fill(FTarget.ScanLine(py) + area.Left, FTarget.ScanLine(py) + area.Right, c);
    });
    FTarget.Changed();
    return true;
  }

  case emrSelectPalette:
  case emrCreatePalette:
  case emrSetPaletteEntries:
  case emrResizePalette:
  case emrRealizePalette:
    return PlayPalette(Table, Record.Type, p, size);

  case emrExtFloodFill: {
    const double x = r.I32(), y = r.I32();
    const uint32_t color = r.U32(), mode = r.U32();
    if (!r.Ok() || mode > 1) return false;
    FloodFill(x, y, color, mode == 1 ? TFloodKind::fkSurface : TFloodKind::fkBorder);
    return true;
  }

  case emrMoveToEx: {
    const double x = r.I32(), y = r.I32();
    if (!r.Ok()) return false;
    FState.CurX = x;
    FState.CurY = y;
    FFigureOpen = false;
    return true;
  }
  case emrLineTo: {
    const float x = float(r.I32()), y = float(r.I32());
    if (!r.Ok()) return false;
    LineToPoints({TFloatPoint{x, y}}, false);
    return true;
  }

  case emrBeginPath:
    FPath.clear();
    FInPath = true;
    FFigureOpen = false;
    return true;
  case emrEndPath:
    FInPath = false;
    FFigureOpen = false;
    return true;
  case emrAbortPath:
    FPath.clear();
    FInPath = false;
    FFigureOpen = false;
    return true;
  case emrCloseFigure:
    if (FInPath && FFigureOpen && !FPath.empty()) {
      FPath.back().Closed = true;
      FFigureOpen = false;
    }
    return true;
  case emrFlattenPath:
    return true; // paths are kept flat
  case emrFillPath:
  case emrStrokePath:
  case emrStrokeAndFillPath:
  case emrSelectClipPath: {
    if (FInPath) return false; // GDI refuses to use a path that is still open
    TFigures path = std::move(FPath);
    FPath.clear();
    if (Record.Type == emrFillPath || Record.Type == emrStrokeAndFillPath) FillFigures(path);
    if (Record.Type == emrStrokePath || Record.Type == emrStrokeAndFillPath) StrokeFigures(path);
    if (Record.Type != emrSelectClipPath) return true;
    // The path's inside, as filling it would cover it, combined with the clipping region.
    const uint32_t mode = r.U32();
    TRegion region;
    if (!r.Ok() || !PathRegion(path, region)) return false;
    return CombineRegion(region, mode);
  }

  case emrSetMapMode:
    SetMapMode(r.U32());
    return r.Ok();
  case emrSetWindowExtEx:
  case emrSetViewportExtEx: {
    const double x = r.I32(), y = r.I32();
    if (!r.Ok()) return false;
    if (FState.MapMode != mmIsotropic && FState.MapMode != mmAnisotropic) return true;
    if (x == 0 || y == 0) return false;
    if (Record.Type == emrSetWindowExtEx) {
      FState.WinExtX = x;
      FState.WinExtY = y;
    } else {
      FState.VpExtX = x;
      FState.VpExtY = y;
    }
    return true;
  }
  case emrSetWindowOrgEx:
  case emrSetViewportOrgEx: {
    const double x = r.I32(), y = r.I32();
    if (!r.Ok()) return false;
    if (Record.Type == emrSetWindowOrgEx) {
      FState.WinOrgX = x;
      FState.WinOrgY = y;
    } else {
      FState.VpOrgX = x;
      FState.VpOrgY = y;
    }
    return true;
  }
  case emrScaleViewportExtEx:
  case emrScaleWindowExtEx: {
    const double xn = r.I32(), xd = r.I32(), yn = r.I32(), yd = r.I32();
    if (!r.Ok() || xd == 0 || yd == 0 || xn == 0 || yn == 0) return false;
    if (FState.MapMode != mmIsotropic && FState.MapMode != mmAnisotropic) return true;
    double &ex = Record.Type == emrScaleViewportExtEx ? FState.VpExtX : FState.WinExtX;
    double &ey = Record.Type == emrScaleViewportExtEx ? FState.VpExtY : FState.WinExtY;
    ex = ex * xn / xd;
    ey = ey * yn / yd;
    return true;
  }
  case emrSetWorldTransform:
  case emrModifyWorldTransform: {
    TXForm x;
    x.M11 = r.F32();
    x.M12 = r.F32();
    x.M21 = r.F32();
    x.M22 = r.F32();
    x.Dx = r.F32();
    x.Dy = r.F32();
    const uint32_t mode = Record.Type == emrModifyWorldTransform ? r.U32() : 4;
    if (!r.Ok()) return false;
    for (double v : {x.M11, x.M12, x.M21, x.M22, x.Dx, x.Dy})
      if (!std::isfinite(v)) return false;
    switch (mode) {
    case 1:
      FState.World = TXForm{};
      return true;
    case 2:
      FState.World = x.Then(FState.World);
      return true;
    case 3:
      FState.World = FState.World.Then(x);
      return true;
    case 4:
      FState.World = x;
      return true;
    default:
      return false;
    }
  }

  case emrSaveDC:
    if (FSaved.size() >= MaxSavedStates) return false;
    FSaved.push_back(FState);
    return true;
  case emrRestoreDC: {
    const int32_t n = r.I32();
    if (!r.Ok()) return false;
    // Negative: relative to the newest saved state; positive: the n-th saved state.
    const int64_t keep = n < 0 ? int64_t(FSaved.size()) + n : int64_t(n) - 1;
    if (keep < 0 || keep >= int64_t(FSaved.size())) return false;
    FState = FSaved[size_t(keep)];
    FSaved.resize(size_t(keep));
    ApplyClip();
    return true;
  }

  case emrSetRop2: {
    const uint32_t v = r.U32();
    if (!r.Ok() || v < 1 || v > 16) return false;
    FState.Mix = v;
    return true;
  }
  case emrSetPolyFillMode:
  case emrSetBkMode: {
    const uint32_t v = r.U32();
    if (!r.Ok() || (v != 1 && v != 2)) return false;
    (Record.Type == emrSetPolyFillMode ? FState.PolyFillMode : FState.BkMode) = v;
    return true;
  }
  case emrSetBkColor: {
    const uint32_t c = r.U32();
    if (!r.Ok()) return false;
    FState.BkColor = c;
    return true;
  }
  case emrSetMiterLimit: {
    const float m = r.F32();
    if (!r.Ok() || !std::isfinite(m) || m < 1) return false;
    FState.MiterLimit = m;
    return true;
  }

  case emrIntersectClipRect:
  case emrExcludeClipRect: {
    const double l = r.I32(), t = r.I32(), rt = r.I32(), b = r.I32();
    if (!r.Ok()) return false;
    // The rectangle is taken as the box around it in target pixels.
    const TRect box = DeviceBox(l, t, rt, b);
    if (Record.Type == emrIntersectClipRect) return SetRegion(IntersectRegions(FState.Region, {box}, MaxRegionRects));
    return SetRegion(Subtract(FState.Region, box));
  }
  case emrOffsetClipRgn: {
    const double dx = r.I32(), dy = r.I32();
    if (!r.Ok()) return false;
    const TXForm x = DeviceTransform();
    const double ox = x.M11 * dx + x.M21 * dy, oy = x.M12 * dx + x.M22 * dy;
    if (!std::isfinite(ox) || !std::isfinite(oy) || std::abs(ox) > 1e8 || std::abs(oy) > 1e8) return false;
    const int32_t mx = int32_t(std::lround(ox)), my = int32_t(std::lround(oy));
    TRegion moved;
    for (const TRect &k : FState.Region) {
      const TRect m{k.Left + mx, k.Top + my, k.Right + mx, k.Bottom + my};
      const TRect i = Intersection(m, FSavedClip);
      if (!i.IsEmpty()) moved.push_back(i);
    }
    return SetRegion(std::move(moved));
  }
  case emrExtSelectClipRgn: {
    const uint32_t cb = r.U32(), mode = r.U32();
    if (!r.Ok() || mode < 1 || mode > 5) return false;
    if (cb == 0) {
      if (mode != 5) return false;
      return SetRegion({FSavedClip}); // no region: the whole target
    }
    // The rectangles are in reference-device pixels.
    const TXForm &p = FPlayback;
    auto clampInt = [](double v) { return int32_t(std::clamp(std::isfinite(v) ? std::round(v) : 0.0, -1e9, 1e9)); };
    TRegion fresh;
    if (!ReadRegionData(
            r, cb, FSavedClip,
            [&p, &clampInt](double L, double T, double R, double B) {
              const TRect k{clampInt(p.X(L, T)), clampInt(p.Y(L, T)), clampInt(p.X(R, B)), clampInt(p.Y(R, B))};
              return TRect{std::min(k.Left, k.Right), std::min(k.Top, k.Bottom), std::max(k.Left, k.Right),
                           std::max(k.Top, k.Bottom)};
            },
            fresh))
      return false;
    return CombineRegion(fresh, mode);
  }
  case emrFillRgn:
  case emrFrameRgn:
  case emrInvertRgn:
  case emrPaintRgn: {
    // The bounds, the region's size, the brush (fill and frame), the frame's width and height,
    // then the region in logical units.
    r.Skip(16);
    const uint32_t cb = r.U32();
    const bool brushed = Record.Type == emrFillRgn || Record.Type == emrFrameRgn;
    const uint32_t brushIndex = brushed ? r.U32() : 0;
    const double frameW = Record.Type == emrFrameRgn ? r.I32() : 0, frameH = Record.Type == emrFrameRgn ? r.I32() : 0;
    if (!r.Ok()) return false;
    TRegion area;
    if (!ReadRegionData(
            r, cb, FSavedClip, [this](double L, double T, double R, double B) { return DeviceBox(L, T, R, B); }, area))
      return false;
    if (Record.Type == emrInvertRgn) {
      for (const TRect &k : area)
        CombineRop(k, nullptr, ropDstInvert);
      FTarget.Changed();
      return true;
    }
    TGdiObjectRef brush = FState.Brush;
    if (brushed) {
      brush = (brushIndex & StockBit) ? StockObject(brushIndex & ~StockBit) : Table.Get(brushIndex);
      if (!brush || brush->Kind != TGdiObject::goBrush) return false;
    }
    if (Record.Type == emrFrameRgn) {
      // The frame's strokes in target pixels, one at least.
      const TRect stroke = DeviceBox(0, 0, frameW, frameH);
      area = FrameOf(area, std::clamp(stroke.Width(), 1, 1 << 20), std::clamp(stroke.Height(), 1, 1 << 20),
                     MaxRegionRects);
    }
    return FillArea(area, brush);
  }

  case emrSelectObject: {
    const uint32_t index = r.U32();
    if (!r.Ok()) return false;
    TGdiObjectRef o = (index & StockBit) ? StockObject(index & ~StockBit) : Table.Get(index);
    if (!o || o->Kind == TGdiObject::goOther) return false;
    SelectObject(std::move(o));
    return true;
  }
  case emrDeleteObject: {
    const uint32_t index = r.U32();
    if (!r.Ok() || (index & StockBit)) return false;
    // A selected object stays in use until another one is selected.
    Table.Set(index, nullptr);
    return true;
  }
  case emrCreatePen:
  case emrExtCreatePen:
  case emrCreateBrushIndirect:
  case emrCreateMonoBrush:
  case emrCreateDibPatternBrushPt:
  case emrExtCreateFontIndirectW:
    return PlayObject(Table, Record.Type, p, size);

  case emrExtTextOutW:
    return PlayText(p, size);
  case emrSetTextColor:
  case emrSetTextAlign: {
    const uint32_t v = r.U32();
    if (!r.Ok()) return false;
    if (Record.Type == emrSetTextColor)
      FState.TextColor = v;
    else
      FState.TextAlign = v;
    return true;
  }

  case emrBitBlt:
  case emrStretchBlt:
  case emrSetDIBitsToDevice:
  case emrStretchDIBits:
    return PlayBitmap(Record.Type, p, size);
  case emrMaskBlt:
    return PlayMaskBlt(p, size);
  case emrPlgBlt:
    return PlayPlgBlt(p, size);

  default:
    return false;
  }
}

// ---------------------------------------------------------------------------------------------

bool PlayEnhMetaFileRecord(TMetafileDC &DC, THandleTable &Table, const TMetafileRecord &Record, int HandleCount) {
  (void)HandleCount;
  return DC.Play(Table, Record);
}

bool EnumEnhMetaFile(TBitmap32 &Target, const TMetafile &Metafile, const TRect &Dest, const TEnhMetaFileProc &Proc) {
  if (Target.Empty() || Dest.IsEmpty()) return true;
  TMetafileDC dc(Target, Metafile, Dest);
  THandleTable table(Metafile.HandleCount());
  for (int i = 0; i < Metafile.RecordCount(); ++i)
    if (Proc(dc, table, Metafile.Record(i), table.Count()) == 0) return false;
  return true;
}

void PlayEnhMetaFile(TBitmap32 &Target, const TMetafile &Metafile, const TRect &Dest) {
  EnumEnhMetaFile(Target, Metafile, Dest, [](TMetafileDC &DC, THandleTable &Table, const TMetafileRecord &R, int N) {
    PlayEnhMetaFileRecord(DC, Table, R, N);
    return 1;
  });
}
