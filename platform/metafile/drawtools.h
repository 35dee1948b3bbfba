#pragma once
// Drawing tools of the metafile player: the logical pens and brushes a device context selects
// (as metafile records create them), and TPen and TBrush, the owner-side tools a program keeps
// and edits, which hand out a logical object of their current state.

#include "platform/gfx/bitmap32.h"
#include "platform/gfx/types.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Pen styles, end caps, joins and type bits of a logical pen (the Windows values).
enum : uint32_t {
  psSolidStyle = 0,
  psDashStyle = 1,
  psDotStyle = 2,
  psDashDotStyle = 3,
  psDashDotDotStyle = 4,
  psNullStyle = 5,
  psInsideFrameStyle = 6,
  psUserStyle = 7,
  psStyleMask = 0x0000000F,
  psEndCapRound = 0x00000000,
  psEndCapSquare = 0x00000100,
  psEndCapFlat = 0x00000200,
  psEndCapMask = 0x00000F00,
  psJoinRound = 0x00000000,
  psJoinBevel = 0x00001000,
  psJoinMiter = 0x00002000,
  psJoinMask = 0x0000F000,
  psGeometric = 0x00010000,
};

// Brush styles and hatch kinds of a logical brush (the Windows values).
enum : uint32_t { bsSolidStyle = 0, bsNullStyle = 1, bsHatchedStyle = 2, bsPatternStyle = 3 };
enum : uint32_t { hsHorizontal = 0, hsVertical = 1, hsFDiagonal = 2, hsBDiagonal = 3, hsCross = 4, hsDiagCross = 5 };

// A Windows colour value (red in the low byte) as an opaque 32-bit colour; the top byte is
// ignored, as device contexts ignore it.
TColor32 ColorRefToColor32(uint32_t ColorRef);
// The plain colour value that a palette-index value (0x01 in the top byte) stands for: the
// entry of Palette (entry 0 beyond its end; nullptr for the default palette of 20 colours,
// black beyond it). Other values come back with the top byte cleared.
uint32_t PaletteColorRef(uint32_t ColorRef, const std::vector<uint32_t> *Palette);

struct TLogPen {
  uint32_t Style = psSolidStyle; // style, end cap, join and type bits
  int32_t Width = 0;             // logical units; 0 is one device pixel
  uint32_t Color = 0;            // Windows colour value
  std::vector<uint32_t> Dashes;  // psUserStyle: on and off lengths in logical units
};

struct TLogBrush {
  uint32_t Style = bsSolidStyle;
  uint32_t Color = 0xFFFFFF;
  uint32_t Hatch = hsHorizontal;
  std::shared_ptr<const TBitmap32> Pattern; // bsPatternStyle: tiled from the device origin
  bool Mono = false;                        // the pattern's black and white drawn in the text and background colours
};

struct TLogFont {
  int32_t Height = 0;     // logical units: negative the em, positive the cell, 0 a default
  int32_t Escapement = 0; // tenths of a degree, counter-clockwise
  int32_t Weight = 400;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  QString FaceName;
};

// One entry of a handle table, or a selected object. Pens, brushes, fonts and palettes; the
// other objects a metafile creates (regions) take their slot as goOther.
struct TGdiObject {
  enum TKind : uint8_t { goPen, goBrush, goFont, goPalette, goOther };
  TKind Kind = goOther;
  TLogPen Pen;
  TLogBrush Brush;
  TLogFont Font;
  // goPalette: the entries as Windows colour values, changed in place by the palette records.
  std::shared_ptr<std::vector<uint32_t>> Palette;
};
using TGdiObjectRef = std::shared_ptr<const TGdiObject>;

// The program's pen: colour, mode, style and width as a canvas pen has them. Mode is kept for
// the owner (it is not part of the logical pen). Style 0 solid, 1 dash, 2 dot, 3 dash-dot,
// 4 dash-dot-dot, 5 clear, 6 inside frame. Setters fire OnChange when a value changes.
class TPen {
public:
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  int32_t Mode() const { return FMode; }
  void SetMode(int32_t Value);
  int32_t Style() const { return FStyle; }
  void SetStyle(int32_t Value);
  int32_t Width() const { return FWidth; }
  void SetWidth(int32_t Value);
  void Assign(const TPen &Source);
  // The logical pen of the current state (a new object after every change).
  TGdiObjectRef Handle() const;

  std::function<void()> OnChange;

private:
  void Changed();
  TColor FColor{0};
  int32_t FMode = 4; // copy
  int32_t FStyle = 0;
  int32_t FWidth = 1;
  mutable TGdiObjectRef FHandle;
};

// The program's brush: colour, style and an optional pattern bitmap, which takes the place of
// colour and style while it is set. Style 0 solid, 1 clear, 2 horizontal, 3 vertical,
// 4 forward diagonal, 5 backward diagonal, 6 cross, 7 diagonal cross.
class TBrush {
public:
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  int32_t Style() const { return FStyle; }
  void SetStyle(int32_t Value);
  // Not owned by the caller: nullptr when the brush has no pattern.
  const QImage *Bitmap() const { return FBitmap.get(); }
  // Takes the picture (nullptr or a null image removes the pattern).
  void SetBitmap(std::unique_ptr<QImage> Value);
  void Assign(const TBrush &Source);
  TGdiObjectRef Handle() const;

  std::function<void()> OnChange;

private:
  void Changed();
  TColor FColor{0xFFFFFF};
  int32_t FStyle = 0;
  std::unique_ptr<QImage> FBitmap;
  mutable TGdiObjectRef FHandle;
};
