#include "platform/metafile/wmfconvert.h"

#include "platform/metafile/drawtools.h"
#include "platform/metafile/emfrecords.h"
#include "platform/metafile/metafile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <uwmf.h>

namespace {

[[noreturn]] void Invalid() { throw EMetafileError(QStringLiteral("Metafile is not valid")); }

constexpr uint32_t RgnCopy = 5;
constexpr uint32_t MmIsotropic = 7, MmAnisotropic = 8;
// The reference device of the result: 100 pixels per millimetre, so that one device pixel is
// one unit (0.01 mm) of the frame.
constexpr int32_t DevicePixels = 100000, DeviceMillimetres = 1000;
// Units per inch of a file without a placeable header.
constexpr double DefaultUnitsPerInch = 1440;

uint16_t U16(const char *P) { return uint16_t(uint8_t(P[0]) | uint8_t(P[1]) << 8); }
int16_t I16(const char *P) { return int16_t(U16(P)); }
uint32_t U32(const char *P) { return uint32_t(U16(P)) | uint32_t(U16(P + 2)) << 16; }
uint32_t Color(const U_COLORREF &C) { return uint32_t(C.Red) | uint32_t(C.Green) << 8 | uint32_t(C.Blue) << 16; }
// With the top byte, which marks palette indices.
uint32_t ColorValue(const U_COLORREF &C) { return Color(C) | uint32_t(C.Reserved) << 24; }

// A palette's entries as colour values (red, green, blue; the flags byte dropped).
using TPaletteEntries = std::vector<uint32_t>;

// The enhanced metafile being written.
class TEmfOut {
public:
  void Begin(uint32_t Type) {
    FStart = FBytes.size();
    Put(Type);
    Put(0);
  }
  void Put(uint32_t V) {
    const char b[4] = {char(V), char(V >> 8), char(V >> 16), char(V >> 24)};
    FBytes.append(b, 4);
  }
  void PutI(int32_t V) { Put(uint32_t(V)); }
  void Put16(uint16_t V) {
    const char b[2] = {char(V), char(V >> 8)};
    FBytes.append(b, 2);
  }
  void Raw(const char *P, size_t N) { FBytes.append(P, qsizetype(N)); }
  void Pad() {
    while (FBytes.size() % 4)
      FBytes.append('\0');
  }
  void End() {
    Pad();
    const uint32_t size = uint32_t(FBytes.size() - FStart);
    for (int i = 0; i < 4; ++i)
      FBytes[FStart + 4 + i] = char(size >> (8 * i));
    ++FCount;
    if (FBytes.size() > TMetafile::MaxBytes) Invalid();
  }
  // A record of 32-bit parameters.
  void Record(uint32_t Type, std::initializer_list<int32_t> Words) {
    Begin(Type);
    for (int32_t w : Words)
      PutI(w);
    End();
  }
  qsizetype Size() const { return FBytes.size(); }
  uint32_t Count() const { return FCount; }
  QByteArray &Bytes() { return FBytes; }

private:
  QByteArray FBytes;
  qsizetype FStart = 0;
  uint32_t FCount = 0;
};

// The size in bytes of a packed device-independent bitmap's header and colour table, whose
// entries are RGB colours (Usage 0), 16-bit palette indices (1) or absent (2); 0 when they do
// not fit Available bytes.
uint32_t DibInfoSize(const char *Dib, uint64_t Available, uint32_t Usage) {
  if (Available < 12) return 0;
  const uint32_t header = U32(Dib);
  const uint64_t indexBytes = Usage == 1 ? 2 : Usage == 2 ? 0 : 4;
  uint64_t size;
  if (header == 12) {
    const uint16_t bits = U16(Dib + 10);
    size = 12 + (bits <= 8 ? (1u << bits) * std::min<uint64_t>(indexBytes, 3) : 0);
  } else {
    if (header < 40 || Available < 40) return 0;
    const uint16_t bits = U16(Dib + 14);
    const uint32_t compression = U32(Dib + 16), used = U32(Dib + 32);
    const uint64_t colours = used ? used : bits <= 8 ? 1u << bits : 0;
    size = header + colours * indexBytes + (header == 40 && compression == 3 ? 12 : 0);
  }
  return size <= Available ? uint32_t(size) : 0;
}

// A device-independent bitmap (information header, colour table, bits from the bottom line up)
// of a device-dependent one: its BITMAP16 header at Bm (type, width, height, bytes per line,
// planes, bits per pixel), the lines from the top down right after it, running to End. One
// plane of 1, 4, 8, 16, 24 or 32 bits is read: a monochrome bitmap shows 0 in the Fore and 1 in
// the Back colour (as blits to a colour device draw it), 4 bits index the 16 standard colours, 8
// bits the entries of the logical palette (entry 0 beyond its end; without one, the system
// palette), 16 bits are 5-5-5 RGB words (made 24 bits, each channel's five bits spread over
// eight). Empty when the bitmap is of another form or its lines do not fit.
QByteArray DibOfBitmap16(const char *Bm, const char *End, uint32_t Fore, uint32_t Back,
                         const TPaletteEntries *Palette = nullptr) {
  if (End - Bm < 10) return {};
  const int16_t width = I16(Bm + 2), height = I16(Bm + 4), lineBytes = I16(Bm + 6);
  const uint8_t planes = uint8_t(Bm[8]), bits = uint8_t(Bm[9]);
  // Several planes are left out: the bitmap's byte count (lines of Width * BitsPixel bits) has
  // no room for them, so their layout belongs to the device that wrote them.
  if (width <= 0 || height <= 0 || planes != 1 ||
      (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
    return {};
  const uint8_t outBits = bits == 16 ? 24 : bits;
  const int64_t used = (int64_t(width) * bits + 7) / 8, stride = (int64_t(width) * outBits + 31) / 32 * 4;
  const int64_t outUsed = (int64_t(width) * outBits + 7) / 8;
  const char *lines = Bm + 10;
  if (lineBytes < used || int64_t(lineBytes) * height > End - lines) return {};
  static constexpr uint32_t Standard[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                            0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                            0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  QByteArray dib;
  auto put = [&dib](uint32_t V, int Bytes) {
    for (int i = 0; i < Bytes; ++i)
      dib.append(char(V >> (8 * i)));
  };
  for (uint32_t v : {40u, uint32_t(width), uint32_t(height)})
    put(v, 4);
  put(1, 2);
  put(outBits, 2);
  for (uint32_t v : {0u, uint32_t(stride * height), 0u, 0u, 0u, 0u})
    put(v, 4);
  // Colour table entries are blue, green, red, 0; colour values are red, green, blue.
  auto entry = [&put](uint32_t ColorRef) {
    put((ColorRef & 0xFF) << 16 | (ColorRef & 0xFF00) | (ColorRef >> 16 & 0xFF), 4);
  };
  if (bits == 1) {
    entry(Fore);
    entry(Back);
  } else if (bits == 4) {
    for (uint32_t c : Standard)
      put(c, 4); // already in the table's order
  } else if (bits == 8) {
    // Without a logical palette the values index the system palette: the default palette's
    // first ten colours at 0-9, its last ten at 246-255, black between.
    for (uint32_t i = 0; i < 256; ++i) {
      const uint32_t index = Palette || i < 10 ? i : i >= 246 ? i - 236 : 20;
      entry(PaletteColorRef(0x01000000u | index, Palette));
    }
  }
  for (int y = height - 1; y >= 0; --y) {
    const char *line = lines + int64_t(lineBytes) * y;
    if (bits == 16) {
      for (int x = 0; x < width; ++x) {
        const uint16_t v = U16(line + 2 * x);
        for (int shift : {0, 5, 10}) { // blue, green, red
          const uint8_t c = uint8_t(v >> shift & 0x1F);
          dib.append(char(c << 3 | c >> 2));
        }
      }
    } else {
      dib.append(line, qsizetype(used));
    }
    dib.append(QByteArray(qsizetype(stride - outUsed), '\0'));
  }
  return dib;
}

// The state of the device context that the conversion follows (saved and restored with it).
struct TMapping {
  double WinOrgX = 0, WinOrgY = 0, WinExtX = 1, WinExtY = 1;
  uint32_t MapMode = MmAnisotropic;
  uint32_t TextColor = 0, BkColor = 0xFFFFFF;
  // The selected palette (nullptr: none) and its slot.
  std::shared_ptr<TPaletteEntries> Palette;
  uint16_t PaletteSlot = 0;
};

class TWmfConverter {
public:
  // The header reader refuses a file of fewer than 16 bytes of records, so it reads a copy with
  // zeros beyond the end.
  TWmfConverter(const QByteArray &Wmf)
      : FPadded(Wmf + QByteArray(HeaderPadding, '\0')), FIn(FPadded.constData()), FEnd(FIn + Wmf.size()) {}

  QByteArray Run() {
    U_WMRPLACEABLE placeable{};
    U_WMRHEADER header{};
    const int headerSize = wmfheader_get(FIn, FEnd + HeaderPadding, &placeable, &header);
    if (headerSize <= 0 || headerSize > FEnd - FIn) Invalid();
    const char *first = FIn + headerSize;
    // An enhanced metafile carried whole in comments is the picture itself.
    if (QByteArray emf = EmbeddedEnhanced(first); !emf.isEmpty()) return emf;
    double unitsPerInch = DefaultUnitsPerInch;
    if (placeable.Key == 0x9AC6CDD7) {
      FMap.WinOrgX = placeable.Dst.left, FMap.WinOrgY = placeable.Dst.top;
      FMap.WinExtX = double(placeable.Dst.right) - placeable.Dst.left;
      FMap.WinExtY = double(placeable.Dst.bottom) - placeable.Dst.top;
      if (placeable.Inch > 0) unitsPerInch = placeable.Inch;
    } else if (!FirstWindow(first)) {
      Invalid();
    }
    if (FMap.WinExtX == 0 || FMap.WinExtY == 0) Invalid();
    FFrameW = int32_t(std::min(std::round(std::abs(FMap.WinExtX) * 2540 / unitsPerInch), 1e9));
    FFrameH = int32_t(std::min(std::round(std::abs(FMap.WinExtY) * 2540 / unitsPerInch), 1e9));
    if (FFrameW <= 0 || FFrameH <= 0) Invalid();
    FSlots.resize(std::max<size_t>(header.nObjects, 1));

    WriteHeader();
    FOut.Record(emrSetMapMode, {int32_t(MmAnisotropic)});
    FOut.Record(emrSetWindowOrgEx, {int32_t(FMap.WinOrgX), int32_t(FMap.WinOrgY)});
    FOut.Record(emrSetWindowExtEx, {int32_t(FMap.WinExtX), int32_t(FMap.WinExtY)});
    FOut.Record(emrSetViewportOrgEx, {0, 0});
    FOut.Record(emrSetViewportExtEx, {FFrameW, FFrameH});
    for (const char *p = first; p < FEnd;) {
      const size_t size = U_WMRRECSAFE_get(p, FEnd);
      if (size < 6) break;
      const uint8_t type = uint8_t(p[4]);
      if (type == U_WMR_EOF) break;
      Convert(type, p, size);
      p += size;
    }
    FOut.Record(emrEof, {0, 16, 20});
    return Finish();
  }

private:
  struct TSlot {
    bool Used = false;
    bool Region = false;
    std::vector<TRect> Rects; // logical units
    std::shared_ptr<TPaletteEntries> Palette;
  };

  // The enhanced metafile that ENHANCED_METAFILE comments (escapes) carry in pieces, when
  // the pieces come in order, agree on the count and total and make up a metafile whose header
  // can be read; else empty (and the records are converted instead).
  // A piece: escape function, byte count, identifier, comment type, version, checksum, flags,
  // piece count, this piece's size, bytes still to come, total size, then the piece.
  QByteArray EmbeddedEnhanced(const char *First) const {
    constexpr uint16_t MfComment = 0x000F;
    constexpr uint32_t Identifier = 0x43464D57, EnhancedMetafile = 1;
    QByteArray emf;
    uint32_t pieces = 0, count = 0, total = 0;
    for (const char *p = First; p < FEnd;) {
      const size_t size = U_WMRRECSAFE_get(p, FEnd);
      if (size < 6 || uint8_t(p[4]) == U_WMR_EOF) break;
      const char *at = p;
      p += size;
      if (uint8_t(at[4]) != U_WMR_ESCAPE || size < 44 || U16(at + 6) != MfComment || U32(at + 10) != Identifier ||
          U32(at + 14) != EnhancedMetafile)
        continue;
      const uint32_t bytes = U16(at + 8), pieceCount = U32(at + 28), piece = U32(at + 32), left = U32(at + 36),
                     whole = U32(at + 40);
      if (pieces == 0) {
        count = pieceCount, total = whole;
        if (total < 88 || total > TMetafile::MaxBytes) return {};
      }
      if (pieceCount != count || whole != total || bytes != 34 + uint64_t(piece) || 44 + uint64_t(piece) > size ||
          uint64_t(emf.size()) + piece + left != total || ++pieces > count)
        return {};
      emf.append(at + 44, qsizetype(piece));
      if (left == 0) break;
    }
    if (pieces == 0 || pieces != count || uint32_t(emf.size()) != total) return {};
    const char *e = emf.constData();
    const uint32_t headerSize = U32(e + 4);
    if (U32(e) != emrHeader || headerSize < 88 || headerSize > total || headerSize % 4 || U32(e + 40) != 0x464D4520)
      return {};
    return emf;
  }

  // The window of a file without a placeable header: its first origin and extent records.
  bool FirstWindow(const char *First) {
    bool origin = false, extent = false;
    for (const char *p = First; p < FEnd && !(origin && extent);) {
      const size_t size = U_WMRRECSAFE_get(p, FEnd);
      if (size < 6) break;
      U_POINT16 pt{};
      if (!origin && uint8_t(p[4]) == U_WMR_SETWINDOWORG && U_WMRSETWINDOWORG_get(p, &pt)) {
        FMap.WinOrgX = pt.x, FMap.WinOrgY = pt.y, origin = true;
      } else if (!extent && uint8_t(p[4]) == U_WMR_SETWINDOWEXT && U_WMRSETWINDOWEXT_get(p, &pt)) {
        FMap.WinExtX = pt.x, FMap.WinExtY = pt.y, extent = true;
      }
      p += size;
    }
    return extent;
  }

  void WriteHeader() {
    FOut.Begin(emrHeader);
    for (int32_t v : {0, 0, FFrameW - 1, FFrameH - 1, 0, 0, FFrameW, FFrameH})
      FOut.PutI(v);
    FOut.Put(0x464D4520);
    FOut.Put(0x10000);
    FOut.Put(0); // bytes, records and handles: filled in by Finish
    FOut.Put(0);
    FOut.Put(0);
    for (int i = 0; i < 3; ++i)
      FOut.Put(0);
    for (int32_t v : {DevicePixels, DevicePixels, DeviceMillimetres, DeviceMillimetres})
      FOut.PutI(v);
    FOut.End();
  }

  QByteArray Finish() {
    QByteArray &b = FOut.Bytes();
    auto put = [&b](int At, uint32_t V) {
      for (int i = 0; i < 4; ++i)
        b[At + i] = char(V >> (8 * i));
    };
    put(48, uint32_t(b.size()));
    put(52, FOut.Count());
    put(56, uint32_t(std::min<size_t>(FSlots.size() + 1, 0xFFFF)));
    return b;
  }

  // The slot a new object takes (the lowest free one); its enhanced handle is the slot + 1.
  uint32_t NewSlot(bool Region) {
    size_t i = 0;
    while (i < FSlots.size() && FSlots[i].Used)
      ++i;
    if (i == FSlots.size()) {
      if (FSlots.size() >= 0xFFFE) return 0;
      FSlots.emplace_back();
    }
    FSlots[i] = TSlot{true, Region, {}, nullptr};
    return uint32_t(i + 1);
  }
  // The entries of a palette record (a start or version, the count, then the entries); false
  // when they do not fit the record.
  static bool ReadPaletteEntries(const char *P, size_t Size, TPaletteEntries &Out) {
    if (Size < 10) return false;
    const uint16_t count = U16(P + 8);
    if (Size - 10 < 4 * size_t(count)) return false;
    Out.resize(count);
    for (uint16_t i = 0; i < count; ++i)
      Out[i] = U32(P + 10 + 4 * size_t(i)) & 0xFFFFFF;
    return true;
  }
  TSlot *SlotAt(uint16_t Index) { return Index < FSlots.size() && FSlots[Index].Used ? &FSlots[Index] : nullptr; }

  // Logical to reference-device pixels under the tracked window (the viewport is the frame).
  TPoint ToDevice(double X, double Y) const {
    double sx = FFrameW / FMap.WinExtX, sy = FFrameH / FMap.WinExtY;
    if (FMap.MapMode == MmIsotropic) {
      const double m = std::min(std::abs(sx), std::abs(sy));
      sx = std::copysign(m, sx), sy = std::copysign(m, sy);
    }
    auto clamp = [](double V) { return int32_t(std::clamp(std::round(V), -1e9, 1e9)); };
    return TPoint{clamp((X - FMap.WinOrgX) * sx), clamp((Y - FMap.WinOrgY) * sy)};
  }

  // EXTSELECTCLIPRGN with the region's rectangles in reference-device pixels.
  void SelectRegion(const TSlot &Slot, uint32_t Mode) {
    std::vector<TRect> rects;
    for (const TRect &r : Slot.Rects) {
      const TPoint a = ToDevice(r.Left, r.Top), b = ToDevice(r.Right, r.Bottom);
      rects.push_back(TRect{std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)});
    }
    FOut.Begin(emrExtSelectClipRgn);
    FOut.Put(uint32_t(32 + 16 * rects.size()));
    FOut.Put(Mode);
    PutRegionData(rects);
    FOut.End();
  }

  // A drawing record of a region (FILLRGN, FRAMERGN, INVERTRGN, PAINTRGN): the bounds (unused),
  // the region's size, Params, then the region with its rectangles in logical units.
  void RegionRecord(uint32_t Type, const TSlot &Region, std::initializer_list<int32_t> Params) {
    FOut.Begin(Type);
    for (int i = 0; i < 4; ++i)
      FOut.Put(0);
    FOut.Put(uint32_t(32 + 16 * Region.Rects.size()));
    for (int32_t v : Params)
      FOut.PutI(v);
    PutRegionData(Region.Rects);
    FOut.End();
  }

  // A region's data: its header (size, type, count, bytes, bounds), then the rectangles.
  void PutRegionData(const std::vector<TRect> &Rects) {
    TRect box = Rects.empty() ? TRect{0, 0, 0, 0} : Rects.front();
    for (const TRect &r : Rects)
      box = TRect{std::min(box.Left, r.Left), std::min(box.Top, r.Top), std::max(box.Right, r.Right),
                  std::max(box.Bottom, r.Bottom)};
    for (int32_t v :
         {32, 1, int32_t(Rects.size()), int32_t(16 * Rects.size()), box.Left, box.Top, box.Right, box.Bottom})
      FOut.PutI(v);
    for (const TRect &r : Rects)
      for (int32_t v : {r.Left, r.Top, r.Right, r.Bottom})
        FOut.PutI(v);
  }

  // The scans of a WMF region as rectangles; false when they do not fit the record.
  // The region object: next in chain, object type, object count (32 bits), size, scan count,
  // largest scan, bounds, then the scans (count, top, bottom, left-right pairs, count again).
  static bool ReadRegion(const char *Region, const char *End, std::vector<TRect> &Rects) {
    if (End - Region < 22) return false;
    const int16_t scans = I16(Region + 10);
    const char *p = Region + 22;
    for (int s = 0; s < scans; ++s) {
      if (End - p < 6) return false;
      const uint16_t count = U16(p);
      const int16_t top = I16(p + 2), bottom = I16(p + 4);
      if (count % 2 || End - p < 8 + 2 * int64_t(count)) return false;
      for (int i = 0; i < count; i += 2)
        Rects.push_back(TRect{I16(p + 6 + 2 * i), top, I16(p + 8 + 2 * i), bottom});
      p += 8 + 2 * count;
      if (Rects.size() > 4096) return false;
    }
    return true;
  }

  // A record of Type carrying the packed DIB at Dib (running to the record's end, End) with
  // its colour table of the colour usage. Nothing is written when the bitmap does not fit.
  void DibRecord(uint32_t Type, bool Bounds, std::initializer_list<int32_t> Before,
                 std::initializer_list<int32_t> After, uint32_t Usage, const char *Dib, const char *End) {
    if (!Dib || Dib < FIn || Dib >= End) return;
    const uint32_t info = DibInfoSize(Dib, uint64_t(End - Dib), Usage);
    if (info == 0) return;
    DibPieces(Type, Bounds, Before, After, Dib, info, Dib + info, uint32_t(End - Dib) - info);
  }

  // A record of Type: the bounds (when Bounds), Before, the bitmap's offsets and sizes, After,
  // then the bitmap's header (Info bytes at Dib) and its Bits bytes at Data.
  void DibPieces(uint32_t Type, bool Bounds, std::initializer_list<int32_t> Before,
                 std::initializer_list<int32_t> After, const char *Dib, uint32_t Info, const char *Data,
                 uint32_t Bits) {
    const uint32_t header = uint32_t(8 + (Bounds ? 16 : 0) + 4 * (Before.size() + 4 + After.size()));
    FOut.Begin(Type);
    for (int i = 0; Bounds && i < 4; ++i)
      FOut.Put(0);
    for (int32_t v : Before)
      FOut.PutI(v);
    for (uint32_t v : {header, Info, header + (Info + 3) / 4 * 4, Bits})
      FOut.Put(v);
    for (int32_t v : After)
      FOut.PutI(v);
    FOut.Raw(Dib, Info);
    FOut.Pad();
    FOut.Raw(Data, Bits);
    FOut.End();
  }

  // A blit of a device-dependent bitmap (its BITMAP16 header at Bm, the bits running to End)
  // as STRETCHBLT with the bitmap made device-independent; left out when it cannot be read.
  void Bitmap16Blit(U_POINT16 Dst, U_POINT16 CDst, U_POINT16 Src, U_POINT16 CSrc, uint32_t Rop, const char *Bm,
                    const char *End) {
    const QByteArray dib = DibOfBitmap16(Bm, End, FMap.TextColor, FMap.BkColor, FMap.Palette.get());
    if (dib.isEmpty()) return;
    const uint32_t info = DibInfoSize(dib.constData(), uint64_t(dib.size()), 0);
    constexpr int32_t One = 0x3F800000; // 1.0f
    DibPieces(emrStretchBlt, true,
              {Dst.x, Dst.y, CDst.x, CDst.y, int32_t(Rop), Src.x, Src.y, One, 0, 0, One, 0, 0, 0, 0}, {CSrc.x, CSrc.y},
              dib.constData(), info, dib.constData() + info, uint32_t(dib.size()) - info);
  }

  // A pattern brush in the slot made of the device-dependent bitmap at Bm (its BITMAP16 header,
  // then its lines, running to End); false when it cannot be read.
  bool Bitmap16Brush(uint32_t Slot, const char *Bm, const char *End) {
    // A monochrome pattern is drawn in the text and background colours of its use.
    const QByteArray dib = DibOfBitmap16(Bm, End, 0, 0xFFFFFF, FMap.Palette.get());
    if (dib.isEmpty()) return false;
    const uint32_t info = DibInfoSize(dib.constData(), uint64_t(dib.size()), 0);
    DibPieces(U16(dib.constData() + 14) == 1 ? emrCreateMonoBrush : emrCreateDibPatternBrushPt, false,
              {int32_t(Slot), 0}, {}, dib.constData(), info, dib.constData() + info, uint32_t(dib.size()) - info);
    return true;
  }

  void StretchDib(U_POINT16 Dst, U_POINT16 CDst, U_POINT16 Src, U_POINT16 CSrc, uint32_t Usage, uint32_t Rop,
                  const char *Dib, const char *End) {
    DibRecord(emrStretchDIBits, true, {Dst.x, Dst.y, Src.x, Src.y, CSrc.x, CSrc.y},
              {int32_t(Usage), int32_t(Rop), CDst.x, CDst.y}, Usage, Dib, End);
  }

  // A blit without a source picture (the brush, black or white).
  void PatternBlit(U_POINT16 Dst, U_POINT16 Size, uint32_t Rop) {
    FOut.Begin(emrBitBlt);
    for (int32_t v : {0, 0, 0, 0, int32_t(Dst.x), int32_t(Dst.y), int32_t(Size.x), int32_t(Size.y), int32_t(Rop), 0, 0})
      FOut.PutI(v);
    for (uint32_t v : {0x3F800000u, 0u, 0u, 0x3F800000u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u})
      FOut.Put(v);
    FOut.End();
  }

  void Points16(uint32_t Type, uint16_t Count, const char *Data, const char *End) {
    if (!Data || End - Data < 4 * int64_t(Count)) return;
    FOut.Begin(Type);
    for (int i = 0; i < 4; ++i)
      FOut.Put(0);
    FOut.Put(Count);
    FOut.Raw(Data, 4 * size_t(Count));
    FOut.End();
  }

  void Text(U_POINT16 Dst, int16_t Length, uint16_t Options, const char *String, const int16_t *Dx, U_RECT16 Rect,
            const char *End) {
    if (Length <= 0 || !String || End - String < Length) return;
    const char *dx = reinterpret_cast<const char *>(Dx);
    const bool advances = dx && dx >= String && End - dx >= 2 * int64_t(Length);
    const uint32_t stringAt = 76, dxAt = stringAt + (2 * uint32_t(Length) + 3) / 4 * 4;
    FOut.Begin(emrExtTextOutW);
    for (int32_t v : {0, 0, 0, 0, 1})
      FOut.PutI(v);
    FOut.Put(0x3F800000); // scales
    FOut.Put(0x3F800000);
    for (int32_t v :
         {int32_t(Dst.x), int32_t(Dst.y), int32_t(Length), int32_t(stringAt), int32_t(Options), int32_t(Rect.left),
          int32_t(Rect.top), int32_t(Rect.right), int32_t(Rect.bottom), int32_t(advances ? dxAt : 0)})
      FOut.PutI(v);
    // The bytes are in the font's character set; Latin-1 stands for the Western ones.
    for (int i = 0; i < Length; ++i)
      FOut.Put16(uint8_t(String[i]));
    FOut.Pad();
    if (advances)
      for (int i = 0; i < Length; ++i)
        FOut.PutI(I16(dx + 2 * i));
    FOut.End();
  }

  void Font(const char *F, const char *End) {
    if (!F || End - F < 18) return;
    const uint32_t slot = NewSlot(false);
    if (!slot) return;
    FOut.Begin(emrExtCreateFontIndirectW);
    FOut.Put(slot);
    for (int i = 0; i < 5; ++i)
      FOut.PutI(I16(F + 2 * i)); // height, width, escapement, orientation, weight
    FOut.Raw(F + 10, 8);         // italic, underline, strike-out, character set, precisions, quality, pitch
    int n = 0;
    for (const char *c = F + 18; c < End && n < 31 && *c; ++c, ++n)
      FOut.Put16(uint8_t(*c));
    for (; n < 32; ++n)
      FOut.Put16(0);
    FOut.End();
  }

  void Convert(uint8_t Type, const char *P, size_t Size) {
    const char *end = P + Size;
    U_POINT16 a{}, b{}, c{}, d{};
    U_RECT16 rect{};
    uint16_t u = 0, v = 0;
    int16_t i1 = 0, i2 = 0;
    uint32_t rop = 0;
    U_COLORREF color{};
    const char *data = nullptr;
    switch (Type) {
    case U_WMR_SETBKCOLOR:
      if (U_WMRSETBKCOLOR_get(P, &color)) {
        FMap.BkColor = PaletteColorRef(ColorValue(color), FMap.Palette.get());
        FOut.Record(emrSetBkColor, {int32_t(ColorValue(color))});
      }
      break;
    case U_WMR_SETTEXTCOLOR:
      if (U_WMRSETTEXTCOLOR_get(P, &color)) {
        FMap.TextColor = PaletteColorRef(ColorValue(color), FMap.Palette.get());
        FOut.Record(emrSetTextColor, {int32_t(ColorValue(color))});
      }
      break;
    case U_WMR_SETBKMODE:
      if (U_WMRSETBKMODE_get(P, &u)) FOut.Record(emrSetBkMode, {u});
      break;
    case U_WMR_SETMAPMODE:
      if (U_WMRSETMAPMODE_get(P, &u) && (u == MmIsotropic || u == MmAnisotropic)) {
        FMap.MapMode = u;
        FOut.Record(emrSetMapMode, {u});
      }
      break;
    case U_WMR_SETROP2:
      if (U_WMRSETROP2_get(P, &u)) FOut.Record(emrSetRop2, {u});
      break;
    case U_WMR_SETPOLYFILLMODE:
      if (U_WMRSETPOLYFILLMODE_get(P, &u)) FOut.Record(emrSetPolyFillMode, {u});
      break;
    case U_WMR_SETTEXTALIGN:
      if (U_WMRSETTEXTALIGN_get(P, &u)) FOut.Record(emrSetTextAlign, {u});
      break;
    case U_WMR_SETWINDOWORG:
      if (U_WMRSETWINDOWORG_get(P, &a)) {
        FMap.WinOrgX = a.x, FMap.WinOrgY = a.y;
        FOut.Record(emrSetWindowOrgEx, {a.x, a.y});
      }
      break;
    case U_WMR_OFFSETWINDOWORG:
      if (U_WMROFFSETWINDOWORG_get(P, &a)) {
        FMap.WinOrgX += a.x, FMap.WinOrgY += a.y;
        FOut.Record(emrSetWindowOrgEx, {int32_t(FMap.WinOrgX), int32_t(FMap.WinOrgY)});
      }
      break;
    case U_WMR_SETWINDOWEXT:
      if (U_WMRSETWINDOWEXT_get(P, &a) && a.x != 0 && a.y != 0) {
        FMap.WinExtX = a.x, FMap.WinExtY = a.y;
        FOut.Record(emrSetWindowExtEx, {a.x, a.y});
      }
      break;
    case U_WMR_SCALEWINDOWEXT:
      // libUEMF hands the denominators first.
      if (U_WMRSCALEWINDOWEXT_get(P, &a, &b) && a.x != 0 && a.y != 0 && b.x != 0 && b.y != 0) {
        FMap.WinExtX = FMap.WinExtX * b.x / a.x, FMap.WinExtY = FMap.WinExtY * b.y / a.y;
        FOut.Record(emrScaleWindowExtEx, {b.x, a.x, b.y, a.y});
      }
      break;
    case U_WMR_MOVETO:
      if (U_WMRMOVETO_get(P, &a)) FOut.Record(emrMoveToEx, {a.x, a.y});
      break;
    case U_WMR_LINETO:
      if (U_WMRLINETO_get(P, &a)) FOut.Record(emrLineTo, {a.x, a.y});
      break;
    case U_WMR_EXCLUDECLIPRECT:
      if (U_WMREXCLUDECLIPRECT_get(P, &rect))
        FOut.Record(emrExcludeClipRect, {rect.left, rect.top, rect.right, rect.bottom});
      break;
    case U_WMR_INTERSECTCLIPRECT:
      if (U_WMRINTERSECTCLIPRECT_get(P, &rect))
        FOut.Record(emrIntersectClipRect, {rect.left, rect.top, rect.right, rect.bottom});
      break;
    case U_WMR_OFFSETCLIPRGN:
      if (U_WMROFFSETCLIPRGN_get(P, &a)) FOut.Record(emrOffsetClipRgn, {a.x, a.y});
      break;
    case U_WMR_ELLIPSE:
      if (U_WMRELLIPSE_get(P, &rect)) FOut.Record(emrEllipse, {rect.left, rect.top, rect.right, rect.bottom});
      break;
    case U_WMR_RECTANGLE:
      if (U_WMRRECTANGLE_get(P, &rect)) FOut.Record(emrRectangle, {rect.left, rect.top, rect.right, rect.bottom});
      break;
    case U_WMR_ROUNDRECT:
      if (U_WMRROUNDRECT_get(P, &i1, &i2, &rect))
        FOut.Record(emrRoundRect, {rect.left, rect.top, rect.right, rect.bottom, i1, i2});
      break;
    case U_WMR_ARC:
    case U_WMR_PIE:
    case U_WMR_CHORD: {
      const int ok = Type == U_WMR_ARC   ? U_WMRARC_get(P, &a, &b, &rect)
                     : Type == U_WMR_PIE ? U_WMRPIE_get(P, &a, &b, &rect)
                                         : U_WMRCHORD_get(P, &a, &b, &rect);
      const uint32_t t = Type == U_WMR_ARC ? emrArc : Type == U_WMR_PIE ? emrPie : emrChord;
      if (ok) FOut.Record(t, {rect.left, rect.top, rect.right, rect.bottom, a.x, a.y, b.x, b.y});
      break;
    }
    case U_WMR_POLYGON:
      if (U_WMRPOLYGON_get(P, &u, &data)) Points16(emrPolygon16, u, data, end);
      break;
    case U_WMR_POLYLINE:
      if (U_WMRPOLYLINE_get(P, &u, &data)) Points16(emrPolyline16, u, data, end);
      break;
    case U_WMR_POLYPOLYGON: {
      const uint16_t *counts = nullptr;
      if (!U_WMRPOLYPOLYGON_get(P, &u, &counts, &data) || !counts || !data) break;
      const char *c0 = reinterpret_cast<const char *>(counts);
      if (c0 < P || end - c0 < 2 * int64_t(u)) break;
      uint64_t total = 0;
      for (int i = 0; i < u; ++i)
        total += U16(c0 + 2 * i);
      if (data < c0 || uint64_t(end - data) < 4 * total) break;
      FOut.Begin(emrPolyPolygon16);
      for (int i = 0; i < 4; ++i)
        FOut.Put(0);
      FOut.Put(u);
      FOut.Put(uint32_t(total));
      for (int i = 0; i < u; ++i)
        FOut.Put(U16(c0 + 2 * i));
      FOut.Raw(data, size_t(4 * total));
      FOut.End();
      break;
    }
    case U_WMR_SAVEDC:
      FSaved.push_back(FMap);
      FOut.Record(emrSaveDC, {});
      break;
    case U_WMR_RESTOREDC:
      if (U_WMRRESTOREDC_get(P, &i1) && i1 != 0) {
        // Absolute levels count from the first save.
        const int64_t depth = int64_t(FSaved.size());
        const int64_t relative = i1 < 0 ? i1 : int64_t(i1) - depth - 1;
        if (relative >= 0 || -relative > depth) break;
        FMap = FSaved[size_t(depth + relative)];
        FSaved.resize(size_t(depth + relative));
        FOut.Record(emrRestoreDC, {int32_t(relative)});
      }
      break;
    case U_WMR_CREATEPENINDIRECT: {
      U_PEN pen{};
      if (!U_WMRCREATEPENINDIRECT_get(P, &pen)) break;
      if (const uint32_t slot = NewSlot(false))
        FOut.Record(emrCreatePen,
                    {int32_t(slot), pen.Style, int16_t(pen.Widthw[0]), 0, int32_t(ColorValue(pen.Color))});
      break;
    }
    case U_WMR_CREATEBRUSHINDIRECT:
      if (U_WMRCREATEBRUSHINDIRECT_get(P, &data) && data && end - data >= 8) {
        if (const uint32_t slot = NewSlot(false))
          FOut.Record(emrCreateBrushIndirect, {int32_t(slot), U16(data), int32_t(U32(data + 2)), U16(data + 6)});
      }
      break;
    case U_WMR_CREATEFONTINDIRECT:
      if (U_WMRCREATEFONTINDIRECT_get(P, &data)) Font(data, end);
      break;
    case U_WMR_DIBCREATEPATTERNBRUSH: {
      // The style, the colour usage, then the bitmap: a BITMAP16 for the pattern style, which
      // later writers replace by a device-independent one (whose header never reads as a
      // BITMAP16: its width would be 0).
      constexpr uint16_t BsPattern = 3;
      const uint32_t slot = NewSlot(false);
      if (!slot || Size < 10) break;
      if (U16(P + 6) == BsPattern && Bitmap16Brush(slot, P + 10, end)) break;
      const uint16_t usage = U16(P + 6) == BsPattern ? 0 : U16(P + 8);
      DibRecord(emrCreateDibPatternBrushPt, false, {int32_t(slot), usage}, {}, usage, P + 10, end);
      break;
    }
    case U_WMR_CREATEREGION: {
      std::vector<TRect> rects;
      if (!U_WMRCREATEREGION_get(P, &data) || !data || !ReadRegion(data, end, rects)) {
        NewSlot(false); // the slot is taken all the same
        break;
      }
      if (const uint32_t slot = NewSlot(true)) FSlots[slot - 1].Rects = std::move(rects);
      break;
    }
    case U_WMR_CREATEPATTERNBRUSH: {
      // The bitmap's header (with 4 unused bytes), 18 unused bytes, then its lines.
      const uint32_t slot = NewSlot(false);
      if (!slot || Size < 38) break;
      std::vector<char> bm(P + 6, P + 16);
      bm.insert(bm.end(), P + 38, end);
      Bitmap16Brush(slot, bm.data(), bm.data() + bm.size());
      break;
    }
    case U_WMR_BITBLT:
    case U_WMR_STRETCHBLT: {
      // Without a bitmap the record has one more word (unused) before the destination and is
      // exactly its function's size; with one, the BITMAP16 follows the destination.
      const bool stretch = Type == U_WMR_STRETCHBLT;
      const size_t plain = stretch ? 28 : 24;
      if (Size < plain) break;
      rop = U32(P + 6);
      const char *q = P + 10;
      if (stretch) {
        d = U_POINT16{I16(q + 2), I16(q)}; // source size
        q += 4;
      }
      c = U_POINT16{I16(q + 2), I16(q)}; // source
      q += Size == plain ? 6 : 4;
      b = U_POINT16{I16(q + 2), I16(q)}; // destination size
      a = U_POINT16{I16(q + 6), I16(q + 4)};
      if (Size == plain)
        PatternBlit(a, b, rop);
      else
        Bitmap16Blit(a, b, c, stretch ? d : b, rop, q + 8, end);
      break;
    }
    case U_WMR_SETPIXEL:
      if (Size >= 14) FOut.Record(emrSetPixelV, {I16(P + 12), I16(P + 10), int32_t(U32(P + 6) & 0xFFFFFF)});
      break;
    case U_WMR_FLOODFILL: // colour, y, x: a fill to the border colour
      if (Size >= 14) FOut.Record(emrExtFloodFill, {I16(P + 12), I16(P + 10), int32_t(U32(P + 6) & 0xFFFFFF), 0});
      break;
    case U_WMR_EXTFLOODFILL: // mode, colour, y, x
      if (Size >= 16)
        FOut.Record(emrExtFloodFill, {I16(P + 14), I16(P + 12), int32_t(U32(P + 8) & 0xFFFFFF), int32_t(U16(P + 6))});
      break;
    case U_WMR_CREATEPALETTE: {
      const uint32_t slot = NewSlot(false);
      auto entries = std::make_shared<TPaletteEntries>();
      if (!slot || !ReadPaletteEntries(P, Size, *entries)) break;
      FSlots[slot - 1].Palette = entries;
      FOut.Begin(emrCreatePalette);
      FOut.Put(slot);
      FOut.Put(0x300 | uint32_t(entries->size()) << 16);
      for (uint32_t e : *entries)
        FOut.Put(e);
      FOut.End();
      break;
    }
    case U_WMR_SELECTPALETTE:
      if (TSlot *s = Size >= 8 ? SlotAt(U16(P + 6)) : nullptr; s && s->Palette) {
        FMap.Palette = s->Palette;
        FMap.PaletteSlot = U16(P + 6);
        FOut.Record(emrSelectPalette, {int32_t(FMap.PaletteSlot) + 1});
      }
      break;
    case U_WMR_REALIZEPALETTE:
      FOut.Record(emrRealizePalette, {});
      break;
    case U_WMR_SETPALENTRIES:
    case U_WMR_ANIMATEPALETTE: { // entries from a start, in the selected palette
      TPaletteEntries fresh;
      if (!FMap.Palette || !ReadPaletteEntries(P, Size, fresh)) break;
      const uint16_t start = U16(P + 6);
      for (size_t i = 0; i < fresh.size() && start + i < FMap.Palette->size(); ++i)
        (*FMap.Palette)[start + i] = fresh[i];
      FOut.Begin(emrSetPaletteEntries);
      for (uint32_t v : {uint32_t(FMap.PaletteSlot) + 1, uint32_t(start), uint32_t(fresh.size())})
        FOut.Put(v);
      for (uint32_t e : fresh)
        FOut.Put(e);
      FOut.End();
      break;
    }
    case U_WMR_RESIZEPALETTE:
      if (FMap.Palette && Size >= 8) {
        FMap.Palette->resize(U16(P + 6), 0);
        FOut.Record(emrResizePalette, {int32_t(FMap.PaletteSlot) + 1, int32_t(U16(P + 6))});
      }
      break;
    case U_WMR_CREATEBITMAPINDIRECT:
    case U_WMR_CREATEBITMAP:
      NewSlot(false);
      break;
    case U_WMR_SELECTOBJECT:
      if (U_WMRSELECTOBJECT_get(P, &u)) {
        if (TSlot *s = SlotAt(u)) {
          if (s->Region)
            SelectRegion(*s, RgnCopy);
          else
            FOut.Record(emrSelectObject, {int32_t(u + 1)});
        }
      }
      break;
    case U_WMR_SELECTCLIPREGION:
      if (U_WMRSELECTCLIPREGION_get(P, &u)) {
        if (TSlot *s = SlotAt(u); s && s->Region) {
          SelectRegion(*s, RgnCopy);
        } else {
          // Any other index resets the clip to the whole picture.
          FOut.Record(emrExtSelectClipRgn, {0, int32_t(RgnCopy)});
        }
      }
      break;
    case U_WMR_DELETEOBJECT:
      if (U_WMRDELETEOBJECT_get(P, &u)) {
        if (TSlot *s = SlotAt(u)) {
          if (!s->Region) FOut.Record(emrDeleteObject, {int32_t(u + 1)});
          *s = TSlot{};
        }
      }
      break;
    case U_WMR_FILLREGION:
    case U_WMR_FRAMEREGION:
      if (Type == U_WMR_FILLREGION ? U_WMRFILLREGION_get(P, &u, &v) : U_WMRFRAMEREGION_get(P, &u, &v, &i1, &i2)) {
        TSlot *region = SlotAt(u), *brush = SlotAt(v);
        if (!region || !region->Region || !brush || brush->Region) break;
        if (Type == U_WMR_FILLREGION)
          RegionRecord(emrFillRgn, *region, {int32_t(v) + 1});
        else
          RegionRecord(emrFrameRgn, *region, {int32_t(v) + 1, i2, i1});
      }
      break;
    case U_WMR_PAINTREGION:
    case U_WMR_INVERTREGION:
      if (Type == U_WMR_PAINTREGION ? U_WMRPAINTREGION_get(P, &u) : U_WMRINVERTREGION_get(P, &u)) {
        if (TSlot *region = SlotAt(u); region && region->Region)
          RegionRecord(Type == U_WMR_PAINTREGION ? emrPaintRgn : emrInvertRgn, *region, {});
      }
      break;
    case U_WMR_PATBLT:
      if (U_WMRPATBLT_get(P, &a, &b, &rop)) PatternBlit(a, b, rop);
      break;
    case U_WMR_DIBBITBLT: {
      const char *dib = nullptr;
      if (!U_WMRDIBBITBLT_get(P, &a, &b, &c, &rop, &dib)) break;
      if (dib)
        StretchDib(a, b, c, b, 0, rop, dib, end);
      else
        PatternBlit(a, b, rop);
      break;
    }
    case U_WMR_DIBSTRETCHBLT: {
      const char *dib = nullptr;
      if (!U_WMRDIBSTRETCHBLT_get(P, &a, &b, &c, &d, &rop, &dib)) break;
      if (dib)
        StretchDib(a, b, c, d, 0, rop, dib, end);
      else
        PatternBlit(a, b, rop);
      break;
    }
    case U_WMR_STRETCHDIB: {
      const char *dib = nullptr;
      if (U_WMRSTRETCHDIB_get(P, &a, &b, &c, &d, &u, &rop, &dib) && dib) StretchDib(a, b, c, d, u, rop, dib, end);
      break;
    }
    case U_WMR_SETDIBTODEV: {
      const char *dib = nullptr;
      uint16_t scans = 0, startScan = 0;
      if (U_WMRSETDIBTODEV_get(P, &a, &b, &c, &u, &scans, &startScan, &dib))
        DibRecord(emrSetDIBitsToDevice, true, {a.x, a.y, c.x, c.y, b.x, b.y}, {u, startScan, scans}, u, dib, end);
      break;
    }
    case U_WMR_TEXTOUT: {
      // The length, the string (padded to whole words), then the position: read here, as
      // libUEMF reads the position behind a length of any size.
      if (Size < 8) break;
      i1 = I16(P + 6);
      const size_t padded = (size_t(uint16_t(i1)) + 1) & ~size_t(1);
      if (i1 <= 0 || 8 + padded + 4 > Size) break;
      a = U_POINT16{I16(P + 10 + padded), I16(P + 8 + padded)};
      Text(a, i1, 0, P + 8, nullptr, U_RECT16{0, 0, 0, 0}, end);
      break;
    }
    case U_WMR_EXTTEXTOUT: {
      const int16_t *dx = nullptr;
      if (U_WMREXTTEXTOUT_get(P, &a, &i1, &u, &data, &dx, &rect)) Text(a, i1, u, data, dx, rect, end);
      break;
    }
    default:
      break;
    }
  }

  static constexpr int HeaderPadding = 16;
  const QByteArray FPadded;
  const char *FIn;
  const char *FEnd;
  TEmfOut FOut;
  TMapping FMap;
  std::vector<TMapping> FSaved;
  std::vector<TSlot> FSlots;
  int32_t FFrameW = 0, FFrameH = 0;
};

} // namespace

bool IsWindowsMetafile(const QByteArray &B) {
  if (B.size() < 18) return false;
  const char *p = B.constData();
  if (U32(p) == 0x9AC6CDD7) return true;
  return (U16(p) == 1 || U16(p) == 2) && U16(p + 2) == 9 && (U16(p + 4) == 0x100 || U16(p + 4) == 0x300);
}

QByteArray WindowsToEnhancedMetafile(const QByteArray &Wmf) {
  if (!IsWindowsMetafile(Wmf) || Wmf.size() > TMetafile::MaxBytes) Invalid();
  return TWmfConverter(Wmf).Run();
}
