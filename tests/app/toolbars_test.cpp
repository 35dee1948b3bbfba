// The floating text and picture toolbars: the fade, the size clamp, the year list, the shadow's
// place, one undo step per click and the quarter turn that survives reopening.

#include "app/editing/imagesettings.h"
#include "app/editing/textsettings.h"
#include "tests/app/apptestenv.h"

#include "effects/coloreffects.h"
#include "effects/shadoweffect.h"
#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/photos/cropbitmap.h"
#include "engine/pictures/bitmapresource.h"
#include "engine/text/polygontext.h"
#include "platform/gfx/bitmap32.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Drives the floating toolbars against a fake host that supplies the document, the locale and a
// fixed date. A test puts shapes on the page, focuses one, calls the toolbar's handlers directly
// and reads the result from the shape, the undo list or the toolbar. The order matters: the
// toolbar works on the focused shape, so the focus is set before ShowAt or a click. Fading is
// stepped by calling the timer's handler, so the tests do not wait for the clock.
const auto *const Environment = ::testing::AddGlobalTestEnvironment(new TAppTestEnvironment);

class TFakeToolbarHost : public TToolbarHost {
public:
  TdtpDocument Doc;
  // Counts the requests to show the effect tab, as there is no tab to look at.
  int EffectTabs = 0;
  TdtpDocument &Document() override { return Doc; }
  QLocale Locale{QLocale::English};
  QLocale UIFormatSettings() override { return Locale; }
  // A fixed day keeps the year list the same whenever the tests run.
  QDate Today() override { return QDate(2016, 5, 1); }
  void ShowEffectTab() override { ++EffectTabs; }
  QString ChoosePicture(const QString &) override { return {}; }
};

class ToolbarTest : public ::testing::Test {
protected:
  void SetUp() override {
    Host.Doc.AddPage();
    Host.Doc.SetCurrentPageIndex(0);
  }
  // The document owns the shape; the pointer returned is good as long as the shape stays in it.
  // The name matters: the text toolbar offers its year or month list by the names "Year" and
  // "Month".
  template <class T> T *Add(const char *Name) {
    auto shape = std::make_unique<T>();
    T *s = shape.get();
    s->SetName(QString::fromLatin1(Name));
    s->SetBounds(10, 10, 60, 40);
    Host.Doc.AddShape(std::move(shape));
    return s;
  }
  TFakeToolbarHost Host;
};

// A month standing alone is named in its own form: Polish "styczeń", not "stycznia" ("of January").
TEST_F(ToolbarTest, MonthNamesStandAlone) {
  // Set before the toolbar is built and shown, since the month names follow the host's locale.
  Host.Locale = QLocale(QLocale::Polish, QLocale::Poland);
  Host.Doc.SetFocusedShape(Add<TdtpPolygonText>("Month"));
  TfrmTextSettings bar(Host);
  bar.ShowAt(QPoint(0, 0));
  ASSERT_EQ(bar.MonthBox()->count(), 12);
  EXPECT_EQ(bar.MonthBox()->itemText(0), QStringLiteral("styczeń"));
  EXPECT_EQ(bar.MonthBox()->itemText(11), QStringLiteral("grudzień"));
}

TEST_F(ToolbarTest, FadesInAndOutInTwentyTicks) {
  TfrmTextSettings bar(Host);
  bar.ShowAt(QPoint(10, 10));
  EXPECT_EQ(bar.Alpha(), 55);
  EXPECT_TRUE(bar.isVisible());
  EXPECT_TRUE(bar.FadeTimer()->isActive()) << "started";
  // Twenty ticks of 10 take the opacity from 55 to 55 + 200 = 255. The timer is still running
  // then; the next tick finds the end reached and stops it.
  for (int tick = 1; tick <= 20; ++tick) bar.fadeTimerTimer();
  EXPECT_EQ(bar.Alpha(), 255);
  EXPECT_TRUE(bar.FadeTimer()->isActive());
  bar.fadeTimerTimer();
  EXPECT_FALSE(bar.FadeTimer()->isActive()) << "the 21st tick stops";

  bar.DimAt(QPoint(12, 10));
  EXPECT_EQ(bar.Alpha(), 255);
  // Dimming goes down by the same step: 255 - 19 * 10 = 65, and the twentieth tick reaches 55.
  for (int tick = 1; tick <= 19; ++tick) bar.fadeTimerTimer();
  EXPECT_EQ(bar.Alpha(), 65);
  bar.fadeTimerTimer();
  EXPECT_EQ(bar.Alpha(), 55);
  bar.fadeTimerTimer();
  EXPECT_FALSE(bar.FadeTimer()->isActive());
  bar.DimAt(QPoint(14, 10));
  EXPECT_FALSE(bar.FadeTimer()->isActive()) << "dimmed already";
  EXPECT_TRUE(bar.isVisible()) << "a dimmed toolbar stays";
}

TEST_F(ToolbarTest, TextToolbarClampsSizesListsYearsAndMakesOneStepPerClick) {
  TdtpPolygonText *year = Add<TdtpPolygonText>("Year");
  year->SetText(QStringLiteral("2016"));
  Add<TdtpPolygonText>("Month");
  Host.Doc.SetFocusedShape(year);
  TfrmTextSettings bar(Host);
  bar.ShowAt(QPoint(0, 0));
  // The list runs from 10 years before the host's 2016 to 100 years after it, both ends included:
  // 10 + 1 + 100 = 111.
  ASSERT_EQ(bar.YearBox()->count(), 111);
  EXPECT_EQ(bar.YearBox()->itemText(0), QStringLiteral("2006"));
  EXPECT_EQ(bar.YearBox()->itemText(110), QStringLiteral("2116"));
  EXPECT_EQ(bar.YearBox()->currentText(), QStringLiteral("2016"));
  EXPECT_FALSE(bar.YearBox()->isHidden());
  EXPECT_TRUE(bar.MonthBox()->isHidden());

  // Pairs of the size typed and the size applied: 300 is cut to 250, 0 is raised to 1 and 12
  // stays. The box must then show the applied size too.
  const std::pair<double, float> sizes[] = {{300, 250}, {0, 1}, {12, 12}};
  for (const auto &[typed, points] : sizes) {
    bar.FontSizeBox()->setValue(typed);
    bar.ApplyFontSize();
    EXPECT_NEAR(year->FontSize(), points, 1e-3) << typed;
    EXPECT_EQ(bar.FontSizeBox()->value(), points) << typed;
  }

  bar.SetStyleFlag(0, true);
  EXPECT_TRUE(year->GetFontStyle() & fsBold);
  bar.YearChange(QStringLiteral("2020"));
  EXPECT_EQ(year->Text(), QStringLiteral("2020"));

  // A month sets the Tag and the text in one step.
  auto *month = static_cast<TdtpPolygonText *>(Host.Doc.Shapes(1));
  Host.Doc.SetFocusedShape(month);
  bar.ShowAt(QPoint(0, 0));
  ASSERT_EQ(bar.MonthBox()->count(), 12);
  EXPECT_EQ(bar.MonthBox()->itemText(0), QStringLiteral("January"));
  // Emptied so that the count below covers the month change alone.
  Host.Doc.ClearUndo();
  const QString before = month->Text();
  // The index counts from 0, so 4 is May. If the Tag and the text were recorded apart, one Undo
  // would leave a step in the list.
  bar.MonthChange(4);
  EXPECT_EQ(month->Text(), QStringLiteral("May"));
  EXPECT_TRUE(Host.Doc.Undo());
  EXPECT_EQ(Host.Doc.UndoCount(), 0);
  EXPECT_EQ(month->Text(), before);

  Host.Doc.SetCurrentPageIndex(0);
  auto other = std::make_unique<TdtpPolygonText>();
  other->SetName(QStringLiteral("Year"));
  other->SetText(QStringLiteral("1990"));
  // AddShape returns the index of the new shape, which Shapes turns back into a pointer.
  Host.Doc.SetFocusedShape(Host.Doc.Shapes(Host.Doc.AddShape(std::move(other))));
  bar.ShowAt(QPoint(0, 0));
  // 1990 lies before the first entry, 2006, so nothing is selected rather than the nearest year.
  EXPECT_EQ(bar.YearBox()->currentIndex(), -1);
}

TEST_F(ToolbarTest, ShadowGoesBeforeATrailingCmykEffectAndNeverTwice) {
  TdtpPolygonText *text = Add<TdtpPolygonText>("Text");
  text->AddEffectByClass(&TdtpCMYKEffect::StaticClass(), true);
  Host.Doc.SetFocusedShape(text);
  TfrmTextSettings bar(Host);
  // The first click puts the shadow in front of the CMYK effect, which moves from index 0 to 1.
  // The second adds no effect, yet both clicks ask for the effect tab.
  bar.sBitBtn2Click();
  bar.sBitBtn2Click();
  ASSERT_EQ(text->EffectCount(), 2);
  EXPECT_TRUE(text->Effects(0)->GetClass().InheritsFrom(TdtpShadowEffect::StaticClass()));
  EXPECT_TRUE(text->Effects(1)->GetClass().InheritsFrom(TdtpCMYKEffect::StaticClass()));
  EXPECT_EQ(Host.EffectTabs, 2);
}

TEST_F(ToolbarTest, FiveQuarterTurnsAndTheTurnSurvivesReopening) {
  QTemporaryDir dir;
  const QString picture = dir.filePath(QStringLiteral("p.png"));
  // The sides differ, so that a quarter turn shows in the picture's size.
  QImage(60, 20, QImage::Format_RGB32).save(picture);
  // Without a picture to access this gives an invalid QSize, which equals neither expected size.
  auto size = [](TdtpCropBitmap &Photo) {
    TdtpBitmapAccess access(*Photo.Image());
    return access ? QSize(access->Width(), access->Height()) : QSize();
  };
  for (TdtpStorageMode mode : {TdtpStorageMode::smExternal, TdtpStorageMode::smEmbedded}) {
    Host.Doc.Clear();
    Host.Doc.AddPage();
    Host.Doc.SetCurrentPageIndex(0);
    TdtpCropBitmap *photo = Add<TdtpCropBitmap>("Photo");
    photo->Image()->LoadFromFile(picture, 0, 0, 0);
    photo->SetStorageMode(mode);
    Add<TdtpPolygonText>("Text");
    Host.Doc.SetFocusedShape(photo);
    TfrmImageSettings bar(Host);
    Host.Doc.ClearUndo();
    // Five turns pass the full circle, 270 to 0, and end at 90, so the project is saved with a
    // picture that is really turned.
    const int turns[] = {90, 180, 270, 0, 90};
    for (int turn : turns) {
      bar.sBitItalClick();
      EXPECT_EQ(photo->ImageRotate(), turn);
      // The remainder is not zero at 90 and 270, where width and height are swapped.
      EXPECT_EQ(size(*photo), turn % 180 ? QSize(20, 60) : QSize(60, 20)) << turn << " " << int(mode);
    }

    const QString project = dir.filePath(QStringLiteral("p.ovp"));
    Host.Doc.SaveToFile(project);
    TdtpDocument again;
    again.LoadFromFile(project);
    again.SetCurrentPageIndex(0);
    auto *reopened = dynamic_cast<TdtpCropBitmap *>(again.Shapes(0));
    ASSERT_NE(reopened, nullptr);
    // The angle is checked for external storage alone; for embedded storage the size after
    // reopening has to show the turn.
    if (mode == TdtpStorageMode::smExternal) {
      EXPECT_EQ(reopened->ImageRotate(), 90);
    }
    EXPECT_EQ(size(*reopened), QSize(20, 60)) << int(mode);

    // Undone after the save, so this also needs the undo list to outlast SaveToFile.
    for (int step = 0; step < 5; ++step) EXPECT_TRUE(Host.Doc.Undo()) << step;
    EXPECT_EQ(Host.Doc.UndoCount(), 0) << "one step per click";
    EXPECT_EQ(photo->ImageRotate(), 0);
  }
}

} // namespace
