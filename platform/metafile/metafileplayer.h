#pragma once
// Playing an enhanced metafile record by record into a 32-bit bitmap, in the manner of the
// Windows metafile enumeration: a device context holds the selected pen and brush, the
// mapping and the path under construction; a handle table holds the objects the records
// create; each record is played on its own, so that a caller can select other tools around
// it. Shapes are filled and stroked anti-aliased through the polygon rasterizer and stroker.
//
// Played: the header and end-of-file records; texts (EXTTEXTOUTW with its advances, the font of
// EXTCREATEFONTINDIRECTW by face, height, weight, italic and escapement, text colour and alignment,
// opaque backgrounds) filled as glyph outlines of the installed fonts; polygons, polylines,
// poly-polygons, poly-polylines, Bezier curves (all in their 32- and 16-bit forms), line-to and
// move-to, rectangles, rounded rectangles, ellipses, arcs, chords, pies, arc-to and angle arcs;
// paths (begin, end, close figure, fill, stroke, stroke and fill, abort, flatten); pens (CREATEPEN,
// EXTCREATEPEN with caps, joins and dash styles), brushes (solid, hatched, DIB pattern and mono),
// stock objects, select and delete; save and restore of the state; map modes with window and
// viewport origin and extent, world transforms; fill mode, background mode and colour, mitre limit,
// arc direction, the mix mode of pens and brushes (SETROP2); clipping regions (INTERSECTCLIPRECT,
// EXCLUDECLIPRECT, OFFSETCLIPRGN, EXTSELECTCLIPRGN and SELECTCLIPPATH in every mode); regions
// filled, framed, painted and inverted; pictures (BITBLT, STRETCHBLT, SETDIBITSTODEVICE,
// STRETCHDIBITS with every raster operation of picture, brush and target, a transparent target
// pixel standing for white paper; MASKBLT with a foreground and a background operation chosen by
// a monochrome mask), drawn upright over the box of their destination; PLGBLT, a picture mapped
// onto a parallelogram (nearest pixels) under an optional mask. Their bitmaps (and those of
// pattern brushes) have an information header or the older core one; their colour tables hold
// RGB colours or indices of the selected palette (or the bits themselves are such indices);
// palettes; pixels (SETPIXELV, over the box of one logical unit); flood fills (EXTFLOODFILL, to
// a border colour or over a surface colour as the target's pixels stand, with the brush). Fonts
// are underlined and struck out as they ask. Every other record (comments among them) is
// skipped. A record whose counts or offsets do not fit its size is skipped whole.

#include "platform/fonts/glyphsource.h"
#include "platform/gfx/polygon.h"
#include "platform/metafile/drawtools.h"
#include "platform/metafile/floodfill.h"
#include "platform/metafile/metafile.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

// The objects a playback's records create; slot 0 stands for the metafile itself.
class THandleTable {
public:
  explicit THandleTable(int Count) : FObjects(size_t(Count > 0 ? Count : 1)) {}
  int Count() const { return int(FObjects.size()); }
  // nullptr outside the table or for an empty slot.
  TGdiObjectRef Get(uint32_t Index) const { return Index < FObjects.size() ? FObjects[Index] : nullptr; }
  // Ignored outside 1..Count-1.
  void Set(uint32_t Index, TGdiObjectRef Object) {
    if (Index > 0 && Index < FObjects.size()) FObjects[Index] = std::move(Object);
  }

private:
  std::vector<TGdiObjectRef> FObjects;
};

// A 2 x 3 affine transform in the Windows form: x' = x M11 + y M21 + Dx, y' = x M12 + y M22 + Dy.
struct TXForm {
  double M11 = 1, M12 = 0, M21 = 0, M22 = 1, Dx = 0, Dy = 0;
  TXForm Then(const TXForm &B) const;
  double X(double x, double y) const { return x * M11 + y * M21 + Dx; }
  double Y(double x, double y) const { return x * M12 + y * M22 + Dy; }
};

// The device context of a playback into a bitmap. Dest is the rectangle (target pixels) the
// metafile's frame is stretched onto.
class TMetafileDC {
public:
  TMetafileDC(TBitmap32 &Target, const TMetafile &Metafile, const TRect &Dest);
  ~TMetafileDC();
  TMetafileDC(const TMetafileDC &) = delete;
  TMetafileDC &operator=(const TMetafileDC &) = delete;

  // Selects a pen or brush and answers the one it replaces; other objects and nullptr are
  // ignored (the answer is then nullptr).
  TGdiObjectRef SelectObject(TGdiObjectRef Object);
  const TGdiObjectRef &Pen() const { return FState.Pen; }
  const TGdiObjectRef &Brush() const { return FState.Brush; }

  // Plays one record; false when it was skipped (unknown, unsupported or damaged).
  bool Play(THandleTable &Table, const TMetafileRecord &Record);

  static constexpr int MaxSavedStates = 1024;
  // Clipping regions of more pieces are refused.
  static constexpr size_t MaxRegionRects = 4096;
  // Palettes of more entries are refused.
  static constexpr uint32_t MaxPaletteEntries = 65536;

private:
  struct TState {
    TGdiObjectRef Pen, Brush, Font;
    TGdiObjectRef Palette; // nullptr: the default palette
    uint32_t TextColor = 0;
    uint32_t TextAlign = 0;
    uint32_t MapMode = 1;
    double WinOrgX = 0, WinOrgY = 0, WinExtX = 1, WinExtY = 1;
    double VpOrgX = 0, VpOrgY = 0, VpExtX = 1, VpExtY = 1;
    TXForm World;
    uint32_t PolyFillMode = 1;
    uint32_t BkMode = 2;
    uint32_t BkColor = 0xFFFFFF;
    uint32_t Mix = 13; // the binary raster operation of pens and brushes (copy)
    double MiterLimit = 10;
    bool ArcClockwise = false;
    double CurX = 0, CurY = 0; // logical
    // The clipping region: disjoint rectangles in target pixels, inside the target's own clip.
    std::vector<TRect> Region;
  };
  struct TFigure {
    std::vector<TFloatPoint> Points; // target pixels
    bool Closed = false;
  };
  using TFigures = std::vector<TFigure>;

  // The colour a Windows colour value stands for: a palette index (0x01 in the top byte) is
  // the selected palette's entry (entry 0 beyond its end; without a palette, the default
  // palette's of 20 colours, black beyond it); any other top byte is ignored.
  TColor32 Rgb(uint32_t ColorRef) const;
  // The entries of the selected palette; nullptr for the default palette.
  const std::vector<uint32_t> *Palette() const;
  bool PlayPalette(THandleTable &Table, uint32_t Type, const uint8_t *P, uint32_t Size);
  TXForm PageTransform() const;
  TXForm DeviceTransform() const; // logical to target pixels
  TFloatPoint ToDevice(const TXForm &T, double X, double Y) const;
  void SetMapMode(uint32_t Mode);

  // Closed shapes: filled with the brush, then outlined with the pen (or added to the path).
  void DrawClosed(TFigures Figures);
  // Open lines: outlined with the pen (or added to the path).
  void DrawOpen(TFigures Figures);
  // Line-to style records: from the current position through the points.
  void LineToPoints(const std::vector<TFloatPoint> &Logical, bool Bezier);
  // From the current position through points in target pixels; End (logical) becomes the
  // current position.
  void LineThrough(std::vector<TFloatPoint> Device, double EndX, double EndY);
  // Points of an elliptic arc in target pixels: Start and Sweep in radians, counter-clockwise
  // as the picture is seen.
  std::vector<TFloatPoint> ArcPoints(const TXForm &T, double Cx, double Cy, double Rx, double Ry, double Start,
                                     double Sweep) const;
  void FillFigures(const TFigures &Figures);
  // Fills Area (disjoint rectangles in target pixels) with Brush inside the clipping region;
  // false when the pieces are too many.
  bool FillArea(const std::vector<TRect> &Area, const TGdiObjectRef &Brush);
  // The brush's colour at a target pixel; false where it leaves the pixel alone (the gaps of
  // a hatch on a transparent background).
  std::function<bool(int X, int Y, TColor32 &C)> BrushPixels(const TLogBrush &B) const;
  // Fills the area around the logical point that the target's pixels and Color give, with the
  // brush under the mix mode inside the clipping region.
  void FloodFill(double X, double Y, uint32_t Color, TFloodKind Kind);
  // Fills in one colour under the mix mode.
  void FillSolidPolygons(const TArrayOfArrayOfFloatPoint &Polygons, TColor32 Color, TPolyFillMode Mode);
  void StrokeFigures(const TFigures &Figures);
  // The line is much longer than the target is wide and high (or not finite).
  bool FarBeyond(const std::vector<TFloatPoint> &Points) const;
  std::vector<TFloatPoint> FlattenBezier(const TXForm &T, TFloatPoint P0, const TFloatPoint *Controls,
                                         size_t Count) const;
  TFigure Ellipse(const TXForm &T, double L, double Tp, double R, double B) const;
  TFigure RoundRect(const TXForm &T, double L, double Tp, double R, double B, double W, double H) const;
  // Clips the target to the box around the clipping region.
  void ApplyClip();
  // Makes Region the clipping region; false (nothing changed) when it has too many pieces.
  bool SetRegion(std::vector<TRect> Region);
  // Combines Fresh (disjoint rectangles) with the clipping region in a region mode (1 and,
  // 2 or, 3 exclusive or, 4 difference, 5 copy).
  bool CombineRegion(const std::vector<TRect> &Fresh, uint32_t Mode);
  // The pixels whose centres the figures cover under the fill mode, as disjoint rectangles
  // inside the target's clip (rows with equal spans merged); false when more than
  // MaxRegionRects are needed or the path is too large to scan.
  bool PathRegion(const TFigures &Figures, std::vector<TRect> &Region) const;
  // The box around the logical rectangle, in target pixels.
  TRect DeviceBox(double L, double T, double R, double B) const;

  bool PlayPoly(uint32_t Type, const uint8_t *P, uint32_t Size);
  bool PlayPolyPoly(uint32_t Type, const uint8_t *P, uint32_t Size);
  bool PlayObject(THandleTable &Table, uint32_t Type, const uint8_t *P, uint32_t Size);
  // The pieces of a blit record: destination (logical), source (picture pixels), raster
  // operation, and the bitmap's offsets and sizes in the record (none when CbBmi is 0).
  struct TBlit {
    int32_t XDest = 0, YDest = 0, CxDest = 0, CyDest = 0, XSrc = 0, YSrc = 0, CxSrc = 0, CySrc = 0;
    uint32_t Rop = 0, OffBmi = 0, CbBmi = 0, OffBits = 0, CbBits = 0, Usage = 0;
    bool BottomUpSource = false; // source rows counted from the bitmap's bottom line
  };
  // The monochrome mask of a masked blit: Bits (black for 0, white for 1) whose Source
  // rectangle lies over the picture's, and the ternary operation where the mask is 0.
  struct TBlitMask {
    const TBitmap32 *Bits;
    TRect Source;
    uint8_t BackCode;
  };
  bool PlayBitmap(uint32_t Type, const uint8_t *P, uint32_t Size);
  bool PlayMaskBlt(const uint8_t *P, uint32_t Size);
  bool PlayPlgBlt(const uint8_t *P, uint32_t Size);
  // Draws a blit of the record P (its picture, or the brush and target alone), under Mask
  // when given; false when its picture cannot be read or its operation needs a missing one.
  bool Blit(const uint8_t *P, uint32_t Size, const TBlit &B, const TBlitMask *Mask);
  bool PlayText(const uint8_t *P, uint32_t Size);
  // Fills the figure with a solid colour (a Windows colour value) as it is, whatever the mix
  // mode; the brush is kept.
  void FillSolid(TFigure Figure, uint32_t ColorRef);
  // The face of the selected font, realised once per playback; nullptr when none is found.
  TGlyphFace *Face(const TLogFont &Font);
  // Stretches Source of Picture (picture pixels; reversed edges mirror it) over the logical
  // rectangle X, Y, W, H, combined with the target by the raster operation (under Mask's
  // operations when given). Without a picture, the operation takes none.
  void DrawPicture(const TBitmap32 *Picture, const TRect &Source, double X, double Y, double W, double H, uint32_t Rop,
                   const TBlitMask *Mask = nullptr);
  // Applies a raster operation over Box (target pixels) inside the clipping region, with the
  // selected brush's colour as the pattern and Source (the size of Box; nullptr for none);
  // where Mask (the size of Box) is black, BackCode is the operation instead.
  void CombineRop(const TRect &Box, const TBitmap32 *Source, uint32_t Rop, const TBitmap32 *Mask = nullptr,
                  uint8_t BackCode = 0);
  // Runs Draw once for every rectangle of the clipping region (disjoint, so nothing is drawn
  // twice), with the target clipped to it.
  void ForEachClip(const std::function<void(const TRect &Clip)> &Draw);

  TBitmap32 &FTarget;
  const TMetafile &FMetafile;
  TRect FSavedClip;
  TXForm FPlayback;
  TState FState;
  std::vector<TState> FSaved;
  bool FInPath = false;
  TFigures FPath;
  bool FFigureOpen = false;
  bool FClipping = false; // inside ForEachClip
  std::unique_ptr<TGlyphContext> FGlyphs;
  std::map<std::pair<QString, uint8_t>, std::unique_ptr<TGlyphFace>> FFaces;
};

// Plays one record into the device context, as the platform's record playback does.
bool PlayEnhMetaFileRecord(TMetafileDC &DC, THandleTable &Table, const TMetafileRecord &Record, int HandleCount);

// Called for every record in order; an answer of 0 stops the enumeration.
using TEnhMetaFileProc =
    std::function<int(TMetafileDC &DC, THandleTable &Table, const TMetafileRecord &Record, int HandleCount)>;

// Enumerates the records over a fresh device context on Target with the frame stretched onto
// Dest; true when every record was handed over. The target's clip rectangle is restored.
bool EnumEnhMetaFile(TBitmap32 &Target, const TMetafile &Metafile, const TRect &Dest, const TEnhMetaFileProc &Proc);
// Plays every record (PlayEnhMetaFileRecord as the callback).
void PlayEnhMetaFile(TBitmap32 &Target, const TMetafile &Metafile, const TRect &Dest);
