/*
 * Builds the settings editors for picture effects and picks the one that fits a given effect. An
 * editor's constructor uses a short-lived TBuilder to create the controls and describe them as
 * TEffectRow records, which say how to read and write one effect property as a double and how to
 * convert it to and from the control's position. The rows go into the inlay's Binding, which
 * carries values between controls and effect from then on. The table near the end links effect
 * classes to editors: InlayClassForEffect turns an effect into a class name, and CreateInlay turns
 * that name into an inlay.
 */
#include "panels/inlays.h"

#include "effects/beveleffect.h"
#include "effects/blureffects.h"
#include "effects/coloreffects.h"
#include "effects/frameeffect.h"
#include "effects/gradienteffect.h"
#include "effects/maskeffect.h"
#include "effects/shadoweffect.h"
#include "effects/textureeffect.h"
#include "effects/vignetteeffect.h"
#include "engine/pictures/resource.h"
#include "engine/pixels/gr32helpers.h"
#include "engine/shapes/effectshape.h"
#include "panels/decimalspinedit.h"
#include "panels/frgradient.h"
#include "panels/panelservices.h"
#include "platform/core/finally.h"
#include "platform/ui/colorgrid.h"
#include "platform/ui/colorpanel.h"
#include "platform/ui/hsvbox.h"
#include "platform/ui/colorselectex.h"
#include "platform/ui/knob.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QFileInfo>
#include <QFormLayout>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <map>

// Turns a knob position into an angle by mirroring it about 90 and folding results above 180 back
// by a full turn. Position 0 gives 90, 200 gives -110, and -200 gives 290, which folds to -70.
int ShadowAngle(int Position) {
  const int A = 90 - Position;
  return A > 180 ? A - 360 : A;
}
// The mirror undoes itself, so the same formula serves both ways, up to a full turn: position -200
// shows as -70, and -70 comes back as 160, which is the same direction.
int ShadowPosition(int Angle) { return ShadowAngle(Angle); }
// Positions from 0 up are mirrored about 90 and negative ones about -90, so the result jumps at
// zero: 0 gives 90 while -1 gives -89. Two positions can share an angle: 120 and -60 both give
// -30.
int MotionBlurAngle(int Position) { return Position >= 0 ? 90 - Position : -90 - Position; }

namespace {

// Rounds in the current floating-point mode, by default to the nearest whole number with halves
// going to the even neighbour: 127.5 becomes 128, but 2.5 becomes 2.
int Nearest(double X) { return int(std::nearbyint(X)); }

// Property access of one effect class, as doubles: colours travel as Windows colour values.
double ToNumber(double V) { return V; }
// A 32-bit colour value fits a double exactly, so the trip through ToNumber and FromNumber loses
// nothing here.
double ToNumber(TColor C) { return C.Value; }
double ToNumber(TColor32 C) { return Color32ToWinColor(C).Value; }
// The setter's argument type picks the conversion at compile time. The last branch is a plain
// cast, which drops the fraction for whole-number types (2.9 becomes 2), so a row that needs
// rounding must do it in its ToValue.
template <class V> V FromNumber(double N) {
  if constexpr (std::is_same_v<V, TColor>)
    return TColor(uint32_t(N));
  else if constexpr (std::is_same_v<V, TColor32>)
    return WinColorToColor32(TColor(uint32_t(N)));
  else if constexpr (std::is_same_v<V, bool>)
    return N != 0;
  else
    return V(N);
}

// Builds a test that also holds for classes derived from E. Get and Set cast without checking, so
// a row's accessors may run only on an effect that has passed this test.
template <class E> std::function<bool(const TdtpEffect &)> Is() {
  return [](const TdtpEffect &X) { return dynamic_cast<const E *>(&X) != nullptr; };
}
// Wraps a getter so that rows of unrelated effect classes share one signature. The static_cast
// relies on the row's Accepts having passed for the same effect.
template <class E, class R> std::function<double(const TdtpEffect &)> Get(R (E::*G)() const) {
  return [G](const TdtpEffect &X) { return ToNumber((static_cast<const E &>(X).*G)()); };
}
// V is the setter's own parameter type, so FromNumber converts the double to exactly what the
// setter takes.
template <class E, class V> std::function<void(TdtpEffect &, double)> Set(void (E::*S)(V)) {
  return [S](TdtpEffect &X, double N) { (static_cast<E &>(X).*S)(FromNumber<V>(N)); };
}

// A row of an effect class whose setter records (or not: then the effect's state is).
template <class E, class R, class V> TEffectRow Row(R (E::*G)() const, void (E::*S)(V), bool Records) {
  // E is deduced from the member pointers. For an inherited method that is the class which
  // declares it, and Accepts then tests for that class rather than the one written at the call.
  TEffectRow Result;
  Result.Accepts = Is<E>();
  Result.Get = Get(G);
  Result.Set = Set(S);
  // Callers may replace this choice before they hand the row over, as the monochrome tick box and
  // the bevel's knob do.
  Result.Undo = Records ? TBindUndo::buMerge : TBindUndo::buEffectState;
  return Result;
}

// Builds an inlay's controls into a form layout.
class TBuilder {
public:
  // The form layout is installed on Content, which owns it from then on, so the builder can be a
  // local that ends with the constructor. A widget holds one layout, so an inlay takes one
  // builder.
  TBuilder(TfrInlay &Inlay, const QString &Title) : FInlay(Inlay), FForm(new QFormLayout(Inlay.Content)) {
    Inlay.pnlEffectName->setText(Title);
  }

  // Describes one slider line. Callers fill it by position in braces, so changing the order of the
  // fields or inserting one changes the meaning of those calls.
  struct TSlider {
    const char *Name;
    QString Caption;
    // These are slider positions, not effect values. Brightness runs from -1000 to 1000 here while
    // its value runs from -200 to 200.
    int Min, Max;
    // Null means the line has no edit, and the four edit settings that follow are then not used.
    const char *Edit = nullptr;
    double EditMin = 0, EditMax = 0, EditStep = 1;
    int EditDecimals = 0;
    // Null means no value label. Format counts only when there is a label, and when Format is null
    // the row keeps the LabelText its caller gave it, if one was set.
    const char *Label = nullptr;
    const char *Format = nullptr;
    TBindTrigger Trigger = TBindTrigger::btChange;
    bool Fast = false;
  };

  // A track bar with its optional partner edit and value label.
  int Slider(TEffectRow R, const TSlider &S) {
    auto *Bar = new QSlider(Qt::Horizontal, FInlay.Content);
    Bar->setObjectName(QString::fromLatin1(S.Name));
    // R is this method's own copy. It is completed here with the control, range and trigger, and
    // then moved into the binding.
    R.Control = Bar;
    R.Min = S.Min;
    R.Max = S.Max;
    R.Trigger = S.Trigger;
    R.FastPreview = S.Fast;
    auto *Line = new QHBoxLayout;
    Line->addWidget(Bar, 1);
    if (S.Edit) {
      R.Edit = NewEdit(S.Edit, S.EditMin, S.EditMax, S.EditStep, S.EditDecimals);
      Line->addWidget(R.Edit);
    }
    if (S.Label) {
      R.Label = new QLabel(FInlay.Content);
      R.Label->setObjectName(QString::fromLatin1(S.Label));
      if (S.Format) {
        // The formatter outlives this call and the TSlider, so it carries its own copy of the
        // format text.
        const QByteArray F(S.Format);
        R.LabelText = [F](double V) { return FormatValue(F.constData(), V); };
      }
      Line->addWidget(R.Label);
    }
    FForm->addRow(S.Caption, Line);
    return FInlay.Binding().Add(std::move(R));
  }

  TsDecimalSpinEdit *NewEdit(const char *Name, double Min, double Max, double Step, int Decimals) {
    auto *E = new TsDecimalSpinEdit(FInlay.Content);
    E->setObjectName(QString::fromLatin1(Name));
    // Both limits at zero stand for an open range, so a range of exactly 0 to 0 cannot be asked
    // for.
    if (Min == 0 && Max == 0)
      E->setRange(-1e9, 1e9);
    else
      E->setRange(Min, Max);
    E->setSingleStep(Step);
    E->SetDisplayDecimals(Decimals);
    return E;
  }

  // A row on a control made by the caller.
  int Control(TEffectRow R, QWidget *C, const QString &Caption = QString()) {
    // The row arrives by value, so a caller must set its conversions, range, label and undo mode
    // before this call. Later changes to the caller's row do not reach the binding.
    R.Control = C;
    // Without a caption the control spans both columns of the form.
    if (Caption.isEmpty())
      FForm->addRow(C);
    else
      FForm->addRow(Caption, C);
    return FInlay.Binding().Add(std::move(R));
  }

  template <class W> W *Make(const char *Name, const QString &Text = QString()) {
    // Content is the parent, so Qt deletes the control along with it and callers need not keep the
    // pointer.
    W *C = new W(FInlay.Content);
    C->setObjectName(QString::fromLatin1(Name));
    // Only button classes take the text. For other widgets, such as labels and combo boxes, it is
    // ignored.
    if constexpr (std::is_base_of_v<QAbstractButton, W>) C->setText(Text);
    return C;
  }

  QFormLayout *Form() const { return FForm; }

private:
  TfrInlay &FInlay;
  QFormLayout *FForm;
};

// The picker handshake: the effect is off while the user picks from the picture, and on
// again whenever the picker closes. Neither step is an undo step.
void BindPickerHandshake(TfrInlay &Inlay, TsColorPanel *Panel) {
  // The effect is looked up on each call and not captured, because the inlay can be showing
  // another effect by the time the picker opens or closes.
  auto Set = [&Inlay](bool On) {
    TdtpEffect *E = Inlay.Effect();
    // While the inlay refills its controls, or when it has no effect, the handshake does nothing.
    if (Inlay.Updating() || !E) return;
    TdtpEffectShape *S = E->Shape();
    // Suspend and resume enclose the switch so that it leaves no undo step. An effect without a
    // shape is switched directly.
    if (S) S->SuspendUndo();
    E->SetEnabled(On);
    if (S) S->ResumeUndo();
  };
  Panel->OnPickerStart = [Set](TsColorPanel *) { Set(false); };
  Panel->OnPickerEnd = [Set](TsColorPanel *) { Set(true); };
}

// The colour panel of the editors: only its swatch and picker show.
TsColorPanel *EditorColorPanel(TfrInlay &Inlay, bool Swatch) {
  auto *P = new TsColorPanel(Inlay.Content);
  P->setObjectName(QStringLiteral("sColorPanel1"));
  P->ColorPanel->hide();
  P->MainPal->hide();
  P->sEditHex->hide();
  // Without the swatch only the picker button is left to see, as the white balance editor wants
  // it.
  P->sColorSelect->setVisible(Swatch);
  if (Swatch) {
    P->sColorSelect->setGeometry(4, 4, 60, 45);
    P->sColorSelect->SetImgWidth(50);
    P->sColorSelect->SetImgHeight(35);
  }
  // The parts sit at fixed places with gaps of 4. With a swatch the button starts at 4 + 60 + 4 =
  // 68 and the panel needs 68 + 60 + 4 = 132; without one it needs 4 + 60 + 4 = 68. The height is
  // 4 + 45 + 4 = 53.
  P->sSpeedButton1->setGeometry(Swatch ? 68 : 4, 4, 60, 30);
  P->setMinimumSize(Swatch ? 132 : 68, 53);
  return P;
}

TsColorSelectEx *Swatch(TBuilder &B, const char *Name) {
  auto *S = B.Make<TsColorSelectEx>(Name);
  S->SetImgWidth(70);
  return S;
}

} // namespace

// ---------------------------------------------------------------------------------------

TfrBrightContrInlay::TfrBrightContrInlay(TPanelServices &S, QWidget *P) : TfrInlay(S, P) {
  setObjectName(QStringLiteral("frbrightcontrinlay"));
  TBuilder B(*this, tr("Brightness / Contrast"));
  TEffectRow Bright = Row(&TdtpBrightContrEffect::Brightness, &TdtpBrightContrEffect::SetBrightness, false);
  // Five slider steps make one unit: position 500 is a brightness of 100, and position 1000 is
  // 200.
  Bright.ToValue = [](double P) { return P / 1000 * 200; };
  Bright.ToPosition = [](double V) { return V / 200 * 1000; };
  B.Slider(Bright, {"trbBrightness", tr("Brightness"), -1000, 1000, "DSEBrightness", -200, 200, 20, 3, "lbBrightness",
                    "%3.1f", TBindTrigger::btChange, true});
  TEffectRow Contrast = Row(&TdtpBrightContrEffect::Contrast, &TdtpBrightContrEffect::SetContrast, false);
  // A squared scale puts contrast 1 at the slider's middle: -1000 gives 0, 0 gives 1, 500 gives
  // 2.25 and 1000 gives 4.
  Contrast.ToValue = [](double P) { return std::pow(P / 1000 + 1, 2); };
  // The inverse takes the square root, so values below zero are raised to zero first. Rounding
  // removes the small error the root can leave: 2.25 gives 1.5, which is position 500.
  Contrast.ToPosition = [](double V) { return Nearest((std::sqrt(std::max(0.0, V)) - 1) * 1000); };
  B.Slider(Contrast, {"trbContrast", tr("Contrast"), -1000, 1000, "DSEContrast", 0, 4, 0.1, 3, "lbContrast", "%2.2f",
                      TBindTrigger::btChange, true});
}

TfrHslAdjustInlay::TfrHslAdjustInlay(TPanelServices &S, QWidget *P) : TfrInlay(S, P) {
  setObjectName(QStringLiteral("frhsladjustinlay"));
  TBuilder B(*this, tr("HSL Adjustment"));
  // The three rows differ only in accessors, names and caption. The structure's Get and Set are
  // member pointers that Row wraps, not the templates of the same names.
  const struct {
    float (TdtpHSLAdjustEffect::*Get)() const;
    void (TdtpHSLAdjustEffect::*Set)(float);
    const char *Bar, *Edit, *Label;
    QString Caption;
  } Rows[] = {{&TdtpHSLAdjustEffect::Hue, &TdtpHSLAdjustEffect::SetHue, "trbHue", "DSEHue", "lbHue", tr("Hue")},
              {&TdtpHSLAdjustEffect::Saturation, &TdtpHSLAdjustEffect::SetSaturation, "trbSaturation", "DSESaturation",
               "lbSaturation", tr("Saturation")},
              {&TdtpHSLAdjustEffect::Lightness, &TdtpHSLAdjustEffect::SetLightness, "trbLightness", "DSELightness",
               "lbLightness", tr("Lightness")}};
  for (const auto &K : Rows) {
    TEffectRow R = Row(K.Get, K.Set, false);
    // The slider counts thousandths, so position 250 is a value of 0.25 and the ends are -1 and 1.
    R.ToValue = [](double P) { return P / 1000; };
    R.ToPosition = [](double V) { return V * 1000; };
    B.Slider(R, {K.Bar, K.Caption, -1000, 1000, K.Edit, -1, 1, 0.1, 3, K.Label, "%3.3f", TBindTrigger::btChange, true});
  }
}

TfrSepiaInlay::TfrSepiaInlay(TPanelServices &S, QWidget *P) : TfrInlay(S, P) {
  setObjectName(QStringLiteral("frsepiainlay"));
  TBuilder B(*this, tr("Sepia"));
  // No conversion is set, so the slider position, the edit and the effect's depth use the same
  // numbers from 0 to 255.
  B.Slider(Row(&TdtpSepiaEffect::Depth, &TdtpSepiaEffect::SetDepth, false),
           {"trbDepth", tr("Depth"), 0, 255, "DSESepia", 0, 255, 5, 0, "lbDepth", "%d", TBindTrigger::btChange, true});
}

TfrShadowInlay::TfrShadowInlay(TPanelServices &S, QWidget *P) : TfrInlay(S, P) {
  setObjectName(QStringLiteral("frshadowinlay"));
  TBuilder B(*this, tr("Shadow"));
  TEffectRow Distance = Row(&TdtpShadowEffect::DeltaS, &TdtpShadowEffect::SetDeltaS, true);
  // The edit counts tenths of the stored distance: typing 25 sets 2.5, and the limit of 50 sets 5.
  Distance.ToValue = [](double V) { return V * 0.1; };
  Distance.ToPosition = [](double V) { return V * 10; };
  B.Control(Distance, B.NewEdit("shsize", 0, 50, 1, 0), tr("Depth"));

  auto *Knob = B.Make<TmKnob>("mKnob1");
  Knob->setFixedSize(88, 88);
  auto *Angle = B.NewEdit("sDecimalSpinEdit1", -180, 180, 1, 0);
  auto *AngleLabel = B.Make<QLabel>("sLabAng1");
  // The knob and the angle edit below are two rows on the same property. DeltaA holds the knob's
  // position, so this row needs no conversion, and only the label turns it into an angle.
  TEffectRow Direction = Row(&TdtpShadowEffect::DeltaA, &TdtpShadowEffect::SetDeltaA, true);
  Direction.Min = -200;
  Direction.Max = 200;
  Direction.Label = AngleLabel;
  Direction.LabelText = [](double V) { return QString::number(ShadowAngle(int(V))); };
  B.Control(Direction, Knob, tr("Direction"));
  // The typed angle turns the knob to 90 - angle.
  TEffectRow Typed = Row(&TdtpShadowEffect::DeltaA, &TdtpShadowEffect::SetDeltaA, true);
  // Typing -120 stores 210 folded to -150, and reading -150 back gives 240 folded to -120. Folding
  // also keeps knob positions down to -200 inside the edit's limits: -200 shows as -70.
  Typed.ToPosition = [](double V) { return ShadowAngle(int(V)); };
  Typed.ToValue = [](double A) { return ShadowPosition(Nearest(A)); };
  B.Control(Typed, Angle, tr("Angle"));
  B.Form()->addRow(AngleLabel);

  TEffectRow Blur = Row(&TdtpShadowEffect::Blur, &TdtpShadowEffect::SetBlur, true);
  // Position 1000 is 15 and position 1 is 0.015. The slider starts at 1, so zero can only be
  // entered in the edit.
  Blur.ToValue = [](double P) { return P / 1000 * 15; };
  Blur.ToPosition = [](double V) { return V / 15 * 1000; };
  B.Slider(Blur, {"trbBlur", tr("Blur radius [mm]"), 1, 1000, "DSEBlur", 0, 15, 0.5, 3, "lbBlur", "%3.1f"});
  TEffectRow Intensity = Row(&TdtpShadowEffect::Intensity, &TdtpShadowEffect::SetIntensity, true);
  // Three scales meet in this row. A stored intensity of 1.5 is slider position 750 and shows as
  // 150 in the edit and as 150.0% on the label.
  Intensity.ToValue = [](double P) { return P / 1000 * 2; };
  Intensity.ToPosition = [](double V) { return V / 2 * 1000; };
  Intensity.EditFromValue = [](double V) { return V * 100; };
  Intensity.ValueFromEdit = [](double E) { return E / 100; };
  // The label text is set here because a Format given to the slider would print the stored value,
  // 1.5 rather than 150. The slider call below therefore names a label but no format.
  Intensity.LabelText = [](double V) { return FormatValue("%3.1f%%", V * 100); };
  B.Slider(Intensity, {"trbIntensity", tr("Intensity (%)"), 0, 1000, "DSEIntensity", 0, 200, 10, 3, "lbIntensity"});
  B.Control(Row(&TdtpShadowEffect::Color, &TdtpShadowEffect::SetColor, true), Swatch(B, "cpbColor"), tr("Shadow Color"));
}

TfrFrameInlay::TfrFrameInlay(TPanelServices &S, QWidget *P) : TfrInlay(S, P) {
  setObjectName(QStringLiteral("frframeinlay"));
  TBuilder B(*this, tr("Frame"));
  const struct {
    float (TdtpFrameEffect::*Get)() const;
    void (TdtpFrameEffect::*Set)(float);
    const char *Name;
    QString Caption;
  } Lengths[] = {{&TdtpFrameEffect::FrameWidth, &TdtpFrameEffect::SetFrameWidth, "edFrameWidth", tr("Width")},
                 {&TdtpFrameEffect::FrameSpacing, &TdtpFrameEffect::SetFrameSpacing, "edFrameSpacing", tr("Spacing")},
                 {&TdtpFrameEffect::FrameRadius, &TdtpFrameEffect::SetFrameRadius, "edFrameRadius", tr("Radius")}};
  for (const auto &K : Lengths) {
    TEffectRow R = Row(K.Get, K.Set, false);
    R.Decimals = 2;
    B.Control(R, B.NewEdit(K.Name, 0, 15, 0.5, 2), K.Caption);
  }
  B.Control(Row(&TdtpFrameEffect::FrameColor, &TdtpFrameEffect::SetFrameColor, false), Swatch(B, "cpbFrameColor"),
            tr("Frame color"));
  B.Control(Row(&TdtpFrameEffect::FillColor, &TdtpFrameEffect::SetFillColor, false), Swatch(B, "cpbFillColor"),
            tr("Fill color"));
  TEffectRow Alpha = Row(&TdtpFrameEffect::FillAlpha, &TdtpFrameEffect::SetFillAlpha, false);
  // The slider has a label but no edit, so the zeros that follow the null name only fill the
  // positions up to the label's name.
  B.Slider(Alpha, {"trbFillAlpha", tr("Fill alpha"), 0, 255, nullptr, 0, 0, 1, 0, "lbFillAlpha"});
  auto *Load = B.Make<QPushButton>("btnChange", tr("Load Frame"));
  auto *Clear = B.Make<QToolButton>("sSpeedButton1", QStringLiteral("x"));
  auto *Buttons = new QHBoxLayout;
  Buttons->addWidget(Load);
  Buttons->addWidget(Clear);
  B.Form()->addRow(Buttons);
  // The picture and the fill method change together as one recorded state.
  auto Change = [this](const QString &File) {
    // The cast yields null both for no effect and for an effect of another class, so one test
    // covers both cases.
    auto *F = dynamic_cast<TdtpFrameEffect *>(Effect());
    if (Updating() || !F) return;
    TdtpEffectShape *Shape = F->Shape();
    if (Shape) Shape->BeginUndo();
    // Closes the undo step on every way out, including an exception while the picture is loading.
    // Without it a failed load would leave the step open.
    const TFinally Close([Shape] {
      if (Shape) Shape->EndUndo();
    });
    // The state must be recorded before the picture or the fill method changes, otherwise undo
    // would return to a state that is already altered.
    F->RecordState();
    // An empty name stands for removing the picture, which sets fill method 0. A loaded picture
    // goes with method 1.
    if (File.isEmpty()) {
      F->FramePicture().Clear();
      F->SetFillMethod(0);
    } else {
      F->FramePicture().LoadFromFile(File, 0, 0, 0);
      F->SetFillMethod(1);
    }
  };
  connect(Load, &QPushButton::clicked, this, [this, Change] {
    const QString File = FServices.OpenPicture(this, FServices.FolderSetting(QStringLiteral("spframe")));
    // An empty choice must stop here, because Change takes an empty name as the order to clear the
    // frame.
    if (!File.isEmpty() && QFileInfo::exists(File)) Change(File);
  });
  connect(Clear, &QToolButton::clicked, this, [Change] { Change(QString()); });
}

TfrReflectInlay::TfrReflectInlay(TPanelServices &S, QWidget *P) : TfrInlay(S, P) {
  setObjectName(QStringLiteral("frreflectinlay"));
  TBuilder B(*this, tr("Reflection"));
  TEffectRow Shift = Row(&TdtpReflectionEffect::DeltaY, &TdtpReflectionEffect::SetDeltaY, true);
  // The shift runs over the shape's height in whole millimetres.
  Shift.Prepare = [](TEffectRow &R, const TdtpEffect &E) {
    // Without a shape there is no height to go by, so the slider keeps the range it had.
    if (!E.Shape()) return;
    const int Max = int(std::floor(E.Shape()->DocHeight()));
    // The cast holds because this row goes to Slider, which always puts a QSlider into Control.
    auto *Bar = static_cast<QSlider *>(R.Control);
    Bar->setRange(-Max, Max);
    // A step is about a tenth of the whole travel, and at least 1. A height of 148.6 gives a range
    // of -148 to 148 and a step of 30, from 29.6; a height of 2 gives 0.4, which would round to a
    // step of 0.
    const int Step = std::max(1, Nearest(2.0 * Max / 10));
    Bar->setSingleStep(Step);
    Bar->setPageStep(Step);
    Bar->setTickInterval(Step);
  };
  // The range starts as 0 to 0, since the real limits come from the shape in Prepare.
  B.Slider(Shift, {"trbHue", tr("Shift-Y"), 0, 0, nullptr, 0, 0, 1, 0, "lbHue", "%3.3f"});
  // The property names do not tell what this row and the next control: DeltaX is offered as the
  // opacity and DeltaZ as the size.
  B.Slider(Row(&TdtpReflectionEffect::DeltaX, &TdtpReflectionEffect::SetDeltaX, true),
           {"trbSaturation", tr("Opacity"), 1, 20, nullptr, 0, 0, 1, 0, "lbSaturation"});
  B.Slider(Row(&TdtpReflectionEffect::DeltaZ, &TdtpReflectionEffect::SetDeltaZ, true),
           {"trbLightness", tr("Size:"), 1, 100, nullptr, 0, 0, 1, 0, "lbLightness"});
}

namespace {
// The depth slider of the blur-like editors: applies on release, keys at once.
template <class E>
void DepthSlider(TBuilder &B, int32_t (E::*G)() const, void (E::*S)(int32_t), int Max, const char *Format,
                 TBindTrigger Trigger, const QString &Caption) {
  // The caller chooses the trigger: noise and pencil pass btChange, while blur, sharpen, bevel and
  // motion blur pass btRelease. The object names are fixed, so a second call in one inlay would
  // make their lookup ambiguous.
  B.Slider(Row(G, S, true), {"trbDepth", Caption, 0, Max, "DSEBlur", 0, double(Max), 1, 0, "lbDepth", Format, Trigger});
}
} // namespace

TfrBlurInlay::TfrBlurInlay(TPanelServices &S, QWidget *P) : TfrInlay(S, P) {
  setObjectName(QStringLiteral("frBlurinlay"));
  TBuilder B(*this, tr("Blur"));
  DepthSlider(B, &TdtpBlurEffect::Blur, &TdtpBlurEffect::SetBlur, 20, "%d", TBindTrigger::btRelease, tr("Depth"));
}

TfrSharpenInlay::TfrSharpenInlay(TPanelServices &S, QWidget *P) : TfrInlay(S, P) {
  setObjectName(QStringLiteral("frSharpeninlay"));
  TBuilder B(*this, tr("Sharpen"));
  DepthSlider(B, &TdtpSharpenEffect::Sharpen, &TdtpSharpenEffect::SetSharpen, 20, "%d", TBindTrigger::btRelease,
              tr("Depth"));
}

TfrNoiseInlay::TfrNoiseInlay(TPanelServices &S, QWidget *P) : TfrInlay(S, P) {
  setObjectName(QStringLiteral("frnoiseinlay"));
  TBuilder B(*this, tr("Noise"));
  DepthSlider(B, &TdtpNoiseEffect::Amount, &TdtpNoiseEffect::SetAmount, 400, nullptr, TBindTrigger::btChange,
              tr("Amount"));
  TEffectRow Mono = Row(&TdtpNoiseEffect::TypeNoise, &TdtpNoiseEffect::SetTypeNoise, true);
  // Replaces the buMerge that Row chose for a setter that records.
  Mono.Undo = TBindUndo::buSetter;
  // The box is the reverse of the number: type 0 shows as ticked and any other type as clear.
  // Ticking writes 0 and clearing writes 1.
  Mono.ToPosition = [](double T) { return T == 0 ? 1 : 0; };
  Mono.ToValue = [](double Ticked) { return Ticked ? 0 : 1; };
  B.Control(Mono, B.Make<QCheckBox>("sMono1", tr("Monochromatic")));
}

TfrPencilInlay::TfrPencilInlay(TPanelServices &S, QWidget *P) : TfrInlay(S, P) {
  setObjectName(QStringLiteral("frpencilinlay"));
  TBuilder B(*this, tr("Pencil"));
  DepthSlider(B, &TdtpPencilEffect::Pencil, &TdtpPencilEffect::SetPencil, 100, nullptr, TBindTrigger::btChange,
              tr("Depth"));
}

TfrBevelInlay::TfrBevelInlay(TPanelServices &S, QWidget *P) : TfrInlay(S, P) {
  setObjectName(QStringLiteral("frBevelInlay"));
  TBuilder B(*this, tr("Bevel"));
  DepthSlider(B, &TdtpBevelEffect::Blur, &TdtpBevelEffect::SetBlur, 100, nullptr, TBindTrigger::btRelease, tr("Size:"));
  B.Slider(Row(&TdtpBevelEffect::Depth, &TdtpBevelEffect::SetDepth, true),
           {"sDepth1", tr("Depth:"), 0, 10, "DSEDepth", 0, 10, 1, 0});
  B.Slider(Row(&TdtpBevelEffect::Elevation, &TdtpBevelEffect::SetElevation, true),
           {"sElevation1", tr("Smooth"), 0, 10, "DSEElev", 0, 10, 1, 0});
  TEffectRow Azimuth = Row(&TdtpBevelEffect::Azimuth, &TdtpBevelEffect::SetAzimuth, true);
  Azimuth.Min = 0;
  Azimuth.Max = 360;
  Azimuth.Trigger = TBindTrigger::btRelease;
  Azimuth.Undo = TBindUndo::buSetter;
  // The label is made before the row is handed over, because Control copies the row and a label
  // set later would not reach the binding.
  Azimuth.Label = B.Make<QLabel>("sLabAng1");
  auto *Knob = B.Make<TmKnob>("mKnob1");
  Knob->setFixedSize(88, 88);
  B.Control(Azimuth, Knob, tr("azimuth"));
  // The local row still holds the label pointer after Control took its copy, so the label can be
  // placed under the knob.
  B.Form()->addRow(Azimuth.Label);
}

TfrMotionBlurInlay::TfrMotionBlurInlay(TPanelServices &S, QWidget *P) : TfrInlay(S, P) {
  setObjectName(QStringLiteral("frMotionBlurInlay"));
  TBuilder B(*this, tr("MotionBLur"));
  DepthSlider(B, &TdtpMotionBlurEffect::Blur, &TdtpMotionBlurEffect::SetBlur, 20, nullptr, TBindTrigger::btRelease,
              tr("Depth"));
  // This row is put together by hand because its setter writes two properties, which Row cannot
  // express.
  TEffectRow Direction;
  Direction.Accepts = Is<TdtpMotionBlurEffect>();
  // The knob is restored from its stored position and not from the angle, since one angle can
  // belong to two positions: -30 comes from both 120 and -60.
  Direction.Get = Get(&TdtpMotionBlurEffect::AzimuthK);
  // The angle and the knob position change together, as one step, on release.
  Direction.Set = [](TdtpEffect &E, double V) {
    auto &M = static_cast<TdtpMotionBlurEffect &>(E);
    // Both values come from the same knob position and must be written together. Position 30
    // stores an angle of 60 and a knob position of 30; with only one of them written, picture and
    // knob would disagree.
    M.SetAzimuth(MotionBlurAngle(int(V)));
    M.SetAzimuthK(int(V));
  };
  Direction.Min = -200;
  Direction.Max = 200;
  Direction.Trigger = TBindTrigger::btRelease;
  Direction.Label = B.Make<QLabel>("sLabAng1");
  // The label works out the angle from the position it is given, by the same function the setter
  // uses, so the text and the stored angle agree.
  Direction.LabelText = [](double V) { return QString::number(MotionBlurAngle(int(V))); };
  auto *Knob = B.Make<TmKnob>("mKnob1");
  Knob->setFixedSize(88, 88);
  B.Control(Direction, Knob, tr("Direction"));
  B.Form()->addRow(Direction.Label);
}

namespace {
// The vignette and image-border rows; Coverage starts at CoverageMin.
void BorderRows(TfrInlay &I, TBuilder &B, int CoverageMin, bool Offsets) {
  using E = TdtpBorderEffectBase;
  // The rows are bound to the common base class, so their Accepts tests pass for both the vignette
  // and the image border, and one function can serve both editors.
  B.Slider(Row(&E::Blur, &E::SetBlur, true),
           {"trbBlur", QObject::tr("Blur"), 0, 100, "DSEBlur", 0, 100, 1, 3, nullptr, nullptr, TBindTrigger::btChange, true});
  B.Slider(Row(&E::Rounded, &E::SetRounded, true), {"trbRounded", QObject::tr("Rectangle / Ellipse"), 0, 100, "DSERounded",
                                                   0, 100, 1, 3, nullptr, nullptr, TBindTrigger::btChange, true});
  // The minimum goes to the slider and to the edit alike, so typing cannot get below what the
  // slider allows.
  B.Slider(Row(&E::Coverage, &E::SetCoverage, true),
           {"trbCoverage", QObject::tr("Coverage"), CoverageMin, 100, "DSECoverage", double(CoverageMin), 100, 1, 3,
            nullptr, nullptr, TBindTrigger::btChange, true});
  TEffectRow Intensity = Row(&E::Intensity, &E::SetIntensity, true);
  // P x 255 / 100 keeps the half of 127.5 exact.
  Intensity.ToValue = [](double P) { return Nearest(P * 255 / 100); };
  // One position covers 2.55 units, so rounding leads back to the same position: 50 gives 127.5,
  // stored as 128, and 128 gives 50.2, shown as 50.
  Intensity.ToPosition = [](double V) { return Nearest(V / 255 * 100); };
  // The edit shows and takes the slider's position, 0 to 100.
  Intensity.EditFromValue = Intensity.ToPosition;
  // This copies the function as it is now, so ToValue has to be assigned first. Typing 50
  // therefore stores 128, just as the slider does.
  Intensity.ValueFromEdit = Intensity.ToValue;
  B.Slider(Intensity, {"trbIntensity", QObject::tr("Intensity"), 0, 100, "DSEIntensity", 0, 100, 1, 3, nullptr, nullptr,
                       TBindTrigger::btChange, true});
  // The two offset sliders have neither edit nor label. The second has no caption, as it continues
  // the Offset line above it.
  if (Offsets) {
    B.Slider(Row(&E::XOffset, &E::SetXOffset, true),
             {"trbOffsetX", QObject::tr("Offset"), -100, 100, nullptr, 0, 0, 1, 0, nullptr, nullptr, TBindTrigger::btChange, true});
    B.Slider(Row(&E::YOffset, &E::SetYOffset, true),
             {"trbOffsetY", QString(), -100, 100, nullptr, 0, 0, 1, 0, nullptr, nullptr, TBindTrigger::btChange, true});
  }
  TsColorPanel *Panel = EditorColorPanel(I, true);
  B.Control(Row(&E::BorderColor, &E::SetBorderColor, true), Panel);
  BindPickerHandshake(I, Panel);
}
} // namespace

TfrVignetteInlay::TfrVignetteInlay(TPanelServices &S, QWidget *P) : TfrInlay(S, P) {
  setObjectName(QStringLiteral("frVignetteinlay"));
  TBuilder B(*this, tr("Vignette"));
  BorderRows(*this, B, 0, true);
}

TfrImageBorderInlay::TfrImageBorderInlay(TPanelServices &S, QWidget *P) : TfrInlay(S, P) {
  setObjectName(QStringLiteral("frImageBorderInlay"));
  TBuilder B(*this, tr("Image Border"));
  // Coverage starts at 1 here and the offset rows are left out; the vignette starts at 0 and has
  // them.
  BorderRows(*this, B, 1, false);
}

TfrAccentInlay::TfrAccentInlay(TPanelServices &S, QWidget *P) : TfrInlay(S, P) {
  setObjectName(QStringLiteral("frAccentInlay"));
  TBuilder B(*this, tr("Accent color"));
  TsColorPanel *Panel = EditorColorPanel(*this, true);
  B.Control(Row(&TdtpAccentEffect::SelColor, &TdtpAccentEffect::SetSelColor, false), Panel);
  BindPickerHandshake(*this, Panel);
  TEffectRow Range = Row(&TdtpAccentEffect::Range, &TdtpAccentEffect::SetRange, false);
  // Only the slider is shown: the row names no edit and no label, and position and value are the
  // same number.
  B.Slider(Range, {"trbRange", tr("Range"), 0, 100});
}

TfrWhiteInlay::TfrWhiteInlay(TPanelServices &S, QWidget *P) : TfrInlay(S, P) {
  setObjectName(QStringLiteral("frwhiteinlay"));
  TBuilder B(*this, tr("White Balanced"));
  TsColorPanel *Panel = EditorColorPanel(*this, false);
  // The effect's Blur is its mode: 0 automatic, 1 at the picked colour.
  auto Mode = [Panel](int Value) {
    TEffectRow R = Row(&TdtpWhiteBalanceEffect::Blur, &TdtpWhiteBalanceEffect::SetBlur, true);
    R.Undo = TBindUndo::buSetter;
    // Each button stands for one mode and shows as ticked when the effect's mode equals its own
    // number.
    R.ToPosition = [Value](double Blur) { return Blur == Value ? 1 : 0; };
    // Choosing one button clears the other, and both report a change. Only the tick is let
    // through; otherwise the cleared button would write its own mode and could undo the choice.
    R.Filter = [](double &Ticked) { return Ticked != 0; };
    R.ToValue = [Value](double) { return Value; };
    // On each preparation the picker button follows the mode, so a colour can be picked only in
    // mode 1.
    R.Prepare = [Panel](TEffectRow &, const TdtpEffect &E) {
      Panel->sSpeedButton1->setEnabled(static_cast<const TdtpWhiteBalanceEffect &>(E).Blur() == 1);
    };
    return R;
  };
  // Both buttons have Content as their parent, which is what makes Qt treat them as an exclusive
  // pair.
  B.Control(Mode(0), B.Make<QRadioButton>("sRadioAuto1", tr("Auto White Balanced")));
  B.Control(Mode(1), B.Make<QRadioButton>("sRadioColor1", tr("White Balanced At Color")));
  B.Control(Row(&TdtpWhiteBalanceEffect::Color, &TdtpWhiteBalanceEffect::SetColor, true), Panel);
  BindPickerHandshake(*this, Panel);
}

namespace {
// The effect's first bitmap mask, nil for none.
TdtpBitmapMask *FirstBitmapMask(const TdtpMaskEffect &E) {
  // Masks of other classes are skipped, so the result need not be mask 0.
  for (int I = 0; I < E.MaskCount(); ++I)
    if (auto *M = dynamic_cast<TdtpBitmapMask *>(E.GetMasks(I))) return M;
  return nullptr;
}
} // namespace

TfrMaskInlay::TfrMaskInlay(TPanelServices &S, QWidget *P) : TfrInlay(S, P) {
  setObjectName(QStringLiteral("frMaskinlay"));
  TBuilder B(*this, tr("Mask"));
  // The mask picture, one of the shipped masks; choosing one gives a mask effect without
  // masks its bitmap mask.
  const QString Folder = FServices.ProgramFolder() + QStringLiteral("masks/");
  QStringList Files;
  // The sorted list fixes the numbering: the index in Files is also the combo box item and the
  // value of the picture row, so list and items must stay in step.
  for (const QFileInfo &F : QDir(Folder).entryInfoList({QStringLiteral("*.png")}, QDir::Files, QDir::Name | QDir::IgnoreCase))
    Files << F.absoluteFilePath();
  auto *Picture = B.Make<QComboBox>("cbMask1");
  Picture->setIconSize(QSize(32, 32));
  for (const QString &File : Files) {
    // A file that cannot be read gives an empty picture. Its item is still added, since leaving it
    // out would shift the numbers of the items after it.
    const QImage Thumb = QImage(File).scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    Picture->addItem(QIcon(QPixmap::fromImage(Thumb)), QFileInfo(File).completeBaseName());
  }
  auto Text = [this](const char *Name, const char *English) {
    const QString T = FServices.TranslatedConstant(QString::fromLatin1(Name));
    // The English text steps in when the services have no translation under that name.
    return T.isEmpty() ? QString::fromLatin1(English) : T;
  };
  // The placeholder shows while no item is current, which is the case when the row below reports
  // -1.
  Picture->setPlaceholderText(Text("strMaskChoose", "Choose a mask"));
  TEffectRow Pick;
  Pick.Accepts = Is<TdtpMaskEffect>();
  // Finds the item by file name alone, ignoring folder and letter case, so a picture loaded from
  // another folder still matches. No bitmap mask, no name or no match gives -1.
  Pick.Get = [Files](const TdtpEffect &E) {
    TdtpBitmapMask *M = FirstBitmapMask(static_cast<const TdtpMaskEffect &>(E));
    if (!M) return -1.0;
    const QString Name = QFileInfo(M->Image().Filename).fileName();
    for (qsizetype I = 0; I < Files.size(); ++I)
      if (!Name.isEmpty() && QFileInfo(Files[I]).fileName().compare(Name, Qt::CaseInsensitive) == 0) return double(I);
    return -1.0;
  };
  // The whole effect is recorded first: one undo step adds the mask and loads its picture.
  Pick.Set = [Files](TdtpEffect &E, double V) {
    const qsizetype I = qsizetype(V);
    // The -1 for no choice, or a number past the end, leaves the effect untouched.
    if (I < 0 || I >= Files.size()) return;
    auto &Effect = static_cast<TdtpMaskEffect &>(E);
    // An existing bitmap mask is reused, so choosing again swaps the picture and does not pile up
    // masks. Otherwise AddMaskByClass adds one and returns the index by which it is fetched.
    TdtpBitmapMask *M = FirstBitmapMask(Effect);
    if (!M) M = dynamic_cast<TdtpBitmapMask *>(Effect.GetMasks(Effect.AddMaskByClass(&TdtpBitmapMask::StaticClass(), true)));
    if (!M) return;
    M->Image().LoadFromFile(Files[I], 0, 0, 0);
    // The picture was replaced through Image(), so the mask is notified separately, and only after
    // the load.
    M->Changed();
  };
  Pick.Undo = TBindUndo::buEffectState;
  B.Control(Pick, Picture, Text("strMaskPicture", "Mask picture"));
  auto *Invert = B.Make<QCheckBox>("sInvert1", tr("Invert"));
  TEffectRow R;
  R.Accepts = Is<TdtpMaskEffect>();
  // Reads mask 0 whatever its class, while the picture row uses the first bitmap mask. With no
  // mask the box shows clear.
  R.Get = [](const TdtpEffect &E) {
    const TdtpMask *M = static_cast<const TdtpMaskEffect &>(E).GetMasks(0);
    return M && M->FlipAlphaChannel() ? 1.0 : 0.0;
  };
  // Mask settings record nothing: the effect's state is.
  R.Set = [](TdtpEffect &E, double V) {
    if (TdtpMask *M = static_cast<TdtpMaskEffect &>(E).GetMasks(0)) M->SetFlipAlphaChannel(V != 0);
  };
  R.Undo = TBindUndo::buEffectState;
  // An effect without masks has nothing to invert, so the box is greyed out until a mask exists.
  R.Prepare = [Invert](TEffectRow &, const TdtpEffect &E) {
    Invert->setEnabled(static_cast<const TdtpMaskEffect &>(E).MaskCount() > 0);
  };
  B.Control(R, Invert);
}

// ---------------------------------------------------------------------------------------

namespace {
// One line of the table that links an editor's class name to the effects it accepts and to the
// function that creates it.
struct TInlayClass {
  const char *Name;
  std::function<bool(const TdtpEffect &)> Matches;
  std::function<std::unique_ptr<TfrInlay>(TPanelServices &, QWidget *)> Make;
};

// Ties the three parts together from two types. Name must be the editor's class name, as
// InlayClassForEffect hands it out and CreateInlay looks it up.
template <class TInlay, class E> TInlayClass Entry(const char *Name) {
  return {Name, Is<E>(), [](TPanelServices &S, QWidget *P) { return std::make_unique<TInlay>(S, P); }};
}

const std::vector<TInlayClass> &InlayClasses() {
  // The table is built on the first call and kept. The first matching entry wins and a match
  // includes derived classes, so an editor for a derived effect class has to stand before that of
  // its base.
  static const std::vector<TInlayClass> Classes = {
      Entry<TfrBrightContrInlay, TdtpBrightContrEffect>("TfrBrightContrInlay"),
      Entry<TfrHslAdjustInlay, TdtpHSLAdjustEffect>("TfrHslAdjustInlay"),
      Entry<TfrShadowInlay, TdtpShadowEffect>("TfrShadowInlay"),
      Entry<TfrFrameInlay, TdtpFrameEffect>("TfrFrameInlay"),
      Entry<TfrReflectInlay, TdtpReflectionEffect>("TfrReflectInlay"),
      Entry<TfrBlurInlay, TdtpBlurEffect>("TfrBlurInlay"),
      Entry<TfrSepiaInlay, TdtpSepiaEffect>("TfrSepiaInlay"),
      Entry<TfrMaskInlay, TdtpMaskEffect>("TfrMaskInlay"),
      Entry<TfrWhiteInlay, TdtpWhiteBalanceEffect>("TfrWhiteInlay"),
      Entry<TfrNoiseInlay, TdtpNoiseEffect>("TfrNoiseInlay"),
      Entry<TfrBevelInlay, TdtpBevelEffect>("TfrBevelInlay"),
      Entry<TfrMotionBlurInlay, TdtpMotionBlurEffect>("TfrMotionBlurInlay"),
      Entry<TfrSharpenInlay, TdtpSharpenEffect>("TfrSharpenInlay"),
      Entry<TfrVignetteInlay, TdtpVignetteEffect>("TfrVignetteInlay"),
      Entry<TfrAccentInlay, TdtpAccentEffect>("TfrAccentInlay"),
      Entry<TfrImageBorderInlay, TdtpImageBorderEffect>("TfrImageBorderInlay"),
      Entry<TfrPencilInlay, TdtpPencilEffect>("TfrPencilInlay"),
      Entry<TfrGradientInlay, TdtpGradientEffect>("TfrGradientInlay"),
      Entry<TfrTextureInlay, TdtpTextureEffect>("TfrTextureInlay"),
  };
  return Classes;
}
} // namespace

// Returns the name of the first editor that accepts the effect. Null and an effect no entry
// accepts both give TfrInlay, which is not in the table and makes CreateInlay return the plain
// inlay.
QString InlayClassForEffect(const TdtpEffect *Effect) {
  if (Effect)
    for (const TInlayClass &C : InlayClasses())
      if (C.Matches(*Effect)) return QString::fromLatin1(C.Name);
  return QStringLiteral("TfrInlay");
}

// Names are compared exactly, including letter case. A name that is not in the table, TfrInlay
// among them, gives a plain TfrInlay, so the caller never gets null.
std::unique_ptr<TfrInlay> CreateInlay(const QString &ClassName, TPanelServices &Services, QWidget *Parent) {
  for (const TInlayClass &C : InlayClasses())
    if (ClassName == QLatin1String(C.Name)) return C.Make(Services, Parent);
  return std::make_unique<TfrInlay>(Services, Parent);
}
