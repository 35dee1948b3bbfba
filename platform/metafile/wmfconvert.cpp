#include "platform/metafile/wmfconvert.h"

#include "platform/metafile/emfrecords.h"
#include "platform/metafile/metafile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <uwmf.h>

namespace {

[[noreturn]] void Invalid() { throw EMetafileError(QStringLiteral("Metafile is not valid")); }


constexpr uint32_t NullPen = 0x80000008u;
constexpr uint32_t RgnAnd = 1, RgnCopy = 5;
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

// The size in bytes of a packed device-independent bitmap's header and colour table; 0 when
// they do not fit Available bytes.
uint32_t DibInfoSize(const char *Dib, uint64_t Available) {
  if (Available < 12) return 0;
  const uint32_t header = U32(Dib);
  uint64_t size;
  if (header == 12) {
    const uint16_t bits = U16(Dib + 10);
    size = 12 + (bits <= 8 ? 3u << bits : 0);
  } else {
    if (header < 40 || Available < 40) return 0;
    const uint16_t bits = U16(Dib + 14);
    const uint32_t compression = U32(Dib + 16), used = U32(Dib + 32);
    const uint64_t colours = used ? used : bits <= 8 ? 1u << bits : 0;
    size = header + colours * 4 + (header == 40 && compression == 3 ? 12 : 0);
  }
  return size <= Available ? uint32_t(size) : 0;
}

struct TMapping {
  double WinOrgX = 0, WinOrgY = 0, WinExtX = 1, WinExtY = 1;
  uint32_t MapMode = MmAnisotropic;
};

class TWmfConverter {
public:
  TWmfConverter(const QByteArray &Wmf) : FIn(Wmf.constData()), FEnd(Wmf.constData() + Wmf.size()) {}

  QByteArray Run() {
    U_WMRPLACEABLE placeable{};
    U_WMRHEADER header{};
    const int headerSize = wmfheader_get(FIn, FEnd, &placeable, &header);
    if (headerSize <= 0 || headerSize > FEnd - FIn) Invalid();
    const char *first = FIn + headerSize;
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
  };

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
    FSlots[i] = TSlot{true, Region, {}};
    return uint32_t(i + 1);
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
    TRect box = rects.empty() ? TRect{0, 0, 0, 0} : rects.front();
    for (const TRect &r : rects)
      box = TRect{std::min(box.Left, r.Left), std::min(box.Top, r.Top), std::max(box.Right, r.Right),
                  std::max(box.Bottom, r.Bottom)};
    for (int32_t v : {32, 1, int32_t(rects.size()), int32_t(16 * rects.size()), box.Left, box.Top, box.Right,
                      box.Bottom})
      FOut.PutI(v);
    for (const TRect &r : rects)
      for (int32_t v : {r.Left, r.Top, r.Right, r.Bottom})
        FOut.PutI(v);
    FOut.End();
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

  // Fills a region with a brush: clipped to the region, a rectangle without outline over its box.
  void FillRegion(const TSlot &Region, uint32_t Brush) {
    if (Region.Rects.empty()) return;
    TRect box = Region.Rects.front();
    for (const TRect &r : Region.Rects)
      box = TRect{std::min(box.Left, r.Left), std::min(box.Top, r.Top), std::max(box.Right, r.Right),
                  std::max(box.Bottom, r.Bottom)};
    FOut.Record(emrSaveDC, {});
    SelectRegion(Region, RgnAnd);
    if (Brush) FOut.Record(emrSelectObject, {int32_t(Brush)});
    FOut.Record(emrSelectObject, {int32_t(NullPen)});
    FOut.Record(emrRectangle, {box.Left - 1, box.Top - 1, box.Right + 1, box.Bottom + 1});
    FOut.Record(emrRestoreDC, {-1});
  }

  // A record of Type carrying the packed DIB at Dib (running to the record's end, End): the
  // bounds (when Bounds), Before, the bitmap's offsets and sizes, After, then the bitmap.
  // Nothing is written when the bitmap does not fit.
  void DibRecord(uint32_t Type, bool Bounds, std::initializer_list<int32_t> Before,
                 std::initializer_list<int32_t> After, const char *Dib, const char *End) {
    if (!Dib || Dib < FIn || Dib >= End) return;
    const uint32_t info = DibInfoSize(Dib, uint64_t(End - Dib));
    if (info == 0) return;
    const uint32_t bits = uint32_t(End - Dib) - info;
    const uint32_t header = uint32_t(8 + (Bounds ? 16 : 0) + 4 * (Before.size() + 4 + After.size()));
    FOut.Begin(Type);
    for (int i = 0; Bounds && i < 4; ++i)
      FOut.Put(0);
    for (int32_t v : Before)
      FOut.PutI(v);
    for (uint32_t v : {header, info, header + (info + 3) / 4 * 4, bits})
      FOut.Put(v);
    for (int32_t v : After)
      FOut.PutI(v);
    FOut.Raw(Dib, info);
    FOut.Pad();
    FOut.Raw(Dib + info, bits);
    FOut.End();
  }

  void StretchDib(U_POINT16 Dst, U_POINT16 CDst, U_POINT16 Src, U_POINT16 CSrc, uint32_t Usage, uint32_t Rop,
                  const char *Dib, const char *End) {
    DibRecord(emrStretchDIBits, true, {Dst.x, Dst.y, Src.x, Src.y, CSrc.x, CSrc.y},
              {int32_t(Usage), int32_t(Rop), CDst.x, CDst.y}, Dib, End);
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
    for (int32_t v : {int32_t(Dst.x), int32_t(Dst.y), int32_t(Length), int32_t(stringAt), int32_t(Options),
                      int32_t(Rect.left), int32_t(Rect.top), int32_t(Rect.right), int32_t(Rect.bottom),
                      int32_t(advances ? dxAt : 0)})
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
      if (U_WMRSETBKCOLOR_get(P, &color)) FOut.Record(emrSetBkColor, {int32_t(Color(color))});
      break;
    case U_WMR_SETTEXTCOLOR:
      if (U_WMRSETTEXTCOLOR_get(P, &color)) FOut.Record(emrSetTextColor, {int32_t(Color(color))});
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
        FOut.Record(emrCreatePen, {int32_t(slot), pen.Style, int16_t(pen.Widthw[0]), 0, int32_t(Color(pen.Color))});
      break;
    }
    case U_WMR_CREATEBRUSHINDIRECT:
      if (U_WMRCREATEBRUSHINDIRECT_get(P, &data) && data && end - data >= 8) {
        if (const uint32_t slot = NewSlot(false))
          FOut.Record(emrCreateBrushIndirect, {int32_t(slot), U16(data), int32_t(U32(data + 2) & 0xFFFFFF),
                                               U16(data + 6)});
      }
      break;
    case U_WMR_CREATEFONTINDIRECT:
      if (U_WMRCREATEFONTINDIRECT_get(P, &data)) Font(data, end);
      break;
    case U_WMR_DIBCREATEPATTERNBRUSH: {
      const char *bm16 = nullptr, *dib = nullptr;
      const uint32_t slot = NewSlot(false);
      if (slot && U_WMRDIBCREATEPATTERNBRUSH_get(P, &u, &v, &bm16, &dib))
        DibRecord(emrCreateDibPatternBrushPt, false, {int32_t(slot), v}, {}, dib, end);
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
    case U_WMR_CREATEPALETTE:
    case U_WMR_CREATEPATTERNBRUSH:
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
      if (U_WMRFILLREGION_get(P, &u, &v)) {
        TSlot *region = SlotAt(u), *brush = SlotAt(v);
        if (region && region->Region && brush && !brush->Region) FillRegion(*region, uint32_t(v) + 1);
      }
      break;
    case U_WMR_PAINTREGION:
      if (U_WMRPAINTREGION_get(P, &u)) {
        if (TSlot *region = SlotAt(u); region && region->Region) FillRegion(*region, 0);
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
        DibRecord(emrSetDIBitsToDevice, true, {a.x, a.y, c.x, c.y, b.x, b.y}, {u, startScan, scans}, dib, end);
      break;
    }
    case U_WMR_TEXTOUT:
      if (U_WMRTEXTOUT_get(P, &a, &i1, &data)) Text(a, i1, 0, data, nullptr, U_RECT16{0, 0, 0, 0}, end);
      break;
    case U_WMR_EXTTEXTOUT: {
      const int16_t *dx = nullptr;
      if (U_WMREXTTEXTOUT_get(P, &a, &i1, &u, &data, &dx, &rect)) Text(a, i1, u, data, dx, rect, end);
      break;
    }
    default:
      break;
    }
  }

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
