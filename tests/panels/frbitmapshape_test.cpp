// The picture panel on a real document: what it enables, the transparency and colour-adjust
// stores of the focused shape, the quarter turn, the load that keeps the picture of a file
// that cannot be read, and the retouch write-back, through faked picture dialogs.

#include "panels/frbitmapshape.h"

#include "effects/effects.h"
#include "effects/imageeneffect.h"
#include "effects/retouchwindow.h"
#include "effects/transparenteffect.h"
#include "engine/document/document.h"
#include "engine/engine.h"
#include "engine/photos/cropbitmap.h"
#include "engine/pictures/bitmapresource.h"
#include "panels/decimalspinedit.h"
#include "panels/pictureediting.h"
#include "platform/ui/colorpanel.h"
#include "tests/panels/fakepanelservices.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>

#include <map>
#include <optional>
#include <vector>

namespace {

// Answers the colour-adjust and retouch dialogs without opening a window. AdjustAnswer and
// RetouchResult choose between a result and a refusal, and the other fields keep what the panel
// passed in.
class TFakePictureEditing : public TPictureEditing {
public:
  bool AdjustColors(QWidget *, const TBitmap32 &, QString &Operations, QByteArray &Params) override {
    ++Adjusts;
    // Copied before Params is overwritten below, and also when the answer is false, so a test can
    // see which settings the panel handed to the dialog.
    ParamsGiven = Params;
    if (!AdjustAnswer) return false;
    Operations = QStringLiteral("Contrast;10;Brightness;5\nContrast;10;Brightness;5");
    Params = QByteArray("settings");
    return true;
  }
  bool Retouch(QWidget *, const TBitmap32 &Picture, TRetouchStartTool Tool, TBitmap32 &Result) override {
    Tools.push_back(Tool);
    // Read during the call because the suspension exists only while the dialog is open;
    // ExpectBalanced finds the count at 0 again afterwards. Document must be set before the first
    // retouch, which SetUp does.
    SuspendedWhileOpen = Document->UndoStack().SuspendCount();
    // An empty RetouchResult means false, with Result untouched. With a colour, Result first takes
    // over the picture and so its size, and is then filled with that one colour.
    if (!RetouchResult) return false;
    Result = Picture;
    Result.Clear(*RetouchResult);
    return true;
  }
  TdtpDocument *Document = nullptr;
  bool AdjustAnswer = true;
  std::optional<TColor32> RetouchResult;
  std::vector<TRetouchStartTool> Tools;
  QByteArray ParamsGiven;
  // The start value -1 tells a dialog that was never opened from one opened with nothing
  // suspended, which would give 0.
  int Adjusts = 0, SuspendedWhileOpen = -1;
};

// Adds the picture dialogs to the common fake. The panel gets a pointer to the Editing member, so
// this object has to outlive the panel.
class TPictureServices : public TFakePanelServices {
public:
  TPictureEditing *PictureEditing() override { return &Editing; }
  TFakePictureEditing Editing;
};

class PicturePanelTest : public ::testing::Test {
protected:
  void SetUp() override {
    StartEngine();
    RegisterEffects();
    Doc.SetUndoEnabled(true);
    Services.Editing.Document = &Doc;
  }
  // A photo of W x H red pixels (none for 0), embedded.
  TdtpCropBitmap *AddPhoto(float Left, int W = 40, int H = 20) {
    // The raw pointer is taken before the move, since S is empty afterwards; the document owns the
    // shape from then on.
    auto S = std::make_unique<TdtpCropBitmap>();
    TdtpCropBitmap *P = S.get();
    Doc.AddShape(std::move(S));
    P->SetStorageMode(TdtpStorageMode::smEmbedded);
    if (W > 0) {
      TBitmap32 Picture(W, H);
      Picture.Clear(TColor32(0xFFFF0000u));
      P->Image()->SetBitmap(&Picture);
    }
    // The box is 40 x 20 whatever W and H are, so a photo made without pixels still has a size on
    // the page.
    P->SetBounds(Left, 10, 40, 20);
    P->SetSelected(true);
    return P;
  }
  // Clears the history first, so a later UndoCount of 0 after one Undo proves that the change was
  // a single step. An Undo that belongs to an earlier change must therefore come before the next
  // Bind. Nothing in this fixture rebinds the panel on a document change, so the tests call this
  // whenever the controls have to catch up.
  void Bind() {
    Doc.ClearUndo();
    Panel.SetDocument(&Doc);
  }
  static QSize PictureSize(TdtpCropBitmap &P) { return P.PictureSize(); }
  // All three counters must be back at zero, or a change, an undo group or a suspension was opened
  // and not closed.
  void ExpectBalanced() {
    EXPECT_EQ(Doc.UpdateCount(), 0);
    EXPECT_EQ(Doc.UndoStack().GroupCount(), 0);
    EXPECT_EQ(Doc.UndoStack().SuspendCount(), 0);
  }

  // Members are built in this order and destroyed in reverse: the application exists before the
  // panel's widgets, and the services and the document outlive the panel that uses them.
  QApplication &Application = PanelTestApp();
  TPictureServices Services;
  TdtpDocument Doc;
  TfrBitmapShape Panel{Services};
};

TEST_F(PicturePanelTest, WithoutAPictureOnlyTheLoadButtonIsEnabled) {
  // A width of 0 skips SetBitmap, so this photo is selected but has no picture.
  AddPhoto(10, 0);
  Bind();
  EXPECT_TRUE(Panel.sBitBtn1->isEnabled());
  const std::vector<QWidget *> Others = {Panel.chbMirrored, Panel.srotate1, Panel.sTrans1,
                                         Panel.sTrackBar1,  Panel.tbtn_3,   Panel.edleft};
  for (QWidget *W : Others)
    EXPECT_FALSE(W->isEnabled()) << W->objectName().toStdString();
  AddPhoto(60);
  // Both photos stay selected, so the controls must follow the focused one, which has a picture,
  // and not the empty one beside it.
  Doc.SetFocusedShape(Doc.Shapes(1));
  Bind();
  EXPECT_TRUE(Panel.chbMirrored->isEnabled());
  EXPECT_TRUE(Panel.sTrans1->isEnabled());
  EXPECT_FALSE(Panel.ImageEnView2->pixmap().isNull()) << "the preview shows the picture";
  // In its own colours, not greyed as a disabled control.
  const QImage Shown = Panel.ImageEnView2->grab().toImage();
  EXPECT_EQ(Shown.pixelColor(Shown.rect().center()), QColor(255, 0, 0));
}

TEST_F(PicturePanelTest, ToleranceLabels) {
  // The scale ends at 250: 125 of 250 is 50%, and 1 of 250 is 0.4%, shown as 0%. Positions outside
  // the range, such as 251 and -5, show the nearest end.
  for (auto [Position, Text] : {std::pair{125, "50%"}, {250, "100%"}, {251, "100%"}, {1, "0%"}, {0, "0%"}, {-5, "0%"}})
    EXPECT_EQ(TfrBitmapShape::ToleranceText(Position), QString::fromLatin1(Text)) << Position;
}

TEST_F(PicturePanelTest, EffectsGoToTheFocusedShapeOnlyAtTheirIndexes) {
  TdtpCropBitmap *A = AddPhoto(10), *B = AddPhoto(60);
  Doc.SetFocusedShape(A);
  Bind();
  Panel.chbMirrored->setChecked(true);
  EXPECT_TRUE(A->Mirrored());
  EXPECT_TRUE(B->Mirrored()) << "mirroring is for every edited shape";
  // A single Undo has to take the mirroring off both photos, since the click on the box was one
  // change.
  ASSERT_TRUE(Doc.Undo());
  EXPECT_FALSE(A->Mirrored());
  EXPECT_FALSE(B->Mirrored());

  Bind();
  Panel.sTrans1->setChecked(true);
  ASSERT_EQ(A->EffectCount(), 1);
  EXPECT_NE(dynamic_cast<TdtpTransparentEffect *>(A->GetEffects(0)), nullptr);
  EXPECT_EQ(B->EffectCount(), 0) << "the key colour is for the focused shape only";
  ExpectBalanced();
  ASSERT_TRUE(Doc.Undo());
  EXPECT_EQ(Doc.UndoCount(), 0) << "one step";
  EXPECT_EQ(A->EffectCount(), 0);

  // Behind a picture operation effect the key colour comes second.
  Bind();
  // The undo above left A without effects, so this one lands at index 0. After the next Bind the
  // key colour's place is therefore 1.
  Panel.sEfect1->setChecked(true);
  ASSERT_NE(dynamic_cast<TdtpImageEnEffect *>(A->GetEffects(0)), nullptr);
  Bind();
  EXPECT_EQ(Panel.TransparencyIndex(), 1);
  Panel.sTrans1->setChecked(true);
  ASSERT_EQ(A->EffectCount(), 2);
  EXPECT_NE(dynamic_cast<TdtpTransparentEffect *>(A->GetEffects(1)), nullptr);
}

TEST_F(PicturePanelTest, AToleranceDragIsOneStep) {
  TdtpCropBitmap *A = AddPhoto(10);
  Bind();
  Panel.sTrans1->setChecked(true);
  Bind();
  // Read after binding again, so the slider already shows the tolerance of the new key colour. The
  // last check expects Undo to return to exactly this value.
  const int Before = Panel.sTrackBar1->value();
  // setSliderDown sends Qt's pressed and released signals, so the three values arrive as they
  // would within one mouse drag. Without the pair they would be three separate changes of value.
  Panel.sTrackBar1->setSliderDown(true);
  for (int V : {20, 60, 125})
    Panel.sTrackBar1->setValue(V);
  Panel.sTrackBar1->setSliderDown(false);
  auto *Key = dynamic_cast<TdtpTransparentEffect *>(A->GetEffects(0));
  ASSERT_NE(Key, nullptr);
  EXPECT_EQ(Key->Tolerance(), 125);
  EXPECT_EQ(Panel.stol->text(), QStringLiteral("50%"));
  ASSERT_TRUE(Doc.Undo());
  EXPECT_EQ(Doc.UndoCount(), 0) << "more than one step";
  // The effect is looked up again instead of using Key, so the check does not depend on Undo
  // keeping the same object.
  EXPECT_EQ(dynamic_cast<TdtpTransparentEffect *>(A->GetEffects(0))->Tolerance(), Before);
}

TEST_F(PicturePanelTest, TheColourAdjustDialogWritesTheEffect) {
  TdtpCropBitmap *A = AddPhoto(10);
  Bind();
  Panel.sBitBtn2->click();
  auto *Adjust = dynamic_cast<TdtpImageEnEffect *>(A->GetEffects(0));
  ASSERT_NE(Adjust, nullptr);
  EXPECT_TRUE(Adjust->Enabled());
  EXPECT_EQ(Adjust->ImageEnEffect(), QStringLiteral("Contrast;10;Brightness;5\nContrast;10;Brightness;5"));
  EXPECT_EQ(Adjust->DialogParams().Data().ToByteArray(), QByteArray("settings"));
  ExpectBalanced();
  // The dialog opens again with the settings it left.
  Bind();
  // The second run must reuse the effect: the dialog receives the stored "settings", and the count
  // stays at 1 instead of growing to 2.
  Panel.sBitBtn2->click();
  EXPECT_EQ(Services.Editing.ParamsGiven, QByteArray("settings"));
  EXPECT_EQ(A->EffectCount(), 1);
}

TEST_F(PicturePanelTest, QuarterTurnsKeepTurnAndPictureInStep) {
  TdtpCropBitmap *A = AddPhoto(10, 40, 20);
  Bind();
  // The fourth click wraps from 270 to 0. The fifth leaves the photo at 90, so the save further
  // down is tried on a turned picture.
  for (int Expected : {90, 180, 270, 0, 90}) {
    Panel.srotate1->click();
    EXPECT_EQ(A->ImageRotate(), Expected);
    // 90 and 270 leave a remainder when divided by 180, so width and height are swapped to 20 x
    // 40; 0 and 180 give 40 x 20 again.
    EXPECT_EQ(PictureSize(*A), Expected % 180 ? QSize(20, 40) : QSize(40, 20)) << Expected;
    const TRect Crop = A->CropRect();
    EXPECT_EQ(Crop, A->GetCenteredCropRect());
  }
  // Saved and read again, the photo shows the same orientation.
  const QByteArray Saved = SaveShapeBlob(*A);
  auto Made = std::make_unique<TdtpCropBitmap>();
  TdtpCropBitmap *Again = Made.get();
  Doc.AddShape(std::move(Made));
  LoadShapeBlob(*Again, Saved);
  EXPECT_EQ(PictureSize(*Again), QSize(20, 40));
  EXPECT_EQ(Again->CropRect(), A->CropRect());
  ExpectBalanced();
}

TEST_F(PicturePanelTest, AFileThatCannotBeReadKeepsThePicture) {
  TdtpCropBitmap *A = AddPhoto(10);
  Bind();
  // The first path does not exist, while the second ends in a slash and names a folder, which
  // exists but is no picture.
  for (const QString &File : {QStringLiteral("/nonexistent/gone.jpg"), QString::fromLatin1(ORV_TEST_DATA "/")}) {
    SCOPED_TRACE(File.toStdString());
    Services.PictureToOpen = File;
    // The boxes add up over both rounds, so each round compares with the count it started from.
    const size_t Shown = Services.Boxes.Shown.size();
    Panel.sBitBtn1->click();
    EXPECT_EQ(PictureSize(*A), QSize(40, 20));
    EXPECT_EQ(Doc.UndoCount(), 0);
    ASSERT_EQ(Services.Boxes.Shown.size(), Shown + 1) << "the user is told";
    EXPECT_EQ(Services.Boxes.ButtonSets.back(), mbOK) << "in a box the user can close";
  }
  ExpectBalanced();
}

TEST_F(PicturePanelTest, RetouchWritesBackOnlyAChangedPicture) {
  TdtpCropBitmap *A = AddPhoto(10);
  Bind();
  // Box and crop are copied before any retouch, so both the refused and the accepted one are
  // measured against the untouched photo.
  const TFloatRect Box = A->GetDocRect();
  const TRect Crop = A->CropRect();
  // OK without a change: nothing changes.
  Panel.tbtn_3->click();
  ASSERT_EQ(Services.Editing.Tools.size(), 1u);
  EXPECT_EQ(Services.Editing.Tools[0], TRetouchStartTool::rtErase);
  EXPECT_EQ(Services.Editing.SuspendedWhileOpen, 1);
  EXPECT_FALSE(A->ModifiedEditor());
  EXPECT_EQ(A->GetDocRect(), Box);
  EXPECT_TRUE(Services.PictureSteps.empty());
  ExpectBalanced();

  Services.Editing.RetouchResult = TColor32(0xFF00FF00u);
  Panel.tbtn_3->click();
  EXPECT_TRUE(A->ModifiedEditor());
  EXPECT_EQ(A->GetStorageMode(), TdtpStorageMode::smEmbedded);
  {
    // The guard is held while the bitmap is read and let go at the end of this block, before the
    // remaining checks.
    TResourceGuard Guard(*A->Image());
    ASSERT_NE(A->Image()->GetBitmap(), nullptr);
    EXPECT_EQ(A->Image()->GetBitmap()->Pixel(3, 3), TColor32(0xFF00FF00u));
  }
  EXPECT_EQ(A->GetDocRect(), Box) << "the box is kept exactly";
  EXPECT_EQ(A->CropRect(), Crop);
  EXPECT_EQ(Services.PictureSteps, (std::vector<int>{0, 1, 2, 4, 5, 0})) << "the progress bar";
  ExpectBalanced();
}

// A loaded picture's folder becomes the folder setting of the shape's kind, where the next
// load of such a shape without a picture file starts.
TEST_F(PicturePanelTest, TheLoadRemembersTheFolderOfItsKind) {
  QTemporaryDir Dir;
  const QString File = Dir.filePath(QStringLiteral("blue.png"));
  QImage Blue(30, 20, QImage::Format_RGB32);
  Blue.fill(Qt::blue);
  ASSERT_TRUE(Blue.save(File));
  TdtpCropBitmap *A = AddPhoto(10);
  // The shape's name decides the folder key: a photo named "BackGr" uses "spback".
  A->SetName(QStringLiteral("BackGr"));
  Bind();
  Services.PictureToOpen = File;
  Panel.sBitBtn1->click();
  EXPECT_EQ(PictureSize(*A), QSize(30, 20));
  EXPECT_EQ(Services.OpenFolders, std::vector<QString>{Services.Folder + QStringLiteral("spback/")});
  // QTemporaryDir's path has no closing slash, so the stored folder must have gained one.
  EXPECT_EQ(Services.Folders, (std::map<QString, QString>{{QStringLiteral("spback"), Dir.path() + QLatin1Char('/')}}));
  TdtpCropBitmap *B = AddPhoto(60);
  B->SetName(QStringLiteral("BackGr"));
  // With A no longer selected, only B is edited. B has no picture file, so its dialog has to start
  // in the folder just stored.
  A->SetSelected(false);
  Bind();
  // An empty choice is enough here, because the check looks only at the folder the dialog was
  // opened in.
  Services.PictureToOpen.clear();
  Panel.sBitBtn1->click();
  EXPECT_EQ(Services.OpenFolders.back(), Dir.path() + QLatin1Char('/'));
  ExpectBalanced();
}

// One undo of a quarter turn or of a retouch puts back the pixels, box, crop and turn; one
// redo brings the change back.
TEST_F(PicturePanelTest, UndoOfATurnOrARetouchPutsThePixelsBack) {
  // Made without pixels so that the file name is in place before the bitmap is set by hand.
  TdtpCropBitmap *A = AddPhoto(10, 0);
  A->Image()->Filename = QStringLiteral("red.png");
  TBitmap32 Red(40, 20);
  Red.Clear(TColor32(0xFFFF0000u));
  A->Image()->SetBitmap(&Red);
  A->SetBounds(10, 10, 40, 20);
  Services.Editing.RetouchResult = TColor32(0xFF00FF00u);
  // The picture's size and whether its corner is red or green (the stored picture may be
  // encoded with a loss).
  auto State = [A] {
    TResourceGuard Guard(*A->Image());
    const TBitmap32 *P = A->Image()->GetBitmap();
    if (!P) return std::pair(QSize(), '?');
    const TColor32 C = P->Pixel(0, 0);
    // The wide limits, above 200 and below 50, let a lossy picture still count as red or green.
    // Any other colour gives '?', which matches none of the expected states.
    const char Tone = C.R() > 200 && C.G() < 50 ? 'r' : C.G() > 200 && C.R() < 50 ? 'g' : '?';
    return std::pair(QSize(P->Width(), P->Height()), Tone);
  };
  const std::pair<QSize, char> Start{QSize(40, 20), 'r'};
  struct TCase {
    const char *Name;
    QAbstractButton *Button;
    std::pair<QSize, char> After;
  };
  const TCase Cases[] = {{"turn", Panel.srotate1, {QSize(20, 40), 'r'}}, {"retouch", Panel.tbtn_4, {QSize(40, 20), 'g'}}};
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    // Clears the steps of the case before, so the count below is that of this click alone.
    Bind();
    const TFloatRect Box = A->GetDocRect();
    const TRect Crop = A->CropRect();
    C.Button->click();
    EXPECT_EQ(State(), C.After);
    ASSERT_TRUE(Doc.Undo());
    EXPECT_EQ(Doc.UndoCount(), 0) << "one step";
    EXPECT_EQ(State(), Start);
    EXPECT_EQ(A->GetDocRect(), Box);
    EXPECT_EQ(A->CropRect(), Crop);
    EXPECT_EQ(A->ImageRotate(), 0);
    ASSERT_TRUE(Doc.Redo());
    EXPECT_EQ(State(), C.After);
    // Takes the redone change back, since the next case also expects to begin with the red 40 x 20
    // picture.
    ASSERT_TRUE(Doc.Undo());
    EXPECT_EQ(State(), Start);
    ExpectBalanced();
  }
}

} // namespace
