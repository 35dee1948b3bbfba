// The leading picture effects that effect lists hide and style files keep.

#include "effecttestkit.h"

#include "effects/coloreffects.h"
#include "effects/effectprefix.h"
#include "effects/imageeneffect.h"
#include "effects/transparenteffect.h"

namespace {

using EffectPrefixTest = EffectTest;

TEST_F(EffectPrefixTest, CountsThePictureOperationOnceAndEveryTransparency) {
  // O: picture operation, T: colour-key transparency, S: sepia, C: CMYK proofing.
  const struct {
    const char *Effects;
    int Count;
  } cases[] = {
      {"", 0}, {"S", 0}, {"O", 1}, {"T", 1}, {"OT", 2}, {"OTT", 3}, {"OTS", 2}, {"TS", 1}, {"OSC", 1}, {"OO", 1},
  };
  for (const auto &c : cases) {
    while (Shape->EffectCount() > 0) Shape->DeleteEffect(0);
    for (const char *p = c.Effects; *p; ++p) {
      switch (*p) {
      case 'O': Add<TdtpImageEnEffect>(); break;
      case 'T': Add<TdtpTransparentEffect>(); break;
      case 'S': Add<TdtpSepiaEffect>(); break;
      default: Add<TdtpCMYKEffect>(); break;
      }
    }
    EXPECT_EQ(HiddenPrefixCount(*Shape), c.Count) << c.Effects;
  }
}

} // namespace
