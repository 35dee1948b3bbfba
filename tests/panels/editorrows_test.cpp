// Rows of the panels driven by the mouse and keys: the channel the gradient and texture
// editors replace, shown beside the gradient's palette choice; a typed size of a shape that
// keeps its aspect.

#include "effects/effects.h"
#include "effects/gradienteffect.h"
#include "effects/textureeffect.h"
#include "engine/document/document.h"
#include "engine/engine.h"
#include "engine/photos/cropbitmap.h"
#include "engine/pictures/bitmapresource.h"
#include "engine/shapes/polygonshape.h"
#include "panels/decimalspinedit.h"
#include "panels/framebase.h"
#include "panels/frgradient.h"
#include "panels/panelfactory.h"
#include "panels/standardpanels.h"
#include "tests/panels/fakepanelservices.h"

#include <gtest/gtest.h>

#include <QRadioButton>
#include <QTest>

#include <memory>

namespace {

class ReplaceRowTest : public ::testing::Test {
protected:
  void SetUp() override {
    Doc.SetUndoEnabled(true);
    auto S = std::make_unique<TdtpRectangleShape>();
    S->SetBounds(10, 10, 40, 40);
    Shape = S.get();
    Doc.AddShape(std::move(S));
  }
  // The editor of a new effect of that class, shown, refilled after each change of the shape
  // as the edit column is.
  template <class TInlay, class TEffect> TEffect *Show(std::unique_ptr<TfrInlay> &Inlay) {
    Shape->AddEffectByClass(&TEffect::StaticClass(), true);
    auto *E = static_cast<TEffect *>(Shape->GetEffects(Shape->EffectCount() - 1));
    Doc.ClearUndo();
    Inlay = std::make_unique<TInlay>(Services);
    Inlay->resize(340, 700);
    Inlay->show();
    Inlay->SetEffect(E);
    TfrInlay *Shown = Inlay.get();
    Doc.OnShapeChanged = [this, Shown](TdtpDocument *, TdtpShape *) {
      Shown->SetEffect(Shape->GetEffects(Shape->EffectCount() - 1));
    };
    return E;
  }
  void TearDown() override { Doc.OnShapeChanged = nullptr; }
  static QRadioButton *Radio(TfrInlay &Inlay, const char *Name) {
    auto *R = Inlay.findChild<QRadioButton *>(QString::fromLatin1(Name));
    EXPECT_TRUE(R) << Name;
    return R;
  }
  // The ticked one of the named radio buttons, empty for none.
  static QString Ticked(TfrInlay &Inlay, std::initializer_list<const char *> Names) {
    QString Result;
    for (const char *N : Names)
      if (QRadioButton *R = Radio(Inlay, N); R && R->isChecked()) Result += QString::fromLatin1(N);
    return Result;
  }
  static void Click(QRadioButton *R) { QTest::mouseClick(R, Qt::LeftButton, Qt::NoModifier, QPoint(6, R->height() / 2)); }

  QApplication &Application = PanelTestApp();
  bool Registered = (StartEngine(), RegisterEffects(), true);
  TFakePanelServices Services;
  TdtpDocument Doc;
  TdtpEffectShape *Shape = nullptr;
};

const std::initializer_list<const char *> ReplaceRadios = {"rbRed", "rbGreen", "rbBlue", "rbAlpha"};
const std::initializer_list<const char *> PaletteRadios = {"rbUseColors", "rbUsePreset", "rbCustom1"};

TEST_F(ReplaceRowTest, TheGradientEditorShowsTheChannelAndThePaletteTogether) {
  std::unique_ptr<TfrInlay> Inlay;
  auto *G = Show<TfrGradientInlay, TdtpGradientEffect>(Inlay);
  ASSERT_EQ(G->Replace(), 3);
  EXPECT_EQ(Ticked(*Inlay, ReplaceRadios), QStringLiteral("rbAlpha")) << "a new gradient replaces the alpha";
  EXPECT_EQ(Ticked(*Inlay, PaletteRadios), QStringLiteral("rbUseColors"));

  Click(Radio(*Inlay, "rbRed"));
  G = static_cast<TdtpGradientEffect *>(Shape->GetEffects(0));
  EXPECT_EQ(G->Replace(), 0);
  EXPECT_EQ(Ticked(*Inlay, ReplaceRadios), QStringLiteral("rbRed"));
  EXPECT_EQ(Ticked(*Inlay, PaletteRadios), QStringLiteral("rbUseColors"));

  Click(Radio(*Inlay, "rbUsePreset"));
  G = static_cast<TdtpGradientEffect *>(Shape->GetEffects(0));
  EXPECT_EQ(G->PaletteMethod(), 1);
  EXPECT_EQ(Ticked(*Inlay, ReplaceRadios), QStringLiteral("rbRed")) << "the palette choice keeps the channel";
  EXPECT_EQ(Ticked(*Inlay, PaletteRadios), QStringLiteral("rbUsePreset"));

  Click(Radio(*Inlay, "rbBlue"));
  EXPECT_EQ(Ticked(*Inlay, ReplaceRadios), QStringLiteral("rbBlue"));
  EXPECT_EQ(Ticked(*Inlay, PaletteRadios), QStringLiteral("rbUsePreset"));
  EXPECT_EQ(Doc.UndoCount(), 3);
  ASSERT_TRUE(Doc.Undo());
  Inlay->SetEffect(Shape->GetEffects(0));
  EXPECT_EQ(Ticked(*Inlay, ReplaceRadios), QStringLiteral("rbRed")) << "the undo shows the channel before";

  // A palette method without a radio button ticks none of them, and leaves the channel.
  G = static_cast<TdtpGradientEffect *>(Shape->GetEffects(0));
  G->SetPaletteMethod(3);
  Inlay->SetEffect(G);
  EXPECT_EQ(Ticked(*Inlay, PaletteRadios), QString());
  EXPECT_EQ(Ticked(*Inlay, ReplaceRadios), QStringLiteral("rbRed"));
}

TEST_F(ReplaceRowTest, TheTextureEditorShowsItsChannel) {
  std::unique_ptr<TfrInlay> Inlay;
  auto *T = Show<TfrTextureInlay, TdtpTextureEffect>(Inlay);
  T->SetReplace(1);
  Inlay->SetEffect(T);
  EXPECT_EQ(Ticked(*Inlay, ReplaceRadios), QStringLiteral("rbGreen"));
  Click(Radio(*Inlay, "rbAlpha"));
  EXPECT_EQ(static_cast<TdtpTextureEffect *>(Shape->GetEffects(0))->Replace(), 3);
  EXPECT_EQ(Ticked(*Inlay, ReplaceRadios), QStringLiteral("rbAlpha"));
}

// A width or height typed for a shape that keeps its aspect sizes its other side too, as
// dragging a corner does, in one undo step; without the aspect only the typed side changes.
TEST(TypedSize, AShapeThatKeepsItsAspectTakesTheOtherSide) {
  QApplication &Application = PanelTestApp();
  (void)Application;
  StartEngine();
  RegisterEffects();
  TFakePanelServices Services;
  TPanelFactory Factory;
  RegisterStandardPanels(Factory, Services);
  struct TCase {
    const char *Name, *Panel;
    bool Photo, Keep;
    const char *Edit, *Typed;
    float Width, Height;
  } Cases[] = {
      {"a 4:3 photo, its width", "TfrBitmapShape", true, true, "edWidth", "12", 12, 9},
      {"a 4:3 photo, its height", "TfrBitmapShape", true, true, "edHeight", "45", 60, 45},
      {"a photo free of its aspect", "TfrBitmapShape", true, false, "edWidth", "12", 12, 30},
      {"a rectangle that keeps its aspect", "TfrPolygonShape", false, true, "edWidth", "100", 100, 75},
      {"a rectangle free of its aspect", "TfrPolygonShape", false, false, "edHeight", "12.5", 40, 12.5f},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    TdtpDocument Doc;
    Doc.SetUndoEnabled(true);
    std::unique_ptr<TdtpShape> Made;
    if (C.Photo) {
      auto P = std::make_unique<TdtpCropBitmap>();
      P->SetStorageMode(TdtpStorageMode::smEmbedded);
      TBitmap32 Picture(400, 300);
      Picture.Clear(TColor32(0xFF2080C0u));
      P->Image()->SetBitmap(&Picture);
      Made = std::move(P);
    } else
      Made = std::make_unique<TdtpRectangleShape>();
    TdtpShape *S = Made.get();
    Doc.AddShape(std::move(Made));
    S->SetBounds(10, 10, 40, 30);
    S->SetPreserveAspect(C.Keep);
    S->SetSelected(true);
    Doc.SetFocusedShape(S);
    Doc.ClearUndo();
    std::unique_ptr<TfrBase> Panel = Factory.Create(QString::fromLatin1(C.Panel), nullptr);
    ASSERT_TRUE(Panel);
    Panel->show();
    Panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Panel.get()));
    Panel->SetDocument(&Doc);
    auto *Edit = Panel->findChild<TsDecimalSpinEdit *>(QString::fromLatin1(C.Edit));
    ASSERT_TRUE(Edit);
    Edit->setFocus();
    Edit->selectAll();
    QTest::keyClicks(Edit, QString::fromLatin1(C.Typed));
    QTest::keyClick(Edit, Qt::Key_Return);
    EXPECT_NEAR(S->DocWidth(), C.Width, 1e-3);
    EXPECT_NEAR(S->DocHeight(), C.Height, 1e-3);
    ASSERT_TRUE(Doc.Undo());
    EXPECT_FLOAT_EQ(S->DocWidth(), 40) << "one undo takes both sides back";
    EXPECT_FLOAT_EQ(S->DocHeight(), 30);
    EXPECT_EQ(Doc.UndoCount(), 0);
  }
}

} // namespace
