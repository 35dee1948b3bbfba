#pragma once
// The leading effects of a shape that belong to its picture rather than to its look: the
// picture-operation effect and the colour-key transparency effects, which the picture panel
// keeps at the front of the list. Effect lists do not show them, and style files replace only
// the effects behind them.

class TdtpEffectShape;

// 1 when the shape holds a picture-operation effect, plus 1 per colour-key transparency effect.
int HiddenPrefixCount(const TdtpEffectShape &Shape);
