/*
 * Runs the effects frame and the style file functions against a real document with one rectangle,
 * then checks the shape's effect list, the undo counts and the calls recorded by the fake
 * services. Effects usually go straight onto the shape first; Bind then clears the undo history
 * and hands the document to the frame, so later undo counts cover just what the test did. The
 * style tests reuse this setup with a temporary folder, where they save or write files and apply
 * them to shapes.
 */
#include "panels/freffect.h"

#include "effects/blureffects.h"
#include "effects/coloreffects.h"
#include "effects/effects.h"
#include "effects/stylefiles.h"
#include "engine/document/document.h"
#include "engine/engine.h"
#include "engine/shapes/effectshape.h"
#include "engine/shapes/polygonshape.h"
#include "panels/frinlay.h"
#include "platform/xml/nativexml.h"
#include "platform/xml/packedxml.h"
#include "tests/panels/fakepanelservices.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

namespace {

class FrEffectTest : public ::testing::Test {
protected:
  // The raw pointer is taken before the move because S is empty afterwards. The document owns the
  // rectangle from then on and Shape only borrows it.
  void SetUp() override {
    Doc.SetUndoEnabled(true);
    auto S = std::make_unique<TdtpRectangleShape>();
    S->SetBounds(10, 10, 40, 30);
    Shape = S.get();
    Doc.AddShape(std::move(S));
    Shape->SetSelected(true);
    Doc.SetFocusedShape(Shape);
  }
  // Fetches the effect by the index AddEffectByClass returns rather than taking the last one, so
  // the result is right wherever the shape places it. A null On means the fixture's own Shape.
  TdtpEffect *AddEffect(const char *Class, TdtpEffectShape *On = nullptr) {
    TdtpEffectShape *S = On ? On : Shape;
    const int I = S->AddEffectByClass(&FindEffectClass(QString::fromLatin1(Class)), true);
    return S->GetEffects(I);
  }
  // The history is cleared before the frame gets the document, so effects added as preparation are
  // not undo steps. Call it after the last preparing change.
  void Bind() {
    Doc.ClearUndo();
    Panel.SetDocument(&Doc);
  }
  QStringList Classes(const TdtpEffectShape *S = nullptr) const {
    QStringList L;
    const TdtpEffectShape *X = S ? S : Shape;
    for (int i = 0; i < X->EffectCount(); ++i)
      L << X->GetEffects(i)->ClassName();
    return L;
  }
  // Matches the class name kept under Qt::UserRole, because the visible text is a display name
  // such as "Brightness/Contrast" for TdtpBrightContrEffect. Returns -1 when the class is not
  // listed, which as a current row means no selection.
  int AvailableRow(const char *Class) const {
    for (int r = 0; r < Panel.lbAvailable->count(); ++r)
      if (Panel.lbAvailable->item(r)->data(Qt::UserRole).toString() == QLatin1String(Class)) return r;
    return -1;
  }
  // Both counts must be back at zero after an edit, including one that ended in an exception;
  // anything else means an update or undo group was left open.
  void ExpectBalanced() {
    EXPECT_EQ(Doc.UpdateCount(), 0);
    EXPECT_EQ(Doc.UndoStack().GroupCount(), 0);
  }

  // Members are built in this order and destroyed in reverse. The application must exist before
  // any widget, and Services before Panel, which takes it by reference; Panel also goes away
  // before the document it was given.
  QApplication &Application = PanelTestApp();
  // The classes are registered before the frame lists them, as at program start.
  bool Registered = (StartEngine(), RegisterEffects(), true);
  TFakePanelServices Services;
  TdtpDocument Doc;
  TdtpEffectShape *Shape = nullptr;
  TfrEffect Panel{Services};
};

// Four effects give a single row, so a row number is not an effect index: row 0 stands for index 2
// here. Selecting and removing must both translate it, or the removal would hit TdtpImageEnEffect
// at index 0.
TEST_F(FrEffectTest, RowsHoldTheirEffectsBehindTheHiddenOnes) {
  AddEffect("TdtpImageEnEffect");
  AddEffect("TdtpTransparentEffect");
  TdtpEffect *Blur = AddEffect("TdtpBlurEffect");
  AddEffect("TdtpCMYKEffect");
  Bind();
  // A fatal check, because item(0) is null in an empty list and the next line dereferences it.
  ASSERT_EQ(Panel.clbInstalled->count(), 1);
  EXPECT_EQ(Panel.clbInstalled->item(0)->text(), QStringLiteral("Blur"));
  Panel.clbInstalled->setCurrentRow(0);
  EXPECT_EQ(Panel.SelectedEffect(), Blur);
  EXPECT_EQ(Panel.Inlay()->Effect(), Blur);
  Panel.btnRemovesEffectClick();
  EXPECT_EQ(Classes(), (QStringList{QStringLiteral("TdtpImageEnEffect"), QStringLiteral("TdtpTransparentEffect"),
                                    QStringLiteral("TdtpCMYKEffect")}));
  // The available list names the classes by the display table, in registry order.
  EXPECT_EQ(Panel.lbAvailable->item(AvailableRow("TdtpBrightContrEffect"))->text(), QStringLiteral("Brightness/Contrast"));
  EXPECT_EQ(AvailableRow("TdtpMaskEffect"), 0);
}

// The new blur must land at index 1, between sepia and CMYK, rather than at the end of the shape's
// list.
TEST_F(FrEffectTest, AddingKeepsTheProofingEffectLast) {
  AddEffect("TdtpSepiaEffect");
  AddEffect("TdtpCMYKEffect");
  Bind();
  Panel.lbAvailable->setCurrentRow(AvailableRow("TdtpBlurEffect"));
  Panel.btnAddEffectsClick();
  EXPECT_EQ(Classes(), (QStringList{QStringLiteral("TdtpSepiaEffect"), QStringLiteral("TdtpBlurEffect"),
                                    QStringLiteral("TdtpCMYKEffect")}));
  // The CMYK effect has no row, so the last row is the new blur even though it is not the shape's
  // last effect.
  EXPECT_EQ(Panel.clbInstalled->currentRow(), Panel.clbInstalled->count() - 1);
  EXPECT_EQ(Panel.SelectedEffect(), Shape->GetEffects(1));
  EXPECT_EQ(Doc.UndoCount(), 1);
  // Row 0 (the mask) adds nothing; no row asks for one.
  Panel.lbAvailable->setCurrentRow(0);
  Panel.btnAddEffectsClick();
  Panel.lbAvailable->setCurrentRow(-1);
  Panel.btnAddEffectsClick();
  EXPECT_EQ(Shape->EffectCount(), 3);
  // Comparing whole vectors also counts the boxes: of the two clicks that add nothing, only the
  // one without a selected row shows a box.
  EXPECT_EQ(Services.Boxes.Shown, (std::vector<QString>{QStringLiteral("efects")}));
  EXPECT_EQ(Services.Boxes.ButtonSets, (std::vector<uint8_t>{mbOK})) << "a box the user can close";
}

// Adding and moving are separate steps, undone latest first: the first undo restores the order
// sepia, blur, and the second removes the blur.
TEST_F(FrEffectTest, AMoveUndoesBeforeTheAdd) {
  AddEffect("TdtpSepiaEffect");
  Bind();
  Panel.lbAvailable->setCurrentRow(AvailableRow("TdtpBlurEffect"));
  Panel.btnAddEffectsClick();
  Panel.btnEffectUp2Click();
  EXPECT_EQ(Classes(), (QStringList{QStringLiteral("TdtpBlurEffect"), QStringLiteral("TdtpSepiaEffect")}));
  EXPECT_EQ(Panel.clbInstalled->currentRow(), 0);
  // Moving the first row up does nothing.
  Panel.btnEffectUp2Click();
  // Two steps are the add and the first move. The click on the row already at the top must not
  // record an empty step.
  EXPECT_EQ(Doc.UndoCount(), 2);
  ASSERT_TRUE(Doc.Undo());
  ASSERT_TRUE(Doc.Undo());
  EXPECT_EQ(Classes(), QStringList{QStringLiteral("TdtpSepiaEffect")});
}

// The index is set before the document is bound and is used up by that binding. The second Bind
// has to keep row 0; a surviving index of 2 would jump back to the noise effect.
TEST_F(FrEffectTest, ThePendingIndexSelectsOnce) {
  AddEffect("TdtpSepiaEffect");
  AddEffect("TdtpBlurEffect");
  AddEffect("TdtpNoiseEffect");
  Panel.SetPendingEffectIndex(2);
  Bind();
  EXPECT_EQ(Panel.SelectedEffect(), Shape->GetEffects(2));
  Panel.clbInstalled->setCurrentRow(0);
  Bind();
  EXPECT_EQ(Panel.SelectedEffect(), Shape->GetEffects(0));
}

TEST_F(FrEffectTest, TicksAndFlagsAreUndoSteps) {
  TdtpEffect *Blur = AddEffect("TdtpBlurEffect");
  Bind();
  Panel.clbInstalled->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(Blur->Enabled());
  ASSERT_TRUE(Doc.Undo());
  EXPECT_TRUE(Blur->Enabled());

  Shape->RotateAroundCenter(30);
  // Binding again clears the rotation from the history, so the mirror change is the sole step left
  // to undo.
  Bind();
  const TFloatRect Before = Shape->GetDocRect();
  Panel.chbMirrored->setChecked(true);
  EXPECT_TRUE(Shape->Mirrored());
  // Mirroring reverses the sense of rotation: 30 degrees becomes 360 - 30 = 330.
  EXPECT_FLOAT_EQ(Shape->DocAngle(), 330);
  ExpectBalanced();
  ASSERT_TRUE(Doc.Undo());
  EXPECT_FALSE(Shape->Mirrored());
  EXPECT_FLOAT_EQ(Shape->DocAngle(), 30);
  EXPECT_EQ(Shape->GetDocRect(), Before);
  // Nothing is left after one undo, so the flag, the angle and the rectangle were recorded
  // together as a single step.
  EXPECT_EQ(Doc.UndoCount(), 0);
  ASSERT_TRUE(Doc.Redo());
  EXPECT_TRUE(Shape->Mirrored());
  EXPECT_FLOAT_EQ(Shape->DocAngle(), 330);
}

// ---------------------------------------------------------------------------------------
// Style files

class StyleFileTest : public FrEffectTest {
protected:
  QString Path(const char *Name) const { return Dir.filePath(QString::fromLatin1(Name)); }
  // The file is closed when F goes out of scope, so the bytes are on disk before a test reads
  // them. A failed ASSERT_TRUE leaves this helper only, not the calling test.
  void WriteFile(const char *Name, const QByteArray &Bytes) {
    QFile F(Path(Name));
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Bytes);
  }
  QTemporaryDir Dir;
};

TEST_F(StyleFileTest, ASavedStyleCarriesOnlyTheLookAndAppliesAsOneStep) {
  AddEffect("TdtpTransparentEffect");
  static_cast<TdtpBlurEffect *>(AddEffect("TdtpBlurEffect"))->SetBlur(7);
  AddEffect("TdtpSepiaEffect");
  AddEffect("TdtpCMYKEffect");
  AddEffect("TdtpImageEnEffect");
  std::vector<std::pair<float, int>> Steps;
  // The path has no extension; the function adds .vsl for the effects and .jpg for the thumbnail.
  // The callback records progress, whose last report must be fraction 1.0 with step 10.
  SaveStyleFile(*Shape, Path("abc"), TStyleKind::skStyle, Dir.path() + QLatin1Char('/'),
                [&](float F, int S) { Steps.push_back({F, S}); });
  ASSERT_TRUE(QFile::exists(Path("abc.vsl")));
  ASSERT_TRUE(QFile::exists(Path("abc.jpg")));
  EXPECT_EQ(QImage(Path("abc.jpg")).size(), QSize(102, 102));
  ASSERT_FALSE(Steps.empty());
  EXPECT_EQ(Steps.back(), (std::pair<float, int>{1.0f, 10}));
  // Plain zlib, and none of the picture's own effects.
  const QByteArray Text = ReadPackedXmlText(Path("abc.vsl"));
  EXPECT_TRUE(Text.contains("TdtpBlurEffect"));
  EXPECT_FALSE(Text.contains("TdtpCMYKEffect"));
  EXPECT_FALSE(Text.contains("TdtpTransparentEffect"));
  EXPECT_FALSE(Text.contains("TdtpImageEnEffect"));
  EXPECT_FALSE(Text.contains("DocLeft"));

  // Applied to another shape: its effects behind the hidden prefix give way, the proofing
  // effect stays last, and one undo takes it all back.
  auto Other = std::make_unique<TdtpRectangleShape>();
  TdtpEffectShape *Target = Other.get();
  Doc.AddShape(std::move(Other));
  AddEffect("TdtpImageEnEffect", Target);
  AddEffect("TdtpNoiseEffect", Target);
  AddEffect("TdtpCMYKEffect", Target);
  Doc.ClearUndo();
  // The thumbnail's path is passed, yet the effects come from the .vsl of the same name beside it.
  // Only the noise effect is replaced, by blur and sepia, which turns three effects into four.
  ASSERT_TRUE(ApplyStyleFile(*Target, Path("abc.jpg")));
  EXPECT_EQ(Classes(Target), (QStringList{QStringLiteral("TdtpImageEnEffect"), QStringLiteral("TdtpBlurEffect"),
                                          QStringLiteral("TdtpSepiaEffect"), QStringLiteral("TdtpCMYKEffect")}));
  // The value 7 differs from what a merely re-created effect need hold, so it shows that
  // properties travel through the file too.
  EXPECT_EQ(static_cast<TdtpBlurEffect *>(Target->GetEffects(1))->Blur(), 7);
  ExpectBalanced();
  ASSERT_TRUE(Doc.Undo());
  EXPECT_EQ(Classes(Target), (QStringList{QStringLiteral("TdtpImageEnEffect"), QStringLiteral("TdtpNoiseEffect"),
                                          QStringLiteral("TdtpCMYKEffect")}));
}

TEST_F(StyleFileTest, TheReaderTakesEveryFormAndRefusesBadFiles) {
  const QByteArray Effect = "<Effect><ClassName>TdtpSepiaEffect</ClassName><Enabled>true</Enabled><Depth>40</Depth></Effect>";
  struct Case {
    const char *Name;
    QByteArray Bytes;
    bool Good;
  };
  // Only the first half of this stream is used, so unpacking runs out of data before the end.
  const QByteArray Packed = DeflateZlib("<?xml version=\"1.0\" encoding=\"utf-8\"?><>" + Effect + "</>");
  const std::vector<Case> Cases = {
      {"plain", "<Stylik>" + Effect + "</Stylik>", true},
      {"bom", "\xEF\xBB\xBF<?xml version=\"1.0\"?><Stylik>" + Effect + "</Stylik>", true},
      {"wrapped", Effect, true}, // a root named "Effect" is wrapped in a "Stylik" root
      {"packed", DeflateZlib("<Stylik>" + Effect + "</Stylik>"), true},
      {"truncated", Packed.left(Packed.size() / 2), false},
      {"garbage", "<Stylik><Effect>", false},
  };
  for (const Case &K : Cases) {
    SCOPED_TRACE(K.Name);
    // The previous case leaves an effect behind, so each one starts by emptying the shape.
    // Deleting index 0 works until the end because the rest move down.
    while (Shape->EffectCount())
      Shape->DeleteEffect(0);
    // Starting from a blur tells the outcomes apart: a good file replaces it with sepia, a refused
    // one must leave it in place.
    AddEffect("TdtpBlurEffect");
    const std::string File = std::string(K.Name) + ".vsl";
    WriteFile(File.c_str(), K.Bytes);
    Doc.ClearUndo();
    if (K.Good) {
      ASSERT_TRUE(ApplyStyleFile(*Shape, Path(File.c_str())));
      ASSERT_EQ(Classes(), QStringList{QStringLiteral("TdtpSepiaEffect")});
      EXPECT_EQ(static_cast<TdtpSepiaEffect *>(Shape->GetEffects(0))->Depth(), 40);
    } else {
      // A damaged file throws before the shape or the history changes, whereas a missing file,
      // checked after the loop, just returns false.
      EXPECT_ANY_THROW(ApplyStyleFile(*Shape, Path(File.c_str())));
      EXPECT_EQ(Classes(), QStringList{QStringLiteral("TdtpBlurEffect")});
      EXPECT_EQ(Doc.UndoCount(), 0);
    }
    ExpectBalanced();
  }
  EXPECT_FALSE(ApplyStyleFile(*Shape, Path("missing.jpg")));
  ExpectBalanced();
}

TEST_F(StyleFileTest, TheFrameSavesThroughTheServices) {
  AddEffect("TdtpBlurEffect");
  Bind();
  // Cancelled: the progress window still closes.
  Panel.stylesClick();
  // FileToSave is still unset here, which stands for a cancelled dialog. Exactly one progress call
  // is expected, the closing one with step 10.
  ASSERT_EQ(Services.ProgressCalls.size(), 1u);
  EXPECT_EQ(Services.ProgressCalls.back().Step, 10);
  EXPECT_EQ(Services.SaveFolders.back(), Services.Folder + QStringLiteral("styles/"));
  // The name already ends in .vsl, and the results must be look.vsl and look.jpg, without a
  // doubled extension.
  Services.FileToSave = Path("look.vsl");
  Panel.stylesClick();
  EXPECT_TRUE(QFile::exists(Path("look.vsl")));
  EXPECT_TRUE(QFile::exists(Path("look.jpg")));
  EXPECT_EQ(Services.ProgressCalls.back().Kind, 7);
  EXPECT_EQ(Services.ProgressCalls.back().Step, 10);
  // An unwritable place raises, and the progress window closes all the same.
  Services.ProgressCalls.clear();
  Services.FileToSave = QStringLiteral("/nonexistent/dir/look");
  EXPECT_ANY_THROW(Panel.stylesClick());
  ASSERT_FALSE(Services.ProgressCalls.empty());
  EXPECT_EQ(Services.ProgressCalls.back().Fraction, 1.0f);
}

} // namespace
