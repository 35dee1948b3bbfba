/*
 * Drives the effect inlays, frames that edit one effect each, by setting their controls in code
 * and then reading the effect, the undo list and the other controls. The fixture holds a document
 * with one rectangle: NewEffect puts a single effect on it, Bind builds the matching inlay, and
 * Set and Child reach the controls by object name. NewEffect has to come before Bind, because the
 * inlay works on the effect it is given. After an undo the tests fetch the effect from the shape
 * again instead of using an earlier pointer. The last test lets the effect list choose the inlay
 * from the selected row.
 */
#include "panels/inlays.h"

#include "effects/beveleffect.h"
#include "effects/blureffects.h"
#include "effects/coloreffects.h"
#include "effects/effects.h"
#include "effects/frameeffect.h"
#include "effects/maskeffect.h"
#include "effects/shadoweffect.h"
#include "effects/textureeffect.h"
#include "effects/vignetteeffect.h"
#include "engine/document/document.h"
#include "engine/engine.h"
#include "engine/pixels/gr32helpers.h"
#include "engine/shapes/polygonshape.h"
#include "panels/decimalspinedit.h"
#include "panels/freffect.h"
#include "platform/ui/colorpanel.h"
#include "platform/ui/knob.h"
#include "tests/panels/fakepanelservices.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QListWidget>
#include <QToolButton>
#include <QLabel>
#include <QSlider>
#include <QTest>

#include <functional>

namespace {

class InlayTest : public ::testing::Test {
protected:
  void SetUp() override {
    Doc.SetUndoEnabled(true);
    auto S = std::make_unique<TdtpRectangleShape>();
    // The height has a fraction so that the reflection test can see it cut off in the slider
    // range.
    S->SetBounds(10, 10, 40, 42.7f);
    // The document takes the shape over in the next step, so the plain pointer has to be read
    // before the move. It is good only as long as Doc keeps the shape.
    Shape = S.get();
    Doc.AddShape(std::move(S));
  }
  // Leaves the shape with one effect, at index 0, and an empty undo list, so a test can read
  // GetEffects(0) and count its steps from zero. Pointers to earlier effects must not be used
  // after this call.
  TdtpEffect *NewEffect(const QString &Class) {
    while (Shape->EffectCount())
      Shape->DeleteEffect(0);
    const int I = Shape->AddEffectByClass(&FindEffectClass(Class), true);
    Doc.ClearUndo();
    return Shape->GetEffects(I);
  }
  // The inlay the effect list would show for the effect, bound to it.
  TfrInlay &Bind(TdtpEffect *E) {
    // The assignment destroys the former inlay together with its controls, so a pointer from Child
    // lasts only until the next Bind.
    Inlay = CreateInlay(InlayClassForEffect(E), Services, nullptr);
    Inlay->SetEffect(E);
    return *Inlay;
  }
  // A control that is missing or of another type is reported by name, but the test goes on and the
  // caller gets null. The ASSERT macros of gtest cannot be used here, as they need a function that
  // returns void.
  template <class W> W *Child(const char *Name) const {
    W *C = Inlay->findChild<W *>(QString::fromLatin1(Name));
    EXPECT_NE(C, nullptr) << Name;
    return C;
  }
  // Undo steps: a step's first command does not continue a group.
  int Steps() const {
    // Commands with ContinuesGroup false, true, true, false count as two steps, although UndoCount
    // says four.
    int N = 0;
    for (int i = 0; i < Doc.UndoCount(); ++i)
      N += Doc.Undos(i)->ContinuesGroup ? 0 : 1;
    return N;
  }
  // Sets a control as the user's last step would.
  void Set(const char *Name, double Value) {
    // A spin box takes the fraction, while slider and knob positions are cut to whole numbers and
    // a button is checked by a nonzero value. If the control is missing or of another kind, no
    // branch is taken and nothing is set.
    QWidget *C = Child<QWidget>(Name);
    if (auto *Spin = dynamic_cast<TsDecimalSpinEdit *>(C))
      Spin->setValue(Value);
    else if (auto *Slider = dynamic_cast<QSlider *>(C))
      Slider->setValue(int(Value));
    else if (auto *Knob = dynamic_cast<TmKnob *>(C))
      Knob->SetPosition(int(Value));
    else if (auto *Button = dynamic_cast<QAbstractButton *>(C))
      Button->setChecked(Value != 0);
  }

  // Members are built from top to bottom: the application has to exist before a widget does, and
  // the effect classes are registered before one is looked up by name. They are destroyed in
  // reverse, so Inlay goes while the services and the document are still there.
  QApplication &Application = PanelTestApp();
  bool Registered = (StartEngine(), RegisterEffects(), true);
  TFakePanelServices Services;
  TdtpDocument Doc;
  TdtpEffectShape *Shape = nullptr;
  std::unique_ptr<TfrInlay> Inlay;
};

// Wraps a getter of one effect class so that bool, integer and float properties fit into one table
// as double. The cast is not checked at run time, so E has to be the class named in the same row.
template <class E, class R> std::function<double(const TdtpEffect &)> Prop(R (E::*G)() const) {
  return [G](const TdtpEffect &X) { return double((static_cast<const E &>(X).*G)()); };
}

TEST_F(InlayTest, EveryRowSetsItsPropertyAsOneUndoStep) {
  struct Case {
    const char *Effect, *Control;
    double Value;
    std::function<double(const TdtpEffect &)> Get;
    double Expected;
  };
  // Value is in units of the control and Expected in units of the effect. Brightness 500 gives
  // 100, five positions to a unit; intensity 50 is half of 255, rounded to 128; knob position 30
  // becomes 60 for motion blur, while the bevel takes 100 as it is. The shadow's spin box converts
  // its angle, -100 to -170, but its knob does not.
  const std::vector<Case> Cases = {
      {"TdtpBrightContrEffect", "trbBrightness", 500, Prop(&TdtpBrightContrEffect::Brightness), 100},
      {"TdtpBrightContrEffect", "trbContrast", 1000, Prop(&TdtpBrightContrEffect::Contrast), 4},
      {"TdtpBrightContrEffect", "trbContrast", -1000, Prop(&TdtpBrightContrEffect::Contrast), 0},
      {"TdtpBrightContrEffect", "DSEBrightness", -40, Prop(&TdtpBrightContrEffect::Brightness), -40},
      {"TdtpHSLAdjustEffect", "trbHue", 250, Prop(&TdtpHSLAdjustEffect::Hue), 0.25},
      {"TdtpSepiaEffect", "trbDepth", 100, Prop(&TdtpSepiaEffect::Depth), 100},
      {"TdtpShadowEffect", "shsize", 20, Prop(&TdtpShadowEffect::DeltaS), 2},
      {"TdtpShadowEffect", "sDecimalSpinEdit1", -100, Prop(&TdtpShadowEffect::DeltaA), -170},
      {"TdtpShadowEffect", "mKnob1", -100, Prop(&TdtpShadowEffect::DeltaA), -100},
      {"TdtpShadowEffect", "trbBlur", 500, Prop(&TdtpShadowEffect::Blur), 7.5},
      {"TdtpShadowEffect", "DSEIntensity", 150, Prop(&TdtpShadowEffect::Intensity), 1.5},
      {"TdtpFrameEffect", "edFrameWidth", 3.5, Prop(&TdtpFrameEffect::FrameWidth), 3.5},
      {"TdtpFrameEffect", "trbFillAlpha", 100, Prop(&TdtpFrameEffect::FillAlpha), 100},
      {"TdtpReflectionEffect", "trbSaturation", 10, Prop(&TdtpReflectionEffect::DeltaX), 10},
      {"TdtpReflectionEffect", "trbHue", -30, Prop(&TdtpReflectionEffect::DeltaY), -30},
      {"TdtpBlurEffect", "trbDepth", 7, Prop(&TdtpBlurEffect::Blur), 7},
      {"TdtpNoiseEffect", "trbDepth", 120, Prop(&TdtpNoiseEffect::Amount), 120},
      {"TdtpVignetteEffect", "trbIntensity", 50, Prop(&TdtpVignetteEffect::Intensity), 128},
      {"TdtpImageBorderEffect", "trbCoverage", 33, Prop(&TdtpImageBorderEffect::Coverage), 33},
      {"TdtpMotionBlurEffect", "mKnob1", 30, Prop(&TdtpMotionBlurEffect::Azimuth), 60},
      {"TdtpMotionBlurEffect", "mKnob1", -30, Prop(&TdtpMotionBlurEffect::Azimuth), -60},
      {"TdtpBevelEffect", "mKnob1", 100, Prop(&TdtpBevelEffect::Azimuth), 100},
      {"TdtpBevelEffect", "sDepth1", 4, Prop(&TdtpBevelEffect::Depth), 4},
      {"TdtpAccentEffect", "trbRange", 30, Prop(&TdtpAccentEffect::Range), 30},
      {"TdtpWhiteBalanceEffect", "sRadioColor1", 1, Prop(&TdtpWhiteBalanceEffect::Blur), 1},
      {"TdtpPencilEffect", "trbDepth", 60, Prop(&TdtpPencilEffect::Pencil), 60},
  };
  for (const Case &K : Cases) {
    SCOPED_TRACE(std::string(K.Effect) + " " + K.Control);
    TdtpEffect *E = NewEffect(QString::fromLatin1(K.Effect));
    Bind(E);
    const double Before = K.Get(*E);
    // Without this, a control that does nothing would pass. A failure here ends the whole test,
    // not just the row.
    ASSERT_NE(Before, K.Expected) << "the new effect starts at the value";
    Set(K.Control, K.Value);
    EXPECT_NEAR(K.Get(*E), K.Expected, 1e-4);
    // One change may record several commands, but they have to form a single group, so that one
    // Undo brings the old value back and empties the list.
    EXPECT_EQ(Steps(), 1);
    EXPECT_EQ(Doc.UpdateCount(), 0);
    ASSERT_TRUE(Doc.Undo());
    EXPECT_NEAR(K.Get(*Shape->GetEffects(0)), Before, 1e-4);
    EXPECT_EQ(Doc.UndoCount(), 0);
  }
}

TEST_F(InlayTest, ControlsShowTheConvertedValues) {
  auto *V = static_cast<TdtpVignetteEffect *>(NewEffect(QStringLiteral("TdtpVignetteEffect")));
  // 128 of 255 is 50.2 percent, which the slider shows as 50.
  V->SetIntensity(128);
  Bind(V);
  EXPECT_EQ(Child<QSlider>("trbIntensity")->value(), 50);

  auto *C = static_cast<TdtpBrightContrEffect *>(NewEffect(QStringLiteral("TdtpBrightContrEffect")));
  // Contrast 1 sits at slider position 0, while the ends -1000 and 1000 stand for 0 and 4, so the
  // two halves of the slider have different scales.
  C->SetContrast(1);
  Bind(C);
  EXPECT_EQ(Child<QSlider>("trbContrast")->value(), 0);
  EXPECT_DOUBLE_EQ(Child<TsDecimalSpinEdit>("DSEContrast")->value(), 1);

  auto *S = static_cast<TdtpShadowEffect *>(NewEffect(QStringLiteral("TdtpShadowEffect")));
  // The angles fit 90 minus the value, brought within half a turn: 90 - 0 = 90, and -100 gives
  // 190, which is -170 after taking off 360.
  S->SetDeltaA(0);
  Bind(S);
  EXPECT_EQ(Child<QLabel>("sLabAng1")->text(), QStringLiteral("90"));
  // Typing an angle turns the knob and shows the angle again.
  Child<TsDecimalSpinEdit>("sDecimalSpinEdit1")->setValue(-100);
  EXPECT_EQ(Child<TmKnob>("mKnob1")->Position(), -170);
  EXPECT_EQ(ShadowAngle(-100), -170);

  // The reflection shift runs over the shape's height: 42.7 mm gives -42..42 in steps of 8.
  Bind(NewEffect(QStringLiteral("TdtpReflectionEffect")));
  auto *Shift = Child<QSlider>("trbHue");
  EXPECT_EQ(Shift->minimum(), -42);
  EXPECT_EQ(Shift->maximum(), 42);
  EXPECT_EQ(Shift->pageStep(), 8);
}

TEST_F(InlayTest, ABlurDragAppliesOnceOnReleaseAndAKeyAtOnce) {
  auto *B = static_cast<TdtpBlurEffect *>(NewEffect(QStringLiteral("TdtpBlurEffect")));
  B->SetBlur(2);
  Doc.ClearUndo();
  Bind(B);
  auto *Bar = Child<QSlider>("trbDepth");
  // While the slider is down, its values reach the spin box but not the effect, which still has 2
  // after three moves. The release passes on the last value, 12, as one command.
  Bar->setSliderDown(true);
  for (int V : {5, 9, 12})
    Bar->setValue(V);
  EXPECT_EQ(B->Blur(), 2);
  EXPECT_DOUBLE_EQ(Child<TsDecimalSpinEdit>("DSEBlur")->value(), 12); // shown while dragging
  Bar->setSliderDown(false);
  EXPECT_EQ(B->Blur(), 12);
  EXPECT_EQ(Doc.UndoCount(), 1);
  QTest::keyClick(Bar, Qt::Key_Right);
  EXPECT_EQ(B->Blur(), 13);
  EXPECT_EQ(Doc.UndoCount(), 2);
}

TEST_F(InlayTest, EachDragIsOneStep) {
  auto *C = static_cast<TdtpBrightContrEffect *>(NewEffect(QStringLiteral("TdtpBrightContrEffect")));
  C->SetBrightness(0);
  Doc.ClearUndo();
  Bind(C);
  auto *Bar = Child<QSlider>("trbBrightness");
  // The drags end at 200 and 300, which are brightness 40 and 60. The first undo has to stop at
  // 40: if both drags were merged because they change the same property, it would go back to 0.
  for (int Drag = 1; Drag <= 2; ++Drag) {
    Bar->setSliderDown(true);
    for (int P = 1; P <= 10; ++P)
      Bar->setValue(Drag * 100 + P * 10);
    Bar->setSliderDown(false);
  }
  EXPECT_EQ(Doc.UndoCount(), 2);
  ASSERT_TRUE(Doc.Undo());
  EXPECT_FLOAT_EQ(static_cast<TdtpBrightContrEffect *>(Shape->GetEffects(0))->Brightness(), 40); // after drag 1
  ASSERT_TRUE(Doc.Undo());
  EXPECT_FLOAT_EQ(static_cast<TdtpBrightContrEffect *>(Shape->GetEffects(0))->Brightness(), 0);
}

TEST_F(InlayTest, ThePickerReenablesTheEffectHoweverItCloses) {
  TdtpEffect *A = NewEffect(QStringLiteral("TdtpAccentEffect"));
  Bind(A);
  auto *Panel = Child<TsColorPanel>("sColorPanel1");
  bool OffWhilePicking = false;
  // Pick takes the place of the colour dialog and is called from RunPicker, so it can look at the
  // effect while picking is under way. After an empty result the undo list is still empty, so
  // switching the effect off and on must not record a command.
  Panel->Pick = [&](std::function<void(TColor)>) -> std::optional<TColor> {
    OffWhilePicking = !A->Enabled();
    return std::nullopt; // Esc
  };
  Panel->RunPicker();
  EXPECT_TRUE(OffWhilePicking);
  EXPECT_TRUE(A->Enabled());
  EXPECT_EQ(Doc.UndoCount(), 0);
  // A picked colour is one step.
  Panel->Pick = [](std::function<void(TColor)>) -> std::optional<TColor> { return TColor::FromRGB(200, 10, 10); };
  Panel->RunPicker();
  EXPECT_TRUE(A->Enabled());
  EXPECT_EQ(static_cast<TdtpAccentEffect *>(A)->SelColor(), WinColorToColor32(TColor::FromRGB(200, 10, 10)));
  EXPECT_EQ(Doc.UndoCount(), 1);

  // White balance: the picker works in the colour mode only.
  Bind(NewEffect(QStringLiteral("TdtpWhiteBalanceEffect")));
  Set("sRadioAuto1", 1);
  EXPECT_FALSE(Child<TsColorPanel>("sColorPanel1")->sSpeedButton1->isEnabled());
  Set("sRadioColor1", 1);
  EXPECT_TRUE(Child<TsColorPanel>("sColorPanel1")->sSpeedButton1->isEnabled());
}

TEST_F(InlayTest, TheMaskInvertBoxNeedsAMask) {
  auto *M = static_cast<TdtpMaskEffect *>(NewEffect(QStringLiteral("TdtpMaskEffect")));
  Bind(M);
  EXPECT_FALSE(Child<QAbstractButton>("sInvert1")->isEnabled());
  M->AddMaskByClass(&TdtpFeatherMask::StaticClass(), true);
  // Dropping the command that added the mask leaves only the flip to undo, so the restored effect
  // must still have its mask. Binding again lets the inlay take the new mask into account.
  Doc.ClearUndo();
  Bind(M);
  EXPECT_TRUE(Child<QAbstractButton>("sInvert1")->isEnabled());
  Set("sInvert1", 1);
  EXPECT_TRUE(M->GetMasks(0)->FlipAlphaChannel());
  ASSERT_TRUE(Doc.Undo());
  auto *Restored = static_cast<TdtpMaskEffect *>(Shape->GetEffects(0));
  ASSERT_EQ(Restored->MaskCount(), 1);
  EXPECT_FALSE(Restored->GetMasks(0)->FlipAlphaChannel());
}

TEST_F(InlayTest, TheEffectListShowsTheInlayOfTheSelectedEffect) {
  EXPECT_EQ(InlayClassForEffect(nullptr), QStringLiteral("TfrInlay"));
  Shape->AddEffectByClass(&FindEffectClass(QStringLiteral("TdtpBlurEffect")), true);
  Shape->AddEffectByClass(&FindEffectClass(QStringLiteral("TdtpBlurEffect")), true);
  Shape->AddEffectByClass(&FindEffectClass(QStringLiteral("TdtpImageBorderEffect")), true);
  // The shape is selected and focused before the list gets the document. Rows follow the shape's
  // effects: 0 and 1 are blurs, 2 is the image border.
  Shape->SetSelected(true);
  Doc.SetFocusedShape(Shape);
  TfrEffect List(Services);
  List.SetDocument(&Doc);
  List.clbInstalled->setCurrentRow(0);
  TfrInlay *First = List.Inlay();
  EXPECT_NE(dynamic_cast<TfrBlurInlay *>(First), nullptr);
  List.clbInstalled->setCurrentRow(1);
  EXPECT_EQ(List.Inlay(), First) << "the same class is bound again";
  EXPECT_EQ(First->Effect(), Shape->GetEffects(1));
  List.clbInstalled->setCurrentRow(2);
  EXPECT_NE(dynamic_cast<TfrImageBorderInlay *>(List.Inlay()), nullptr);
  // Frames and inlays are translated by their own language sections.
  for (const char *Section : {"freffectbase", "freffect", "freinlay", "frBlurinlay", "frImageBorderInlay"})
    EXPECT_NE(std::find(Services.Translated.begin(), Services.Translated.end(), QString::fromLatin1(Section)),
              Services.Translated.end())
        << Section;
}

} // namespace
