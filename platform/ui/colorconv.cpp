/*
 * Converts Windows colour values to and from hex text, CMY, CMYK and two HSV models, and decides
 * which keys a hex edit accepts. Most paths run through an 8-bit RGB triple, and the functions
 * share no state. The dialog's HSV pair works in doubles and truncates, while the box pair works
 * in whole numbers up to 99 and rounds its channels, so the two can give different results for one
 * colour and should not be mixed.
 */
#include "platform/ui/colorconv.h"

#include <QKeyEvent>

#include <algorithm>
#include <cmath>

namespace {
int Nearest(double X) { return int(std::nearbyint(X)); }
uint8_t Byte(double X) { return uint8_t(std::clamp(X, 0.0, 255.0)); }
} // namespace

QString TColorToHex(TColor Color) {
  const TRGBTriple T = ColorToRGBTriple(Color);
  return QStringLiteral("%1%2%3")
      .arg(T.Red, 2, 16, QLatin1Char('0'))
      .arg(T.Green, 2, 16, QLatin1Char('0'))
      .arg(T.Blue, 2, 16, QLatin1Char('0'))
      .toUpper();
}

std::optional<TColor> HexToTColor(const QString &Text) {
  // A wrong length gives black rather than no colour, so callers that take typed text test for six
  // characters first.
  if (Text.size() != 6) return TColor(0);
  uint8_t C[3];
  for (int i = 0; i < 3; ++i) {
    bool Ok = false;
    const uint V = Text.mid(i * 2, 2).toUInt(&Ok, 16);
    // toUInt accepts a sign or blanks that the pair must not hold.
    if (!Ok || !Text[i * 2].isLetterOrNumber() || !Text[i * 2 + 1].isLetterOrNumber()) return std::nullopt;
    C[i] = uint8_t(V);
  }
  return TColor::FromRGB(C[0], C[1], C[2]);
}

bool IsHexEditKey(const QString &Text) {
  if (Text.isEmpty()) return true;
  const char16_t C = Text[0].unicode();
  if (C == 3 || C == 8 || C == 13 || C == 22 || C == 27 || C == 127) return true;
  return (C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'F') || (C >= u'a' && C <= u'f');
}

bool IsHexEditKeyPress(const QKeyEvent &Key) {
  if (Key.text().isEmpty() || IsHexEditKey(Key.text())) return true;
  // Matched as shortcuts because their text can be a control character that IsHexEditKey refuses,
  // such as 1 for Ctrl+A.
  for (const QKeySequence::StandardKey k : {QKeySequence::Paste, QKeySequence::Copy, QKeySequence::SelectAll,
                                            QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo})
    if (Key.matches(k)) return true;
  return false;
}

TRGBTriple ColorToRGBTriple(TColor Color) {
  return {uint8_t(Color.Value & 0xFF), uint8_t((Color.Value >> 8) & 0xFF), uint8_t((Color.Value >> 16) & 0xFF)};
}

TColor RGBTripleToColor(TRGBTriple T) { return TColor::FromRGB(T.Red, T.Green, T.Blue); }

TRGBTriple RGBTripleToCMY(TRGBTriple T) { return {uint8_t(255 - T.Red), uint8_t(255 - T.Green), uint8_t(255 - T.Blue)}; }
TRGBTriple CMYToRGBTriple(TRGBTriple C) { return RGBTripleToCMY(C); }

TCMYK RGBTripleToCMYK(TRGBTriple T) {
  const TRGBTriple C = RGBTripleToCMY(T);
  const uint8_t K = std::min({C.Red, C.Green, C.Blue});
  return {uint8_t(C.Red - K), uint8_t(C.Green - K), uint8_t(C.Blue - K), K};
}

// C + K, M + K and Y + K must not pass 255, or the channel wraps. Output of RGBTripleToCMYK keeps
// to this, since adding K back gives the original ink.
TRGBTriple CMYKToRGBTriple(TCMYK C) {
  return {uint8_t(255 - C.C - C.K), uint8_t(255 - C.M - C.K), uint8_t(255 - C.Y - C.K)};
}

THSV RGBToHSV(TRGBTriple T) {
  const int Max = std::max({T.Red, T.Green, T.Blue}), Min = std::min({T.Red, T.Green, T.Blue});
  const double Delta = Max - Min;
  THSV R;
  R.Sat = Max == 0 ? 0 : Delta / Max;
  R.Val = Max / 255.0;
  if (R.Sat == 0) return R;
  const double RC = (Max - T.Red) * 60 / Delta, GC = (Max - T.Green) * 60 / Delta, BC = (Max - T.Blue) * 60 / Delta;
  double H;
  // 255, 128, 0 gives GC 29.9 and BC 60, so H is 30.1 and the hue 30. A red with more blue than
  // green falls below 0 and is moved up by 360.
  if (T.Red == Max)
    H = BC - GC;
  else if (T.Green == Max)
    H = RC + 120 - BC;
  else
    H = GC + 240 - RC;
  if (H < 0) H += 360;
  R.Hue = int(H);
  return R;
}

TRGBTriple HSVToRGB(double Hue, double Sat, double Val) {
  const double V = Val * 255;
  if (Sat == 0) return {Byte(V), Byte(V), Byte(V)};
  const double H = (Hue >= 360 ? 0 : Hue) / 60;
  const int I = int(H);
  const double F = H - I;
  const double P = std::clamp(V * (1 - Sat), 0.0, 255.0), Q = std::clamp(V * (1 - Sat * F), 0.0, 255.0),
               T = std::clamp(V * (1 - Sat * (1 - F)), 0.0, 255.0);
  switch (I) {
  case 0: return {Byte(V), Byte(T), Byte(P)};
  case 1: return {Byte(Q), Byte(V), Byte(P)};
  case 2: return {Byte(P), Byte(V), Byte(T)};
  case 3: return {Byte(P), Byte(Q), Byte(V)};
  case 4: return {Byte(T), Byte(P), Byte(V)};
  default: return {Byte(V), Byte(P), Byte(Q)};
  }
}

TBoxHSV BoxRGBToHSV(TRGBTriple T) {
  const int R = Nearest(T.Red / 255.0 * 99), G = Nearest(T.Green / 255.0 * 99), B = Nearest(T.Blue / 255.0 * 99);
  const int Max = std::max({R, G, B}), Min = std::min({R, G, B}), Delta = Max - Min;
  TBoxHSV H;
  H.Sat = Max == 0 ? 0 : Delta * 99 / Max;
  H.Val = Max;
  // Max is at most 99, so Sat is no smaller than Delta: a zero Sat means a zero Delta, and the
  // divisions below are reached with Delta above 0.
  if (H.Sat == 0) return H;
  if (R == Max)
    H.Hue = (G - B) * 60 / Delta;
  else if (G == Max)
    H.Hue = (B - R) * 60 / Delta + 120;
  else
    H.Hue = (R - G) * 60 / Delta + 240;
  if (H.Hue < 0) H.Hue += 360;
  return H;
}

TRGBTriple BoxHSVToRGB(int Hue, int Sat, int Val) {
  const int V = std::clamp(Val, 0, 99), S = std::clamp(Sat, 0, 99);
  int H = Hue % 360;
  if (H < 0) H += 360;
  auto Scale = [](int X) { return uint8_t(Nearest(X / 99.0 * 255)); };
  if (S == 0) return {Scale(V), Scale(V), Scale(V)};
  // 5940 is 99 * 60. Through a sector E climbs from G to V and F falls from V towards G. Hue 30
  // with S and V at 99 gives E = 99 - 49 = 50, which Scale turns into 129.
  const int E = V - S * V * (60 - H % 60) / 5940, F = V - S * V * (H % 60) / 5940, G = V - S * V / 99;
  int R = 0, Gr = 0, B = 0;
  switch (H / 60) {
  case 0: R = V, Gr = E, B = G; break;
  case 1: R = F, Gr = V, B = G; break;
  case 2: R = G, Gr = V, B = E; break;
  case 3: R = G, Gr = F, B = V; break;
  case 4: R = E, Gr = G, B = V; break;
  default: R = V, Gr = G, B = F; break;
  }
  return {Scale(R), Scale(Gr), Scale(B)};
}
