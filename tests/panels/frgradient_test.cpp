/*
 * Exercises the gradient and texture editors through their controls and their preset, saving and
 * preview methods, and checks the effect, the undo history and the editors' refill and render
 * counters. A test adds an effect to the rectangle, adjusts it, clears the history and only then
 * gives it to an inlay with SetEffect. After an undo the tests fetch the effect from the shape
 * again instead of relying on the old pointer. Presets live in a temporary folder that the fake
 * services point to.
 */
#include "panels/frgradient.h"

#include "effects/effects.h"
#include "effects/gradienteffect.h"
#include "effects/textureeffect.h"
#include "engine/document/document.h"
#include "engine/engine.h"
#include "engine/pixels/effectdefaults.h"
#include "engine/shapes/polygonshape.h"
#include "panels/decimalspinedit.h"
#include "platform/ui/thumbnailview.h"
#include "tests/panels/fakepanelservices.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

namespace {

class GradientInlayTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Every test's effects start from the factory values, whatever an earlier test set.
    ResetEffectDefaults();
    // The slash is added because folder names are appended to this string directly. The gradients
    // folder is created up front, since opening a QFile for writing does not create directories.
    Services.Folder = Dir.path() + QLatin1Char('/');
    QDir(Dir.path()).mkpath(QStringLiteral("gradients"));
    Doc.SetUndoEnabled(true);
    auto S = std::make_unique<TdtpRectangleShape>();
    S->SetBounds(10, 10, 40, 40);
    Shape = S.get();
    Doc.AddShape(std::move(S));
  }
  // The cast holds because the effect was just created from E's own class. Clearing the history
  // keeps the add from counting as a step; tests that set properties afterwards clear it once
  // more.
  template <class E> E *Add() {
    const int I = Shape->AddEffectByClass(&E::StaticClass(), true);
    Doc.ClearUndo();
    return static_cast<E *>(Shape->GetEffects(I));
  }
  QString Path(const char *Name) const { return Dir.filePath(QString::fromLatin1(Name)); }

  QApplication &Application = PanelTestApp();
  bool Registered = (StartEngine(), RegisterEffects(), true);
  QTemporaryDir Dir;
  TFakePanelServices Services;
  TdtpDocument Doc;
  TdtpEffectShape *Shape = nullptr;
};

TEST_F(GradientInlayTest, APresetKeepsWhatItCannotNameAndRefreshesOnce) {
  auto *G = Add<TdtpGradientEffect>();
  G->SetDirection(3);
  G->SetColor1(TColor32(0xFF112233u));
  Doc.ClearUndo();
  TfrGradientInlay Inlay(Services);
  Inlay.SetEffect(G);
  {
    QFile F(Path("gradients/p.vsg"));
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    // The colour is written as a signed 32-bit number: -16711936 has the bits 0xFF00FF00, which
    // differs from the 0xFF112233 set above. The direction is a name, and this one matches no
    // known direction.
    F.write("<Gradient><Color1>-16711936</Color1><Direction>Sideways</Direction><PaletteMethod>0</PaletteMethod></Gradient>");
  }
  const int Before = Inlay.RefillCount();
  Inlay.LoadPresetThumbnail(Path("gradients/p.jpg"));
  EXPECT_EQ(G->Direction(), 3) << "an unknown direction name keeps the direction";
  EXPECT_NE(G->Color1(), TColor32(0xFF112233u));
  // The preset holds several values, but the editor refills once for all of them, not once per
  // value.
  EXPECT_EQ(Inlay.RefillCount(), Before + 1);
  EXPECT_EQ(Doc.UpdateCount(), 0);
  ASSERT_TRUE(Doc.Undo());
  EXPECT_EQ(static_cast<TdtpGradientEffect *>(Shape->GetEffects(0))->Color1(), TColor32(0xFF112233u));
  // A missing preset raises and leaves the editor refreshing and the bracket closed.
  auto *Again = static_cast<TdtpGradientEffect *>(Shape->GetEffects(0));
  Inlay.SetEffect(Again);
  EXPECT_ANY_THROW(Inlay.LoadPresetThumbnail(Path("gradients/missing.jpg")));
  EXPECT_EQ(Doc.UpdateCount(), 0);
  EXPECT_EQ(Doc.UndoStack().GroupCount(), 0);
  const int N = Inlay.RefillCount();
  Inlay.SetEffect(Again);
  // One more refill shows that the failed load did not leave refreshing switched off.
  EXPECT_EQ(Inlay.RefillCount(), N + 1);
}

TEST_F(GradientInlayTest, RowsAndSavingUnderAName) {
  auto *G = Add<TdtpGradientEffect>();
  G->SetDirection(0);
  Doc.ClearUndo();
  TfrGradientInlay Inlay(Services);
  Inlay.SetEffect(G);
  // The row index is the direction value itself, so choosing row 5 stores 5, as one undoable step.
  Inlay.cbbDirection->setCurrentIndex(5);
  EXPECT_EQ(G->Direction(), 5);
  ASSERT_TRUE(Doc.Undo());
  EXPECT_EQ(static_cast<TdtpGradientEffect *>(Shape->GetEffects(0))->Direction(), 0);

  Inlay.SetEffect(Shape->GetEffects(0));
  Inlay.SavePreset(Path("gradients/abc"));
  EXPECT_TRUE(QFile::exists(Path("gradients/abc.vsg")));
  EXPECT_TRUE(QFile::exists(Path("gradients/abc.jpg")));
  // The temporary folder is new for each test, so the saved preset is the only thumbnail to show.
  EXPECT_EQ(Inlay.ImageEnMGrad2->count(), 1) << "the view shows the new thumbnail";
  EXPECT_EQ(Services.ProgressCalls.back().Fraction, 1.0f);
}

// Each direction and fill-method item shows the effect drawn with that item's value, rendered
// once per effect state and item; the thumbnail view takes the skin's background.
TEST_F(GradientInlayTest, ListItemsPreviewTheirValue) {
  auto *G = Add<TdtpGradientEffect>();
  // The two colours must differ, or a change of direction would leave the picture the same.
  G->SetColor1(TColor32(0xFFFF0000u));
  G->SetColor2(TColor32(0xFF0000FFu));
  G->SetPaletteMethod(0);
  Doc.ClearUndo();
  TfrGradientInlay Inlay(Services);
  Inlay.SetEffect(G);
  EXPECT_EQ(Inlay.ImageEnMGrad2->Background(), Services.SkinBackground);
  EXPECT_EQ(Inlay.cbbDirection->itemDelegate()->sizeHint({}, Inlay.cbbDirection->model()->index(0, 0)).height(), 32);

  const QImage First = Inlay.ItemPreview(Inlay.cbbDirection, 0);
  const QImage Second = Inlay.ItemPreview(Inlay.cbbDirection, 1);
  ASSERT_FALSE(First.isNull());
  EXPECT_NE(First, Second) << "the item's direction is drawn";
  EXPECT_EQ(Inlay.PreviewRenders(), 2);
  // Asking for the same item again with the effect unchanged returns the kept image, so the render
  // count stays at 2.
  EXPECT_EQ(Inlay.ItemPreview(Inlay.cbbDirection, 0), First);
  EXPECT_EQ(Inlay.PreviewRenders(), 2);
  EXPECT_FALSE(Inlay.ItemPreview(Inlay.cbbFillMethod, 1).isNull());
  EXPECT_TRUE(Inlay.ItemPreview(Inlay.cbbPreset, 0).isNull());
  // The preview copies the effect: neither the effect nor the document change.
  EXPECT_EQ(G->Direction(), 0);
  EXPECT_EQ(Doc.UndoCount(), 0);
  // Other colours draw anew.
  G->SetColor2(TColor32(0xFF00FF00u));
  EXPECT_NE(Inlay.ItemPreview(Inlay.cbbDirection, 1), Second);
  // Four renders: two directions, one fill method, and direction 1 again after the colour change.
  // The repeated item and the preset list, which has no preview, add none.
  EXPECT_EQ(Inlay.PreviewRenders(), 4);
}

TEST_F(GradientInlayTest, TextureDpiAndTiledControls) {
  auto *T = Add<TdtpTextureEffect>();
  T->SetTiled(true);
  // The effect stores dots per millimetre and the field shows dots per inch: 5.9055 * 25.4 is
  // about 150.
  T->SetRenderDpm(5.9055f);
  Doc.ClearUndo();
  // The inlay needs a shown parent, because isVisible is false for any widget inside a hidden
  // window and the last visibility check would then prove nothing. Window is declared first so
  // that the inlay is destroyed before its parent.
  QWidget Window;
  TfrTextureInlay Inlay(Services, &Window);
  Window.show();
  Inlay.SetEffect(T);
  auto *Dpi = Inlay.findChild<QLineEdit *>(QStringLiteral("edTextureDpi"));
  ASSERT_NE(Dpi, nullptr);
  EXPECT_EQ(Dpi->text(), QStringLiteral("150"));
  for (const char *Bad : {"-3", "0", "abc"}) {
    Dpi->setText(QString::fromLatin1(Bad));
    // Setting the text from code does not emit editingFinished, so the test emits it. Negative,
    // zero and non-numeric entries must leave the stored resolution alone.
    emit Dpi->editingFinished();
    EXPECT_FLOAT_EQ(T->RenderDpm(), 5.9055f) << Bad;
  }
  Dpi->setText(QStringLiteral("300"));
  emit Dpi->editingFinished();
  EXPECT_NEAR(T->RenderDpm(), 300 / 25.4, 1e-4);
  Inlay.findChild<TsDecimalSpinEdit *>(QStringLiteral("edOffsetX"))->setValue(2.5);
  EXPECT_FLOAT_EQ(T->OffsetX(), 2.5f);
  T->SetTiled(false);
  // The flag was changed directly on the effect, so the effect is set again to make the editor
  // update its controls.
  Inlay.SetEffect(T);
  EXPECT_FALSE(Dpi->isVisible());
  // A missing texture file is ignored.
  Inlay.LoadTexture(Path("gone.jpg"));
  EXPECT_EQ(T->Texture().Filename, QString());
}

} // namespace
