// Numbers typed beyond a panel edit's limits, key by key and then Enter, on the real panels:
// the edit sets them to the nearest limit and shows it, never drops the keystroke that passes
// the limit ("400" must not become 40) nor keeps the old value.

#include "calendar/calendar.h"
#include "calendar/calendarshape.h"
#include "effects/blureffects.h"
#include "effects/coloreffects.h"
#include "effects/effects.h"
#include "effects/frameeffect.h"
#include "effects/shadoweffect.h"
#include "engine/document/document.h"
#include "engine/engine.h"
#include "engine/shapes/effect.h"
#include "engine/shapes/effectshape.h"
#include "engine/shapes/lineshape.h"
#include "engine/shapes/polygonshape.h"
#include "engine/text/textshape.h"
#include "engine/text/transformtext.h"
#include "panels/decimalspinedit.h"
#include "panels/framebase.h"
#include "panels/frinlay.h"
#include "panels/inlays.h"
#include "panels/panelfactory.h"
#include "panels/shapedefaults.h"
#include "panels/standardpanels.h"
#include "tests/panels/fakepanelservices.h"

#include <gtest/gtest.h>

#include <QTest>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// One row of the table. Make builds the shape only when the test runs the row, so the table itself
// can be built without touching the engine. Value reads the property back from the shape and not
// from the edit, and Expected is in the property's unit, which need not be the unit typed.
struct TTypedCase {
  const char *Name;
  // A factory panel name, or empty for the editor of the shape's first effect.
  const char *Panel;
  std::function<std::unique_ptr<TdtpShape>()> Make;
  const char *Edit;
  const char *Typed;
  std::function<double(TdtpShape &)> Value;
  // The property after Enter: the limit.
  double Expected;
  // An angle, which the shape keeps in [0, 360): the edit may show it a turn apart.
  bool Angle = false;
};

// Returns a maker, not a shape, so each call gives a new object owned by the caller. The 40 x 30
// box matters to the corner width row: 500 typed there ends at 40, the width of this box.
template <class T> std::function<std::unique_ptr<TdtpShape>()> Shape() {
  return [] {
    auto S = std::make_unique<T>();
    S->SetBounds(10, 10, 40, 30);
    return std::unique_ptr<TdtpShape>(std::move(S));
  };
}

// Outlined is copied into the returned lambda, because the parameter is gone when the maker runs.
// The outline width row passes true, so its text has an outline in use before the panel is filled.
template <class T> std::function<std::unique_ptr<TdtpShape>()> Text(bool Outlined = false) {
  return [Outlined] {
    auto S = std::make_unique<T>();
    S->SetBounds(10, 10, 40, 15);
    S->SetText(QStringLiteral("A"));
    S->SetFontName(QStringLiteral("Tahoma"));
    S->SetFontUseOutline(Outlined);
    return std::unique_ptr<TdtpShape>(std::move(S));
  };
}

// Month and year are set explicitly, so the grid is that of March 2026 on whatever day the test
// runs.
std::function<std::unique_ptr<TdtpShape>()> Grid() {
  return [] {
    auto S = std::make_unique<TdtpCalendarShape>();
    S->SetMonth(3);
    S->SetYear(2026);
    return std::unique_ptr<TdtpShape>(std::move(S));
  };
}

// The lambda keeps only the pointer Class, so the name must outlive the maker, as a string literal
// does. The class is looked up when the maker runs, which must be after RegisterEffects. The new
// effect is the shape's only one, at index 0, where EffectGet and the test look for it.
std::function<std::unique_ptr<TdtpShape>()> WithEffect(const char *Class) {
  return [Class] {
    auto S = std::make_unique<TdtpRectangleShape>();
    S->SetBounds(10, 10, 40, 30);
    S->AddEffectByClass(&FindEffectClass(QString::fromLatin1(Class)), true);
    return std::unique_ptr<TdtpShape>(std::move(S));
  };
}

// Turns a const getter of a shape class into the reader a row needs; T and R are deduced from the
// member pointer. The cast is checked: a row that pairs a getter with the wrong shape throws
// std::bad_cast instead of reading a wrong object.
template <class T, class R> std::function<double(TdtpShape &)> Get(R (T::*Getter)() const) {
  return [Getter](TdtpShape &S) { return double((dynamic_cast<T &>(S).*Getter)()); };
}

// Like Get, but reads from the shape's effect at index 0, so the shape must hold one. Both casts
// are checked.
template <class E, class R> std::function<double(TdtpShape &)> EffectGet(R (E::*Getter)() const) {
  return [Getter](TdtpShape &S) {
    auto &Effects = dynamic_cast<TdtpEffectShape &>(S);
    return double((dynamic_cast<E &>(*Effects.GetEffects(0)).*Getter)());
  };
}

// Expected is the limit as the property holds it. The shadow distance is edited in tenths: 500
// typed is cut to 50 in the edit, and the effect then holds 5. Typed -400, the angle edit stops at
// -359.99, which the shape keeps as 0.01.
std::vector<TTypedCase> Cases() {
  const auto Points = [](TdtpShape &S) { return double(dynamic_cast<TdtpTextShape &>(S).FontSize()); };
  const auto GridPoints = [](TdtpShape &S) { return double(dynamic_cast<TdtpCalendarShape &>(S).GetFontHeightPts()); };
  return {
      {"rotation beyond a turn", "TfrPolygonShape", Shape<TdtpRectangleShape>(), "edAngle", "400",
       Get(&TdtpShape::DocAngle), 359.99, true},
      {"rotation below a turn", "TfrPolygonShape", Shape<TdtpRectangleShape>(), "edAngle", "-400",
       Get(&TdtpShape::DocAngle), 0.01, true},
      {"a length beyond 1000", "TfrPolygonShape", Shape<TdtpRectangleShape>(), "edWidth", "5000",
       Get(&TdtpShape::DocWidth), 1000},
      {"a position below -1000", "TfrPolygonShape", Shape<TdtpRectangleShape>(), "edleft", "-5000",
       Get(&TdtpShape::DocLeft), -1000},
      {"text size above 250", "TfrTextShape", Text<TdtpTextShape>(), "edFontHeightPts", "300", Points, 250},
      {"text size below 1", "TfrTextShape", Text<TdtpTextShape>(), "edFontHeightPts", "-5", Points, 1},
      {"outline width of a text above 3", "TfrTextShape", Text<TdtpTextShape>(true), "soutlinewidth", "50",
       Get(&TdtpTextBaseShape::FontOutlineWidth), 3},
      {"character spacing above 5", "TfrTextShape", Text<TdtpTextShape>(), "sSpinEdit1", "70",
       Get(&TdtpTextBaseShape::CharacterSpacing), 5},
      {"curve angle above 179", "TfrCurvedText", Text<TdtpCurvedText>(), "sDecimalSpinEdit11", "500",
       Get(&TdtpCurvedText::CurveAngle), 179},
      {"curve angle below -179", "TfrCurvedText", Text<TdtpCurvedText>(), "sDecimalSpinEdit11", "-500",
       Get(&TdtpCurvedText::CurveAngle), -179},
      {"month grid font size above 250", "TfrCalendarShapesQ", Grid(), "edFontHeightPts", "300", GridPoints, 250},
      {"corner width beyond the box", "TfrRoundRectShape", Shape<TdtpRoundRectShape>(), "spwidth", "500",
       Get(&TdtpRoundRectShape::CornerWidth), 40},
      {"outline width above 10", "TfrPolygonShape", Shape<TdtpRectangleShape>(), "edOutlineWidth", "500",
       Get(&TdtpPolygonShape::OutlineWidth), 10},
      {"line width above 20", "TfrLineShape", Shape<TdtpLineShape>(), "edLineWidth", "500", Get(&TdtpLineShape::LineWidth), 20},
      {"star sides above 20", "TfrStarShape", Shape<TdtpStarShape>(), "spwidth", "50", Get(&TdtpStarShape::StarRamiona), 20},
      {"star indent above 99", "TfrStarShape", Shape<TdtpStarShape>(), "spheight", "500", Get(&TdtpStarShape::StarInner), 99},
      {"blur above 20", "", WithEffect("TdtpBlurEffect"), "DSEBlur", "500", EffectGet(&TdtpBlurEffect::Blur), 20},
      {"sepia above 255", "", WithEffect("TdtpSepiaEffect"), "DSESepia", "900", EffectGet(&TdtpSepiaEffect::Depth), 255},
      {"frame width above 15", "", WithEffect("TdtpFrameEffect"), "edFrameWidth", "50", EffectGet(&TdtpFrameEffect::FrameWidth), 15},
      {"shadow distance above 50", "", WithEffect("TdtpShadowEffect"), "shsize", "500", EffectGet(&TdtpShadowEffect::DeltaS), 5},
  };
}

// The panels, the calendar and the effects must be registered before a row's maker or the factory
// is used, so SetUp does it for each test. Shape defaults are reset before and after, since they
// are not a member of the fixture and would otherwise carry over between tests.
class TypedLimitsTest : public ::testing::Test {
protected:
  void SetUp() override {
    StartEngine();
    RegisterCalendarClasses();
    RegisterEffects();
    ResetShapeDefaults();
    RegisterStandardPanels(Factory, Services);
  }
  void TearDown() override { ResetShapeDefaults(); }

  // The application comes first because Qt widgets can be created only once it exists. Factory is
  // declared after the Services it was registered with and so is destroyed before them.
  QApplication &Application = PanelTestApp();
  TFakePanelServices Services;
  TPanelFactory Factory;
};

// Each row gets its own document, declared before Panel and Inlay so that it outlives whichever of
// them shows its shape. A failed EXPECT lets the remaining rows run, while a failed ASSERT ends
// the whole test.
TEST_F(TypedLimitsTest, NumbersBeyondAnEditsLimitsTakeTheLimit) {
  for (const TTypedCase &C : Cases()) {
    SCOPED_TRACE(C.Name);
    TdtpDocument Doc;
    Doc.SetUndoEnabled(true);
    std::unique_ptr<TdtpShape> Made = C.Make();
    // The document takes ownership on the next line; this pointer stays for reading the property.
    TdtpShape *S = Made.get();
    Doc.AddShape(std::move(Made));
    S->SetSelected(true);
    Doc.SetFocusedShape(S);
    const double Before = C.Value(*S);
    std::unique_ptr<TfrBase> Panel;
    std::unique_ptr<TfrInlay> Inlay;
    QWidget *Root = nullptr;
    if (*C.Panel) {
      Panel = Factory.Create(QString::fromLatin1(C.Panel), nullptr);
      ASSERT_TRUE(Panel);
      Panel->SetDocument(&Doc);
      Root = Panel.get();
    } else {
      TdtpEffect *E = dynamic_cast<TdtpEffectShape &>(*S).GetEffects(0);
      Inlay = CreateInlay(InlayClassForEffect(E), Services, nullptr);
      Inlay->SetEffect(E);
      Root = Inlay.get();
    }
    auto *Edit = Root->findChild<TsDecimalSpinEdit *>(QString::fromLatin1(C.Edit));
    ASSERT_TRUE(Edit);
    Edit->setFocus();
    Edit->selectAll();
    QTest::keyClicks(Edit, QString::fromLatin1(C.Typed));
    QTest::keyClick(Edit, Qt::Key_Return);
    // Guards the row itself: if the shape started at the limit, the next check would pass without
    // any typing.
    EXPECT_NE(Before, C.Expected);
    EXPECT_NEAR(C.Value(*S), C.Expected, 1e-3);
    // The edit shows the limit taken, as a refill from the property shows it.
    const double Shown = Edit->value();
    EXPECT_NE(Edit->text(), QString::fromLatin1(C.Typed));
    if (Panel)
      Panel->SetDocument(&Doc);
    else
      Inlay->SetEffect(dynamic_cast<TdtpEffectShape &>(*S).GetEffects(0));
    // Edits are compared modulo a full turn for angles. With -359.99 shown and 0.01 after the
    // refill the difference is -360, and std::remainder makes that 0.
    const double Turns = C.Angle ? std::remainder(Shown - Edit->value(), 360.0) : Shown - Edit->value();
    EXPECT_NEAR(Turns, 0, 1e-6) << "shown " << Shown << ", refilled " << Edit->value();
    EXPECT_EQ(Doc.UpdateCount(), 0);
  }
}

} // namespace
