// Numbers typed key by key into the number edits of the effect editors, in the effect list as
// the edit column shows it: every change of the shape refreshes the list and its editor, as
// the main window does, while the person is still typing. The value applied is the whole
// typed number, and one typed number is one undo step.

#include "effects/beveleffect.h"
#include "effects/blureffects.h"
#include "effects/coloreffects.h"
#include "effects/effects.h"
#include "effects/frameeffect.h"
#include "effects/shadoweffect.h"
#include "effects/textureeffect.h"
#include "effects/vignetteeffect.h"
#include "engine/document/document.h"
#include "engine/engine.h"
#include "engine/shapes/effectshape.h"
#include "engine/shapes/lineshape.h"
#include "engine/shapes/polygonshape.h"
#include "panels/decimalspinedit.h"
#include "panels/framebase.h"
#include "panels/panelfactory.h"
#include "panels/standardpanels.h"
#include "panels/freffect.h"
#include "panels/frinlay.h"
#include "tests/panels/fakepanelservices.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <functional>
#include <set>

namespace {

// The cast is unchecked, so a row's effect name must be of the class whose getter it passes.
template <class E, class R> std::function<double(const TdtpEffect &)> Prop(R (E::*G)() const) {
  return [G](const TdtpEffect &X) { return double((static_cast<const E &>(X).*G)()); };
}

// Typed is in the edit's unit and must parse as a number, because the test also compares it with
// the edit's value. Expected is in the effect's unit.
struct TTyped {
  const char *Effect, *Edit, *Typed;
  std::function<double(const TdtpEffect &)> Get;
  double Expected;
};

// Every number edit of every effect editor, with a number of several keys.
std::vector<TTyped> Cases() {
  using BC = TdtpBrightContrEffect;
  using HSL = TdtpHSLAdjustEffect;
  using SH = TdtpShadowEffect;
  using FR = TdtpFrameEffect;
  using VG = TdtpVignetteEffect;
  using IB = TdtpImageBorderEffect;
  using TX = TdtpTextureEffect;
  using BV = TdtpBevelEffect;
  // Some edits show another scale than the effect keeps: shsize 35 is 3.5, a shadow intensity of
  // 150 is 1.5, and an intensity of 40 in the vignette and image border is 102, that is 40 percent
  // of 255. The shadow's angle 120 is held as 90 - 120 = -30. Expected must differ from the value
  // a new effect starts with, or the test stops at that row. An edit added to an effect editor
  // needs a row here.
  return {
      {"TdtpBrightContrEffect", "DSEBrightness", "-45", Prop(&BC::Brightness), -45},
      {"TdtpBrightContrEffect", "DSEContrast", "2.25", Prop(&BC::Contrast), 2.25},
      {"TdtpHSLAdjustEffect", "DSEHue", "-0.25", Prop(&HSL::Hue), -0.25},
      {"TdtpHSLAdjustEffect", "DSESaturation", "0.75", Prop(&HSL::Saturation), 0.75},
      {"TdtpHSLAdjustEffect", "DSELightness", "0.125", Prop(&HSL::Lightness), 0.125},
      {"TdtpSepiaEffect", "DSESepia", "123", Prop(&TdtpSepiaEffect::Depth), 123},
      {"TdtpShadowEffect", "shsize", "35", Prop(&SH::DeltaS), 3.5},
      {"TdtpShadowEffect", "sDecimalSpinEdit1", "120", Prop(&SH::DeltaA), -30},
      {"TdtpShadowEffect", "DSEBlur", "12.75", Prop(&SH::Blur), 12.75},
      {"TdtpShadowEffect", "DSEIntensity", "150", Prop(&SH::Intensity), 1.5},
      {"TdtpFrameEffect", "edFrameWidth", "12", Prop(&FR::FrameWidth), 12},
      {"TdtpFrameEffect", "edFrameSpacing", "4.5", Prop(&FR::FrameSpacing), 4.5},
      {"TdtpFrameEffect", "edFrameRadius", "10", Prop(&FR::FrameRadius), 10},
      {"TdtpBlurEffect", "DSEBlur", "17", Prop(&TdtpBlurEffect::Blur), 17},
      {"TdtpSharpenEffect", "DSEBlur", "13", Prop(&TdtpSharpenEffect::Sharpen), 13},
      {"TdtpNoiseEffect", "DSEBlur", "250", Prop(&TdtpNoiseEffect::Amount), 250},
      {"TdtpPencilEffect", "DSEBlur", "65", Prop(&TdtpPencilEffect::Pencil), 65},
      {"TdtpMotionBlurEffect", "DSEBlur", "15", Prop(&TdtpMotionBlurEffect::Blur), 15},
      {"TdtpBevelEffect", "DSEBlur", "45", Prop(&BV::Blur), 45},
      {"TdtpBevelEffect", "DSEDepth", "10", Prop(&BV::Depth), 10},
      {"TdtpBevelEffect", "DSEElev", "10", Prop(&BV::Elevation), 10},
      {"TdtpVignetteEffect", "DSEBlur", "35", Prop(&VG::Blur), 35},
      {"TdtpVignetteEffect", "DSERounded", "70", Prop(&VG::Rounded), 70},
      {"TdtpVignetteEffect", "DSECoverage", "85", Prop(&VG::Coverage), 85},
      {"TdtpVignetteEffect", "DSEIntensity", "40", Prop(&VG::Intensity), 102},
      {"TdtpImageBorderEffect", "DSEBlur", "35", Prop(&IB::Blur), 35},
      {"TdtpImageBorderEffect", "DSERounded", "70", Prop(&IB::Rounded), 70},
      {"TdtpImageBorderEffect", "DSECoverage", "55", Prop(&IB::Coverage), 55},
      {"TdtpImageBorderEffect", "DSEIntensity", "40", Prop(&IB::Intensity), 102},
      {"TdtpTextureEffect", "edOffsetX", "12.5", Prop(&TX::OffsetX), 12.5},
      {"TdtpTextureEffect", "edOffsetY", "-7.25", Prop(&TX::OffsetY), -7.25},
  };
}

// Holds one rectangle in a document and the effect list in a window. Show gives the rectangle a
// single effect and opens its editor; the tests then type into that editor while OnShapeChanged
// refreshes the list, and count undo steps with Steps.
class TypedValuesTest : public ::testing::Test {
protected:
  void SetUp() override {
    Doc.SetUndoEnabled(true);
    auto S = std::make_unique<TdtpRectangleShape>();
    S->SetBounds(10, 10, 40, 30);
    Shape = S.get();
    Doc.AddShape(std::move(S));
    Shape->SetSelected(true);
    Doc.SetFocusedShape(Shape);
    // The main window shows the panels again after every change of a shape.
    Doc.OnShapeChanged = [this](TdtpDocument *, TdtpShape *) {
      // Lets a test prove that refreshes really happened, without which the typing would not be
      // disturbed at all.
      ++Refreshes;
      List.SetDocument(&Doc);
    };
    Window.resize(340, 900);
    List.setParent(&Window);
    List.show();
    Window.show();
    // Keyboard focus moves only within an active window. If the window does not become active, the
    // fatal failure here keeps the test body from running.
    Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
  }
  void TearDown() override {
    // The handler uses List, which is destroyed before Doc, so it must be gone by then.
    Doc.OnShapeChanged = nullptr;
    // List is a member of the fixture, so Window must not be left as a parent that would delete
    // it.
    List.setParent(nullptr);
  }
  // The shape with that one effect, its editor shown in the list.
  TdtpEffect *Show(const QString &Class) {
    // The handler is off while the effects are swapped, so the list is not refreshed for the steps
    // in between and Refreshes does not count them.
    Doc.OnShapeChanged = nullptr;
    while (Shape->EffectCount())
      Shape->DeleteEffect(0);
    Shape->AddEffectByClass(&FindEffectClass(Class), true);
    TdtpEffect *E = Shape->GetEffects(0);
    // The texture's offsets show for a tiled texture only.
    if (auto *T = dynamic_cast<TdtpTextureEffect *>(E)) T->SetTiled(true);
    // Drops the steps made by the setup, so that Steps counts only what the test does after Show.
    Doc.ClearUndo();
    Doc.OnShapeChanged = [this](TdtpDocument *, TdtpShape *) {
      ++Refreshes;
      List.SetDocument(&Doc);
    };
    List.SetDocument(&Doc);
    // The only effect is in row 0; selecting it brings up its editor.
    List.clbInstalled->setCurrentRow(0);
    // A new editor shows once the event loop ran.
    QApplication::processEvents();
    // Owned by the shape. The tests fetch the effect again after typing instead of relying on this
    // pointer.
    return E;
  }
  // The number edits a person can type into.
  std::vector<TsDecimalSpinEdit *> Edits() const {
    // Stays empty when the list shows no editor. isVisibleTo asks whether an edit would show with
    // Window shown, so edits inside a hidden group are left out too.
    std::vector<TsDecimalSpinEdit *> Result;
    if (TfrInlay *I = List.Inlay())
      for (TsDecimalSpinEdit *E : I->findChildren<TsDecimalSpinEdit *>())
        if (E->isVisibleTo(&Window) && E->isEnabled()) Result.push_back(E);
    return Result;
  }
  // Counts what a person would undo one at a time: an entry that continues a group belongs to the
  // step before it. Entries flagged false, true, true, false are two steps.
  int Steps() const {
    int N = 0;
    for (int i = 0; i < Doc.UndoCount(); ++i)
      N += Doc.Undos(i)->ContinuesGroup ? 0 : 1;
    return N;
  }

  // Declared first, since the widgets below need the application to exist when they are built.
  QApplication &Application = PanelTestApp();
  // The comma expression runs the engine start and the effect registration while the fixture is
  // constructed, after the application and before the document and the list; the bool only carries
  // the call.
  bool Registered = (StartEngine(), RegisterEffects(), true);
  TFakePanelServices Services;
  TdtpDocument Doc;
  // Not owned; the document holds the shape.
  TdtpEffectShape *Shape = nullptr;
  QWidget Window;
  TfrEffect List{Services};
  // Never reset, so a test compares it with a value taken beforehand.
  int Refreshes = 0;
};

// For each row, types the number, presses Enter, then checks the effect, the edit, the step count
// and one undo. Show clears the undo list, so the rows don't affect each other's count.
TEST_F(TypedValuesTest, EveryEditTakesTheWholeTypedNumberAsOneStep) {
  for (const TTyped &C : Cases()) {
    SCOPED_TRACE(std::string(C.Effect) + " " + C.Edit + " \"" + C.Typed + "\"");
    TdtpEffect *E = Show(QString::fromLatin1(C.Effect));
    const double Before = C.Get(*E);
    ASSERT_NE(Before, C.Expected);
    // This pointer is used until the end of the row, through all the refreshes. They must
    // therefore keep the editor's widgets; a refresh that built a new editor would leave it
    // dangling and take the focus from the person typing.
    auto *Edit = List.Inlay()->findChild<TsDecimalSpinEdit *>(QString::fromLatin1(C.Edit));
    ASSERT_TRUE(Edit && Edit->isVisibleTo(&Window) && Edit->isEnabled());
    Edit->setFocus();
    Edit->selectAll();
    const int RefreshesBefore = Refreshes;
    QTest::keyClicks(Edit, QString::fromLatin1(C.Typed));
    // A refresh that wrote the value back after the first key of 12.75 would turn the text into a
    // formatted 1, and the remaining keys would land in the wrong place.
    EXPECT_EQ(Edit->text(), QString::fromLatin1(C.Typed)) << "the refreshes leave the text being typed";
    QTest::keyClick(Edit, Qt::Key_Return);
    E = Shape->GetEffects(0);
    EXPECT_NEAR(C.Get(*E), C.Expected, 1e-4);
    EXPECT_GT(Refreshes, RefreshesBefore) << "the list was refreshed while typing";
    EXPECT_NEAR(Edit->value(), QString::fromLatin1(C.Typed).toDouble(), 1e-4) << "the edit shows the value";
    // Each key may apply a value of its own, 1 and then 12 for "12", and these changes must be
    // joined into a single step.
    EXPECT_EQ(Steps(), 1);
    EXPECT_EQ(Doc.UpdateCount(), 0);
    ASSERT_TRUE(Doc.Undo());
    EXPECT_NEAR(C.Get(*Shape->GetEffects(0)), Before, 1e-4) << "one undo takes the whole number back";
  }
}

// The table holds every number edit of every effect editor.
TEST_F(TypedValuesTest, TheTableCoversEveryEditOfEveryEditor) {
  // Keyed by effect and edit together, because names such as DSEBlur occur in several editors.
  std::set<std::string> Listed;
  for (const TTyped &C : Cases()) Listed.insert(std::string(C.Effect) + " " + C.Edit);
  QStringList Names;
  GetEffectClassNames(&Names, nullptr);
  int Seen = 0;
  for (const QString &Class : Names) {
    Show(Class);
    for (TsDecimalSpinEdit *E : Edits()) {
      ++Seen;
      EXPECT_TRUE(Listed.count(Class.toStdString() + " " + E->objectName().toStdString()))
          << Class.toStdString() << " " << E->objectName().toStdString();
    }
  }
  // The loop finds edits without a row; the equal counts find the reverse, a row whose edit no
  // editor shows.
  EXPECT_EQ(Seen, int(Listed.size()));
}

// Leaving the edit takes the typed number too, a number beyond the range as its limit, and the
// edit then shows what the effect holds.
TEST_F(TypedValuesTest, LeavingTheEditTakesTheNumberAndShowsTheEffect) {
  auto *F = static_cast<TdtpFrameEffect *>(Show(QStringLiteral("TdtpFrameEffect")));
  auto *Width = List.Inlay()->findChild<TsDecimalSpinEdit *>(QStringLiteral("edFrameWidth"));
  auto *Spacing = List.Inlay()->findChild<TsDecimalSpinEdit *>(QStringLiteral("edFrameSpacing"));
  ASSERT_TRUE(Width && Spacing);
  Width->setFocus();
  Width->selectAll();
  QTest::keyClicks(Width, QStringLiteral("42"));
  // Moving the focus is what ends the entry here, with no Enter. 42 is beyond the width's limit,
  // so the effect and the edit both end at 15.
  Spacing->setFocus();
  F = static_cast<TdtpFrameEffect *>(Shape->GetEffects(0));
  EXPECT_FLOAT_EQ(F->FrameWidth(), 15);
  EXPECT_EQ(Width->text(), QStringLiteral("15.00"));
  // Typing and the cut to the limit at the end count as one step together.
  EXPECT_EQ(Steps(), 1);
  // Stepping with the arrow keys after typing is a step of its own.
  Spacing->selectAll();
  QTest::keyClicks(Spacing, QStringLiteral("2"));
  QTest::keyClick(Spacing, Qt::Key_Up);
  F = static_cast<TdtpFrameEffect *>(Shape->GetEffects(0));
  EXPECT_FLOAT_EQ(F->FrameSpacing(), 2.5f);
  EXPECT_EQ(Spacing->text(), QStringLiteral("2.50"));
  // One step for the width, one for the typed 2 and one for the arrow key, which adds 0.5 to give
  // 2.5.
  EXPECT_EQ(Steps(), 3);
  // Enter on an edit that holds the effect's value is no step.
  QTest::keyClick(Spacing, Qt::Key_Return);
  // Still 3: committing an unchanged value must not add an undo entry.
  EXPECT_EQ(Steps(), 3);
}

// The shape panels' edits that apply on every change, typed key by key while the panel is
// refilled after each change of the shape.
TEST(TypedShapeValues, LiveEditsTakeTheWholeTypedNumberAsOneStep) {
  QApplication &Application = PanelTestApp();
  (void)Application;
  StartEngine();
  TFakePanelServices Services;
  TPanelFactory Factory;
  RegisterStandardPanels(Factory, Services);
  // Edit names repeat between panels, spwidth for one, so a row is known by panel and edit
  // together. The getters below cast without a check and rely on Make building the matching shape.
  struct TCase {
    const char *Panel, *Edit, *Typed;
    std::function<std::unique_ptr<TdtpShape>()> Make;
    std::function<double(TdtpShape &)> Get;
    double Expected;
  };
  const auto Line = [] { return std::unique_ptr<TdtpShape>(std::make_unique<TdtpLineShape>()); };
  const auto Rect = [] { return std::unique_ptr<TdtpShape>(std::make_unique<TdtpRectangleShape>()); };
  const auto Round = [] { return std::unique_ptr<TdtpShape>(std::make_unique<TdtpRoundRectShape>()); };
  const auto Star = [] { return std::unique_ptr<TdtpShape>(std::make_unique<TdtpStarShape>()); };
  const TCase Cases[] = {
      {"TfrPolygonShape", "edOutlineWidth", "7.5", Rect,
       [](TdtpShape &S) { return double(static_cast<TdtpPolygonShape &>(S).OutlineWidth()); }, 7.5},
      {"TfrLineShape", "edLineWidth", "12.5", Line,
       [](TdtpShape &S) { return double(static_cast<TdtpLineShape &>(S).LineWidth()); }, 12.5},
      {"TfrLineShape", "edArrow1Width", "7.5", Line,
       [](TdtpShape &S) { return double(static_cast<TdtpLineShape &>(S).Arrows(0)->Width()); }, 7.5},
      {"TfrRoundRectShape", "spwidth", "15", Round,
       [](TdtpShape &S) { return double(static_cast<TdtpRoundRectShape &>(S).CornerWidth()); }, 15},
      {"TfrStarShape", "spwidth", "12", Star,
       [](TdtpShape &S) { return double(static_cast<TdtpStarShape &>(S).StarRamiona()); }, 12},
      {"TfrStarShape", "spheight", "45", Star,
       [](TdtpShape &S) { return double(static_cast<TdtpStarShape &>(S).StarInner()); }, 45},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(std::string(C.Panel) + " " + C.Edit);
    TdtpDocument Doc;
    Doc.SetUndoEnabled(true);
    std::unique_ptr<TdtpShape> Made = C.Make();
    TdtpShape *S = Made.get();
    S->SetBounds(10, 10, 40, 30);
    Doc.AddShape(std::move(Made));
    S->SetSelected(true);
    Doc.SetFocusedShape(S);
    // Adding and sizing the shape must not count among the steps checked below.
    Doc.ClearUndo();
    std::unique_ptr<TfrBase> Panel = Factory.Create(QString::fromLatin1(C.Panel), nullptr);
    ASSERT_TRUE(Panel);
    Panel->show();
    Panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Panel.get()));
    Panel->SetDocument(&Doc);
    TfrBase *Shown = Panel.get();
    // The refill runs inside each change the panel itself makes, so the panel must cope with
    // SetDocument while its own edit is applying a value. Shown is a plain pointer, valid as long
    // as Panel lives.
    Doc.OnShapeChanged = [Shown, &Doc](TdtpDocument *, TdtpShape *) { Shown->SetDocument(&Doc); };
    const double Before = C.Get(*S);
    ASSERT_NE(Before, C.Expected);
    auto *Edit = Panel->findChild<TsDecimalSpinEdit *>(QString::fromLatin1(C.Edit));
    ASSERT_TRUE(Edit);
    Edit->setFocus();
    Edit->selectAll();
    QTest::keyClicks(Edit, QString::fromLatin1(C.Typed));
    // Checked before Enter: the refills after each key must leave the unfinished text alone.
    EXPECT_EQ(Edit->text(), QString::fromLatin1(C.Typed));
    QTest::keyClick(Edit, Qt::Key_Return);
    EXPECT_NEAR(C.Get(*S), C.Expected, 1e-4);
    int Steps = 0;
    for (int i = 0; i < Doc.UndoCount(); ++i) Steps += Doc.Undos(i)->ContinuesGroup ? 0 : 1;
    EXPECT_EQ(Steps, 1);
    // From here the undo is checked on the document alone, without the panel being refilled.
    Doc.OnShapeChanged = nullptr;
    ASSERT_TRUE(Doc.Undo());
    // Reads the shape through the document and not through S, so the check holds for whatever
    // object the document has after the undo.
    EXPECT_NEAR(C.Get(*Doc.Shapes(0)), Before, 1e-4);
  }
}

} // namespace
