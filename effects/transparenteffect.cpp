/*
 * Makes pixels near a key colour transparent, steered by two settings, a tolerance and a key
 * colour. Code and by-name changes reach the fields through the setters, which hand them to
 * SetRecorded, while XML loading writes the fields directly. Apply reads both fields, turns them
 * into one closed range per channel and tests the bitmap's pixels against the three ranges, with
 * the rows spread over parallel work.
 */
#include "effects/transparenteffect.h"

#include "effects/effectsetter.h"
#include "engine/pixels/gr32helpers.h"
#include "engine/shapes/shapevalues.h"
#include "platform/core/rowpool.h"
#include "platform/xml/xmlnode.h"

#include <algorithm>

ORV_DEFINE_EFFECT_CLASS(TdtpTransparentEffect, TdtpEffect)

namespace {
const QString ToleranceName = QStringLiteral("Tolerance");
const QString TransColorName = QStringLiteral("TransColor");
} // namespace

TdtpTransparentEffect::TdtpTransparentEffect() {
  SetCategory(QStringLiteral("Hidden"));
  SetOrder(100);
}

void TdtpTransparentEffect::SetTolerance(int32_t Value) {
  SetRecorded(*this, ToleranceName, FTolerance, Value, nullptr, TRepaint::Before);
}

void TdtpTransparentEffect::SetTransColor(TColor Value) {
  SetRecorded(*this, TransColorName, FTransColor, Value, nullptr);
}

void TdtpTransparentEffect::SetPropertyByName(const QString &Name, const QString &Value) {
  TdtpEffect::SetPropertyByName(Name, Value);
  if (Name == ToleranceName)
    SetTolerance(TextToInt(Value));
  else if (Name == TransColorName)
    SetTransColor(TColor(uint32_t(TextToInt(Value))));
}

void TdtpTransparentEffect::LoadFromXml(TXmlNode *Node) {
  TdtpEffect::LoadFromXml(Node);
  if (!Node) return;
  // A missing value gives 0, not the constructor's 50, so such a node matches the exact key colour
  // only.
  FTolerance = Node->ReadInteger(ToleranceName, 0);
  FTransColor = Node->ReadColor(TransColorName, TColor(0));
}

void TdtpTransparentEffect::SaveToXml(TXmlNode *Node) {
  TdtpEffect::SaveToXml(Node);
  if (!Node) return;
  Node->WriteInteger(ToleranceName, FTolerance);
  Node->WriteColor(TransColorName, FTransColor);
}

void TdtpTransparentEffect::Apply(TBitmap32 &Bitmap, TDeviceContext &) {
  const TColor32 key = WinColorToColor32(FTransColor);
  // In 64 bits: a tolerance read from a file may be as large as the type allows.
  const int64_t t = FTolerance;
  // Cuts c - t to c + t down to 0 to 255: a channel of 30 with tolerance 50 gives 0 to 80. A
  // negative t crosses the bounds (100 with -1 gives 101 to 99), and Apply then returns with the
  // bitmap untouched.
  auto window = [t](int c, uint8_t &Lo, uint8_t &Hi) {
    const int64_t lo = std::max<int64_t>(0, c - t), hi = std::min<int64_t>(255, c + t);
    if (lo > hi) return false;
    Lo = uint8_t(lo), Hi = uint8_t(hi);
    return true;
  };
  uint8_t rLo, rHi, gLo, gHi, bLo, bHi;
  if (!window(key.R(), rLo, rHi) || !window(key.G(), gLo, gHi) || !window(key.B(), bLo, bHi)) return;
  const int width = Bitmap.Width();
  // Each row writes only its own pixels and the bounds are only read, so the rows need no lock.
  ParallelRows(0, Bitmap.Height(), [&](int y) {
    TColor32 *row = Bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      const TColor32 c = row[x];
      if (c.A() == 0) continue;
      if (c.R() >= rLo && c.R() <= rHi && c.G() >= gLo && c.G() <= gHi && c.B() >= bLo && c.B() <= bHi)
        row[x] = TColor32(0x00FFFFFFu);
    }
  });
}

void RegisterTransparentEffects() {
  RegisterEffectClass(TdtpTransparentEffect::StaticClass(), false, QStringLiteral("none"), 100);
}
