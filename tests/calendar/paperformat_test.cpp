// Paper formats: page sizes by format and orientation, the rescale of shapes, the paper
// table's named formats and the captions in each display unit.

#include "calendar/paperdatabase.h"
#include "calendar/paperformatpanel.h"
#include "calendar/textnewbaseshape.h"
#include "fakecalendarhost.h"

#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/photos/bitmapshape.h"
#include "engine/photos/cropbitmap.h"
#include "engine/pictures/bitmapresource.h"
#include "engine/pictures/rasterformats.h"
#include "engine/shapes/polygonshape.h"
#include "platform/gfx/bitmap32.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh document, a paper table in a temporary folder and a fake host. The panel
// is not made in SetUp: a test first adds the pages or paper rows it needs and then assigns the
// result of MakePanel to the member Panel, which Text reads.
class PaperFormatTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterPageClasses();
    RegisterEffectShapeClasses();
    RegisterPolygonShapeClasses();
    RegisterTextNewBaseShapeClasses();
    RegisterBitmapShapeClasses();
    RegisterCropBitmapClass();
    RegisterRasterFormats();
    RegisterBitmapResourceClasses();
    Paper = std::make_unique<TPaperDatabase>(Home.path());
  }
  // Starts from format 2 in orientation 1, which gives a page of 152.4 x 101.6 mm. The rescale
  // figures in the tests are worked out from this size. The local Panel hides the member, so the
  // caller must store the returned pointer.
  std::unique_ptr<TPaperFormatPanel> MakePanel() {
    auto Panel = std::make_unique<TPaperFormatPanel>(Doc, *Paper, Host);
    Panel->PaperSizeName = QStringLiteral("sformat2");
    Panel->PaperOrientation = QStringLiteral("sori1");
    Panel->ApplyPaperFormat(true);
    return Panel;
  }
  // The raw pointer is taken before the move, because the document owns the shape afterwards. The
  // bounds are set once the shape is in the document.
  TdtpShape *AddRect(float L, float T, float W, float H) {
    auto Shape = std::make_unique<TdtpRectangleShape>();
    TdtpShape *S = Shape.get();
    Doc.AddShape(std::move(Shape));
    S->SetBounds(L, T, W, H);
    return S;
  }
  QString Text(const char *Name) {
    return Panel->findChild<QLabel *>(QLatin1StringView(Name))->text();
  }

  // Members are initialised in the order of declaration, so the application exists before any
  // widget is made.
  QApplication &App = TestApp();
  QTemporaryDir Home;
  TdtpDocument Doc;
  TFakeCalendarHost Host;
  std::unique_ptr<TPaperDatabase> Paper;
  // Declared last and so destroyed first, while the document, table and host it was built with are
  // still alive.
  std::unique_ptr<TPaperFormatPanel> Panel;
};

} // namespace

TEST_F(PaperFormatTest, FormatsAndOrientationsSizeEveryPage) {
  Doc.AddPage();
  Panel = MakePanel();
  EXPECT_FLOAT_EQ(Doc.PageWidth(), 152.4f);
  struct TCase {
    const char *Format, *Orientation;
    float W, H;
  } Cases[] = {{"sformat1", "sori1", 127, 89}, {"sformat1", "sori2", 89, 127}, {"sformat6", "sori2", 305, 457}};
  // The second case clicks a format that is already pressed and changes just the orientation,
  // which swaps 127 x 89 into 89 x 127.
  for (const TCase &Case : Cases) {
    Panel->FormatClicked(QString::fromLatin1(Case.Format));
    Panel->OrientationClicked(QString::fromLatin1(Case.Orientation));
    for (int I = 0; I < Doc.PageCount(); ++I) {
      EXPECT_FLOAT_EQ(Doc.Pages(I)->GetPageWidth(), Case.W) << Case.Format << Case.Orientation << I;
      EXPECT_FLOAT_EQ(Doc.Pages(I)->GetPageHeight(), Case.H) << Case.Format << Case.Orientation << I;
    }
    // Dropping the seven letters of "sformat" leaves the number of the button.
    EXPECT_TRUE(Panel->FormatButton(QString::fromLatin1(Case.Format).mid(7).toInt())->isChecked());
  }
  // The page in pixels at 300 dpi: 305 / 25.4 * 300 = 3602.4 and 457 / 25.4 * 300 = 5397.6, each
  // rounded to the nearest whole number.
  EXPECT_EQ(Text("sLabHeight1"), QStringLiteral("3602 x 5398"));
}

TEST_F(PaperFormatTest, RescaleKeepsProportionsAsOneUndoStepAndKeepsARightAlignedCalendarsEdge) {
  Panel = MakePanel();
  TdtpShape *Rect = AddRect(10, 10, 20, 20);
  auto Calendar = std::make_unique<TdtpTextNewBaseShape>();
  TdtpTextNewBaseShape *Cal = Calendar.get();
  Doc.AddShape(std::move(Calendar));
  Cal->SetAutoSize(false);
  Cal->SetBounds(50, 10, 60, 40);
  Cal->SetAlignment(1);
  // Forgets the steps of the setup, so the rescale is the only one left and the second Undo below
  // must fail.
  Doc.ClearUndo();
  Doc.SetModified(false);

  Panel->FormatClicked(QStringLiteral("sformat5"));
  // Each axis has its own factor: 305 / 152.4 = 2.0013 across and about 1.998 down. An offset of
  // 10 therefore becomes 20.01 on the left but 19.98 at the top.
  EXPECT_NEAR(Rect->DocLeft(), 20.01, 0.01);
  EXPECT_NEAR(Rect->DocTop(), 19.98, 0.01);
  EXPECT_NEAR(Rect->DocWidth(), 40.03, 0.01);
  EXPECT_NEAR(Rect->DocHeight(), 39.96, 0.01);
  EXPECT_NEAR(Cal->DocLeft(), 50 * 305 / 152.4, 0.02); // not re-anchored at its right edge
  EXPECT_EQ(Cal->Alignment(), 1);
  ASSERT_FALSE(Host.Progress.empty());
  // However many progress calls are made, the last one must report completion.
  EXPECT_FLOAT_EQ(Host.Progress.back().Fraction, 1);
  // One step takes the page and every shape back, and one step forward again.
  ASSERT_TRUE(Doc.Undo());
  EXPECT_FLOAT_EQ(Doc.PageWidth(), 152.4f);
  EXPECT_FLOAT_EQ(Doc.PageHeight(), 101.6f);
  EXPECT_FLOAT_EQ(Rect->DocLeft(), 10);
  EXPECT_FLOAT_EQ(Rect->DocWidth(), 20);
  EXPECT_FLOAT_EQ(Cal->DocLeft(), 50);
  EXPECT_FALSE(Doc.Undo());
  ASSERT_TRUE(Doc.Redo());
  EXPECT_FLOAT_EQ(Doc.PageWidth(), 305);
  EXPECT_NEAR(Rect->DocWidth(), 40.03, 0.01);

  const float Left = Rect->DocLeft();
  Panel->FormatClicked(QStringLiteral("sformat5")); // already pressed: nothing changes
  EXPECT_FLOAT_EQ(Rect->DocLeft(), Left);
}

// A turn to portrait scales by 1.5 across and 2/3 down: photos follow their new boxes whether
// or not they keep their aspect, and the one named "Photo" is cut anew from its picture.
TEST_F(PaperFormatTest, PhotosFollowTheRescaleAndAPhotoIsRecroppedFromItsPicture) {
  Panel = MakePanel();
  TBitmap32 Picture(300, 300);
  Picture.Clear(TColor32(0xFF2080C0u));
  struct TCase {
    const char *Name;
    bool Preserve;
    // The crop expected after the turn; all three photos start with the whole picture of 300 x
    // 300.
    TRect Crop;
  } Cases[] = {{"Photo", true, {83, 0, 216, 300}}, {"Photo", false, {83, 0, 216, 300}}, {"Frame", true, {0, 0, 300, 300}}};
  std::vector<TdtpCropBitmap *> Photos;
  for (const TCase &Case : Cases) {
    auto Shape = std::make_unique<TdtpCropBitmap>();
    TdtpCropBitmap *Photo = Shape.get();
    Doc.AddShape(std::move(Shape));
    Photo->SetName(QString::fromLatin1(Case.Name));
    Photo->SetBounds(10, 10, 40, 40);
    Photo->Image()->AssignBitmap(&Picture, QStringLiteral(".hck"));
    Photo->SetCropRect(TRect{0, 0, 300, 300});
    Photo->SetPreserveAspect(Case.Preserve);
    Photos.push_back(Photo);
  }
  Doc.ClearUndo();

  Panel->OrientationClicked(QStringLiteral("sori2"));
  for (size_t I = 0; I < Photos.size(); ++I) {
    const TCase &Case = Cases[I];
    TdtpCropBitmap *Photo = Photos[I];
    // The page goes from 152.4 x 101.6 to 101.6 x 152.4, so a box of 40 x 40 becomes 26.67 wide
    // and 60 high.
    EXPECT_NEAR(Photo->DocWidth(), 40 / 1.5, 0.01) << I;
    EXPECT_NEAR(Photo->DocHeight(), 60, 0.01) << I;
    // The new box has the ratio 26.67 / 60 = 0.444, so a full-height cut is 300 * 0.444 = 133
    // pixels wide. Centred, it runs from 83 to 216. "Frame" keeps its whole picture.
    const TRect Crop = Photo->CropRect();
    EXPECT_EQ(std::tie(Crop.Left, Crop.Top, Crop.Right, Crop.Bottom),
              std::tie(Case.Crop.Left, Case.Crop.Top, Case.Crop.Right, Case.Crop.Bottom))
        << I;
    EXPECT_EQ(Photo->PreserveAspect(), Case.Preserve) << I;
    EXPECT_NEAR(Photo->AspectRatio(), 40 / 1.5 / 60, 1e-4) << I;
  }
  ASSERT_TRUE(Doc.Undo());
  for (const TdtpCropBitmap *Photo : Photos) {
    EXPECT_FLOAT_EQ(Photo->DocWidth(), 40);
    EXPECT_FLOAT_EQ(Photo->DocHeight(), 40);
  }
  // All three photos came back in a single step, so nothing is left to undo.
  EXPECT_FALSE(Doc.Undo());
}

TEST_F(PaperFormatTest, PaperTableFormats) {
  // A row without a name must not supply the label while no paper is chosen; the label shows the
  // page, not 5 x 5.
  Paper->Append({0, QStringLiteral(""), 5, 5, QStringLiteral("mm")});
  Paper->Append({0, QStringLiteral("A5"), 14.8, 21, QStringLiteral("cm")});
  Paper->Append({0, QStringLiteral("Zero"), 0, 21, QStringLiteral("cm")});
  Panel = MakePanel();
  Panel->RefillPaperNames();
  EXPECT_EQ(Text("sLPaperName"), QStringLiteral("152.4mm x 101.6mm")) << "the page's size";
  // The click on format 7 takes its size from the row of this name, so the name has to be set
  // first. The row's 14.8 x 21 cm become 148 x 210 mm on the page, while the label keeps the row's
  // own figures.
  Panel->PaperCustomName = QStringLiteral("A5");
  Panel->FormatClicked(QStringLiteral("sformat7"));
  EXPECT_FLOAT_EQ(Doc.PageWidth(), 148);
  EXPECT_FLOAT_EQ(Doc.PageHeight(), 210);
  EXPECT_EQ(Text("sLPaperName"), QStringLiteral("A5 14.8 x 21"));
  EXPECT_FLOAT_EQ(Panel->CustomPaperWidth, 148);
  // A photo format after it: the label shows the page's size, not the paper-table format's.
  Panel->FormatClicked(QStringLiteral("sformat2"));
  EXPECT_EQ(Text("sLPaperName"), QStringLiteral("152.4mm x 101.6mm"));
  Panel->SetDisplayUnit(0);
  EXPECT_EQ(Text("sLPaperName"), QStringLiteral("15.24cm x 10.16cm"));
  Panel->OrientationClicked(QStringLiteral("sori2"));
  EXPECT_EQ(Text("sLPaperName"), QStringLiteral("10.16cm x 15.24cm"));
  // Back to landscape, millimetres and A5, so that the refusal below has a known width of 148 to
  // keep.
  Panel->OrientationClicked(QStringLiteral("sori1"));
  Panel->SetDisplayUnit(1);
  Panel->PaperCustomName = QStringLiteral("A5");
  Panel->FormatClicked(QStringLiteral("sformat7"));

  // A zero width is refused and the format kept.
  Panel->findChild<QComboBox *>(QStringLiteral("sPaperName"))->setCurrentText(QStringLiteral("Zero"));
  EXPECT_EQ(Host.Messages.size(), 1);
  EXPECT_FLOAT_EQ(Doc.PageWidth(), 148);

  // A name without a row gets one from the default page size (A5 by now), in pixels at 300 dpi.
  Panel->PaperSizeName = QStringLiteral("sformat1");
  Panel->PaperCustomName = QStringLiteral("Mine");
  Panel->FormatClicked(QStringLiteral("sformat7"));
  ASSERT_TRUE(Paper->FindByName(QStringLiteral("Mine")));
  EXPECT_EQ(Paper->FindByName(QStringLiteral("Mine"))->Units, QStringLiteral("pixels"));
  // 148 mm / 25.4 * 300 = 1748.03, stored as 1748. Converted back this is 147.997 mm, hence the
  // tolerance on the page width.
  EXPECT_EQ(Paper->FindByName(QStringLiteral("Mine"))->Width, 1748);
  EXPECT_NEAR(Doc.PageWidth(), 148, 0.01);
}

// A project that names no paper keeps its page size, and the format of that size is pressed.
TEST_F(PaperFormatTest, APageSizeGivesTheNamesOfItsFormat) {
  Paper->Append({0, QStringLiteral("A4"), 210, 297, QStringLiteral("mm")});
  Panel = MakePanel();
  Panel->RefillPaperNames();
  struct TCase {
    float W, H;
    const char *Size, *Orientation, *Custom;
  } Cases[] = {{101.6f, 152.4f, "sformat2", "sori2", ""},
               {297, 210, "sformat7", "sori2", "A4"},
               {210, 297, "sformat7", "sori1", "A4"},
               {100, 100, "", "", ""}};
  for (const TCase &Case : Cases) {
    // The size is set on the document directly, past the panel, which then has to find the names
    // from the page alone.
    Doc.SetPageWidth(Case.W);
    Doc.SetPageHeight(Case.H);
    // An empty expected size stands for no match: the call returns false and leaves all three
    // names empty.
    EXPECT_EQ(Panel->TakeNamesFromPageSize(), Case.Size[0] != 0) << Case.W;
    EXPECT_EQ(Panel->PaperSizeName, QString::fromLatin1(Case.Size)) << Case.W;
    EXPECT_EQ(Panel->PaperOrientation, QString::fromLatin1(Case.Orientation)) << Case.W;
    EXPECT_EQ(Panel->PaperCustomName, QString::fromLatin1(Case.Custom)) << Case.W;
    EXPECT_FLOAT_EQ(Doc.PageWidth(), Case.W);
    EXPECT_FLOAT_EQ(Doc.PageHeight(), Case.H);
    // The pressed orientation button says how the page stands.
    if (Case.Orientation[0]) {
      auto *Pressed = Panel->findChild<QToolButton *>(QLatin1StringView(Case.Orientation));
      EXPECT_TRUE(Pressed->isChecked()) << Case.W;
      // The orientation name alone does not tell how the page stands. For format 2, "sori2" is
      // upright, but for the A4 row, stored as 210 x 297, it is the turned sheet. The caption must
      // follow the real width and height.
      EXPECT_EQ(Pressed->text(), Case.W > Case.H ? QStringLiteral("Landscape") : QStringLiteral("Portrait")) << Case.W;
    }
  }
  // The last case, 100 x 100, fits no format, so the button pressed for the case before it must be
  // released as well.
  for (int I = 1; I <= 7; ++I)
    EXPECT_FALSE(Panel->FormatButton(I)->isChecked()) << I;
}

// Units 0, 1 and 2 are centimetres, millimetres and inches. Centimetres and inches are shown as
// whole numbers: 12.7 x 8.9 gives 13 x 9, 30.5 gives 30, and 89 / 25.4 = 3.504 gives 4.
// Millimetres keep their decimals.
TEST_F(PaperFormatTest, CaptionsFollowTheDisplayUnit) {
  Panel = MakePanel();
  struct TCase {
    int Unit;
    int Button;
    const char *Caption;
  } Cases[] = {{0, 1, "13 x 9 (cm)"},  {0, 6, "46 x 30 (cm)"},         {2, 1, "5\" x 4\""},
               {1, 2, "152.4 x 101.6 (mm)"}};
  // Set before the captions are rebuilt, so that text formatted with the default locale has a
  // decimal point. It stays in force for the rest of the process.
  QLocale::setDefault(QLocale::c());
  for (const TCase &Case : Cases) {
    Panel->SetDisplayUnit(Case.Unit);
    EXPECT_EQ(Panel->FormatButton(Case.Button)->text(), QString::fromLatin1(Case.Caption)) << Case.Unit;
  }
}
