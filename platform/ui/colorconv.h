#pragma once
// The colour conversions of the colour dialog and the colour panel, on 8-bit channels of
// Windows colour values (red in the low byte).

#include "platform/gfx/types.h"

#include <QString>

#include <optional>

class QKeyEvent;

struct TRGBTriple {
  uint8_t Red = 0, Green = 0, Blue = 0;
  friend constexpr bool operator==(const TRGBTriple &, const TRGBTriple &) = default;
};

// Six upper-case hexadecimal digits, red first.
QString TColorToHex(TColor Color);
// Red, green and blue from the three character pairs of a six-character text; 0 for any
// other length. Text that is not hexadecimal gives no colour.
std::optional<TColor> HexToTColor(const QString &Text);

// The keys a hex edit takes: hex digits and the control characters of copy, paste,
// backspace, Enter, Esc and delete (3, 22, 8, 13, 27, 127); Text is the key's text.
bool IsHexEditKey(const QString &Text);
// A key press a hex edit lets through: a key IsHexEditKey takes, paste, copy, and the edit
// commands that type nothing (select all, cut, undo, redo), so that a box selected whole with
// Ctrl+A takes the digits typed next.
bool IsHexEditKeyPress(const QKeyEvent &Key);

TRGBTriple ColorToRGBTriple(TColor Color);
TColor RGBTripleToColor(TRGBTriple Triple);
// C = 255 - red, M = 255 - green, Y = 255 - blue.
TRGBTriple RGBTripleToCMY(TRGBTriple Triple);
TRGBTriple CMYToRGBTriple(TRGBTriple CMY);
struct TCMYK {
  uint8_t C = 0, M = 0, Y = 0, K = 0;
  friend constexpr bool operator==(const TCMYK &, const TCMYK &) = default;
};
// K is the smallest of C, M, Y, which are then reduced by it.
TCMYK RGBTripleToCMYK(TRGBTriple Triple);
// In 8-bit arithmetic: red = 255 - C - K, and so on.
TRGBTriple CMYKToRGBTriple(TCMYK CMYK);

// The dialog's hue (whole degrees 0..359), saturation and value (0..1) of a colour.
struct THSV {
  int Hue = 0;
  double Sat = 0, Val = 0;
};
THSV RGBToHSV(TRGBTriple Triple);
// Hue 0..360 (360 counts as 0), saturation and value 0..1; each channel truncated.
TRGBTriple HSVToRGB(double Hue, double Sat, double Val);

// The HSV box's whole-number model: hue 0..359, saturation and value 0..99.
struct TBoxHSV {
  int Hue = 0, Sat = 0, Val = 0;
  friend constexpr bool operator==(const TBoxHSV &, const TBoxHSV &) = default;
};
TBoxHSV BoxRGBToHSV(TRGBTriple Triple);
TRGBTriple BoxHSVToRGB(int Hue, int Sat, int Val);
