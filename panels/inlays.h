#pragma once
// The effect editors below the effect lists, one class per effect family. Every control is
// a binding row of TfrInlay's binding; the hooks are the special cases of the shadow and
// knob angles, the reflection range, the picker handshake, the mask's invert box and the
// white-balance mode.

#include "panels/frinlay.h"

#include <memory>

class TdtpEffect;
class TPanelServices;

#define ORV_INLAY(Class)                                                                                               \
  class Class : public TfrInlay {                                                                                      \
  public:                                                                                                              \
    explicit Class(TPanelServices &Services, QWidget *Parent = nullptr);                                               \
  };

ORV_INLAY(TfrBrightContrInlay)
ORV_INLAY(TfrHslAdjustInlay)
ORV_INLAY(TfrSepiaInlay)
ORV_INLAY(TfrShadowInlay)
ORV_INLAY(TfrFrameInlay)
ORV_INLAY(TfrReflectInlay)
ORV_INLAY(TfrBlurInlay)
ORV_INLAY(TfrMaskInlay)
ORV_INLAY(TfrWhiteInlay)
ORV_INLAY(TfrNoiseInlay)
ORV_INLAY(TfrBevelInlay)
ORV_INLAY(TfrMotionBlurInlay)
ORV_INLAY(TfrSharpenInlay)
ORV_INLAY(TfrVignetteInlay)
ORV_INLAY(TfrAccentInlay)
ORV_INLAY(TfrImageBorderInlay)
ORV_INLAY(TfrPencilInlay)
#undef ORV_INLAY

// The inlay class of an effect: the first class test that matches wins, so an effect of a
// subclass gets its base's inlay; "TfrInlay" for none.
QString InlayClassForEffect(const TdtpEffect *Effect);
// A new inlay of that class name.
std::unique_ptr<TfrInlay> CreateInlay(const QString &ClassName, TPanelServices &Services, QWidget *Parent);

// The shadow's shown angle for a knob position (90 - position, less 360 above 180), and the
// knob position for a typed angle.
int ShadowAngle(int Position);
int ShadowPosition(int Angle);
// The motion blur's angle for a knob position: 90 - position from 0 on, else -90 - position.
int MotionBlurAngle(int Position);
