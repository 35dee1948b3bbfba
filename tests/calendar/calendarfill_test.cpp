// Filling the calendars of a two-page project from the events database, and the calendar
// editor of a month grid.

#include "calendar/calendar.h"
#include "calendar/calendarfill.h"
#include "calendar/calendarlistshape.h"
#include "calendar/calendarsettings.h"
#include "calendar/calendarshape.h"
#include "calendar/editcalendar.h"
#include "fakecalendarhost.h"

#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/photos/bitmapshape.h"
#include "engine/photos/cropbitmap.h"
#include "engine/pictures/bitmapresource.h"
#include "engine/pictures/rasterformats.h"
#include "engine/shapes/effectshape.h"
#include "engine/shapes/polygonshape.h"
#include "engine/text/polygontext.h"
#include "platform/gfx/bitmap32.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Fills the calendars of a document from an events database in a temporary folder and checks the
// shapes, the undo steps and which pages are left out of date. SetUp gives the database one
// holiday and one name day, adds a month grid, a calendar list and the texts "Month" and "Year",
// then clears the undo list and the modified mark so that a test sees its own changes. Tests
// adjust Settings, Host or the tables and pass them on through Context(). The editor tests work on
// the same grid.
class CalendarFillTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    RegisterPageClasses();
    RegisterEffectShapeClasses();
    RegisterPolygonShapeClasses();
    RegisterTextShapeClasses();
    RegisterCalendarClasses();
    Events = std::make_unique<TEventsDatabase>(Home.filePath(QStringLiteral("data/")),
                                               QStringLiteral(ORV_SOURCE_DIR "/resources/events/"),
                                               QLocale(QLocale::English, QLocale::UnitedKingdom));
    // After its first field a row holds day, month, year, text, picture file and whether it
    // returns yearly. Replacing the rows makes the counts in the tests independent of the event
    // files in the source folder.
    Events->ReplaceRows(etHoliday, {TEventRow{0, 24, 12, 2016, QStringLiteral("Eve"), QString(), false}});
    Events->ReplaceRows(etImiona, {TEventRow{0, 6, 12, 2016, QStringLiteral("Mikołaja"), QString(), false}});
    Doc.AddPage();
    Doc.SetPageHeight(210);
    Grid = Add<TdtpCalendarShape>();
    Doc.AddPage();
    Doc.SetPageHeight(210);
    List = Add<TdtpCalendarListShape>();
    MonthText = Add<TdtpPolygonText>();
    MonthText->SetName(QStringLiteral("Month"));
    // The Tag counts months from 0, so 4 stands for May.
    MonthText->SetTag(4);
    YearText = Add<TdtpPolygonText>();
    YearText->SetName(QStringLiteral("Year"));
    YearText->SetText(QStringLiteral("2016"));
    // Both calendars start at January 2016; the casts give the list one element type.
    for (TdtpTextNewBaseShape *C : {static_cast<TdtpTextNewBaseShape *>(Grid), static_cast<TdtpTextNewBaseShape *>(List)}) {
      C->SetYear(2016);
      C->SetMonth(1);
    }
    Settings.Year = 2016;
    Doc.ClearUndo();
    Doc.SetModified(false);
  }
  template <class T> T *Add() {
    auto Shape = std::make_unique<T>();
    T *S = Shape.get();
    Doc.AddShape(std::move(Shape));
    return S;
  }
  // The context refers to the fixture's members and does not copy the settings: a test may change
  // Settings after building it, and the next fill goes by the new values.
  TCalendarContext Context() { return {Doc, *Events, Settings, Host}; }

  // Declared before the database, so destroyed after it: the folder is still there while the
  // database is being closed.
  QTemporaryDir Home;
  TdtpDocument Doc;
  TFakeCalendarHost Host;
  TCalendarSettings Settings;
  std::unique_ptr<TEventsDatabase> Events;
  TdtpCalendarShape *Grid = nullptr;
  TdtpCalendarListShape *List = nullptr;
  TdtpPolygonText *MonthText = nullptr, *YearText = nullptr;
};

} // namespace

TEST_F(CalendarFillTest, ApplyCases) {
  // The cases run on one document, each starting from what the last one left. The shift of 1 takes
  // the list from 2016 to 2017, and with no shift it stays there. Month 13 keeps the months, which
  // is why the third case still expects March and Tag 2 from the second. Its local names are
  // English because the database was made with a British locale.
  struct TCase {
    const char *Name;
    int YearShift, Month;
    TNamesLanguage Language;
    int GridMonth, ListYear;
    const char *MonthText, *GridJanuary;
    int Tag;
  } Cases[] = {
      {"month kept", 1, 13, nlEnglish, 1, 2017, "May", "January", 4},
      {"month 3", 0, 3, nlEnglish, 3, 2017, "March", "January", 2},
      {"local names", 0, 13, nlLocal, 3, 2017, "March", "January", 2},
  };
  for (const TCase &Case : Cases) {
    Settings.YearShift = Case.YearShift;
    Settings.NamesLanguage = Case.Language;
    TCalendarContext C = Context();
    ApplyCalendarSettings(C, 2017, Case.Month, 2);
    EXPECT_EQ(Grid->GetMonth(), Case.GridMonth) << Case.Name;
    EXPECT_EQ(List->GetYear(), Case.ListYear) << Case.Name;
    EXPECT_EQ(YearText->Text(), QString::number(Case.ListYear)) << Case.Name;
    EXPECT_EQ(MonthText->Text(), QString::fromLatin1(Case.MonthText)) << Case.Name;
    EXPECT_EQ(MonthText->Tag(), Case.Tag) << Case.Name;
    EXPECT_EQ(Grid->MonthName().value(0), QString::fromLatin1(Case.GridJanuary)) << Case.Name;
    EXPECT_EQ(List->DayName().size(), 7) << Case.Name;
    // The last argument of the fill is the first day of the week.
    EXPECT_EQ(Grid->GetFirstDayOfWeekByte(), 2) << Case.Name;
    // The one holiday is in December while the grid shows January or March, so the fill copies
    // entries of other months as well.
    ASSERT_EQ(Grid->Holidays().Count(), 1) << Case.Name;
    EXPECT_EQ(List->Imiona().GetHoliday(0)->Opis, QStringLiteral("Mikołaja")) << Case.Name;
    EXPECT_TRUE(List->Holidays().GetHoliday(0)->Plik.isEmpty()) << Case.Name;
  }
  EXPECT_TRUE(Doc.Modified());
  // Has to stop the test, since back() on an empty list is undefined.
  ASSERT_FALSE(Host.Progress.empty());
  EXPECT_FLOAT_EQ(Host.Progress.back().Fraction, 1);
  EXPECT_EQ(Doc.CurrentPageIndex(), 0);

  // One undo step per Apply; the last one changed nothing that is recorded (no year shift,
  // months kept), so the first Undo takes back the month 3, the second the year shift.
  EXPECT_TRUE(Doc.Undo());
  EXPECT_EQ(Grid->GetMonth(), 1);
  EXPECT_EQ(List->GetYear(), 2017);
  EXPECT_TRUE(Doc.Undo());
  EXPECT_EQ(List->GetYear(), 2016);
}

// A photo without its picture gets the placeholder text in 8-point Tahoma; one with its
// picture keeps its label; both take the storage of "Storage External".
TEST_F(CalendarFillTest, PhotosGetThePlaceholderTextAndTheirStorage) {
  RegisterBitmapShapeClasses();
  RegisterCropBitmapClass();
  RegisterRasterFormats();
  RegisterBitmapResourceClasses();
  Doc.SetCurrentPageIndex(0);
  TdtpCropBitmap *Missing = Add<TdtpCropBitmap>();
  TdtpCropBitmap *Present = Add<TdtpCropBitmap>();
  TBitmap32 Picture(40, 30);
  Picture.Clear(TColor32(0xFF808080u));
  // This gives the second photo a picture held in memory; the first is left without one.
  Present->Image()->AssignBitmap(&Picture, QStringLiteral(".hck"));
  ASSERT_TRUE(Missing->Image()->IsMissing());
  ASSERT_FALSE(Present->Image()->IsMissing());
  ASSERT_NE(Missing->GetPlaceholderLabel(), nullptr);
  // The label may be absent, so its text is read with a fallback here and compared below only if
  // there is one.
  const QString PresentText = Present->GetPlaceholderLabel() ? Present->GetPlaceholderLabel()->Text() : QString();
  // Both settings are run, so at least one pass has to change the storage; a photo that merely
  // kept its first mode would fail.
  for (bool External : {true, false}) {
    Host.External = External;
    TCalendarContext C = Context();
    ApplyCalendarSettings(C, 2016, 13, 1);
    const TdtpStorageMode Mode = External ? TdtpStorageMode::smExternal : TdtpStorageMode::smEmbedded;
    EXPECT_EQ(Missing->GetStorageMode(), Mode) << External;
    EXPECT_EQ(Present->GetStorageMode(), Mode) << External;
  }
  TdtpPolygonMemo *Label = Missing->GetPlaceholderLabel();
  EXPECT_EQ(Label->Text(), QStringLiteral("strplaceimage"));
  EXPECT_EQ(Label->GetFontName(), QStringLiteral("Tahoma"));
  EXPECT_NEAR(Label->FontSize(), 8, 1e-4);
  if (TdtpPolygonMemo *Kept = Present->GetPlaceholderLabel()) {
    EXPECT_EQ(Kept->Text(), PresentText);
  }
}

TEST_F(CalendarFillTest, EditedEntriesHeightsAndNoNames) {
  Doc.SetCurrentPageIndex(0);
  const float Tall = Grid->DocHeight();
  // Half the grid's own height, so that the fill has to reduce it.
  Doc.SetPageHeight(Tall / 2);
  // Only the grid is marked as edited and given an entry of its own. While HolidaysEditedInProject
  // is set, the fill respects that mark: the grid keeps "own", and the unmarked list takes "Eve"
  // from the database.
  Grid->SetModifiedHoliday(true);
  Grid->Holidays().Clear();
  Grid->Holidays().Add(1, 2, 2016, QStringLiteral("own"), QString(), false);
  Settings.HolidaysEditedInProject = true;
  Settings.NamesLanguage = nlCustom;
  TCalendarContext C = Context();
  ApplyCalendarSettings(C, 0, 13, 1);
  EXPECT_LT(Grid->DocHeight(), Tall); // capped, then laid out again by the grid itself
  EXPECT_GT(List->DocHeight(), 0);
  EXPECT_EQ(Grid->Holidays().GetHoliday(0)->Opis, QStringLiteral("own"));
  EXPECT_EQ(List->Holidays().GetHoliday(0)->Opis, QStringLiteral("Eve"));
  EXPECT_TRUE(Grid->MonthName().value(0).isEmpty()); // no Custom names typed

  // With the setting off, the same mark no longer protects the grid: its entry is replaced and the
  // mark is cleared.
  Settings.HolidaysEditedInProject = false;
  ApplyCalendarSettings(C, 0, 13, 1);
  EXPECT_FALSE(Grid->ModifiedHoliday());
  EXPECT_EQ(Grid->Holidays().GetHoliday(0)->Opis, QStringLiteral("Eve"));

  // Rows imported or typed for the project: the calendars filled from them keep them as edited
  // in the project, so that a reopened project still shows them.
  Events->ReplaceRows(etHoliday, {TEventRow{0, 24, 12, 2016, QStringLiteral("Eve"), QString(), false},
                                  TEventRow{0, 14, 3, 2016, QStringLiteral("Anna"), QString(), false}});
  // Neither calendar is protected at this point, so both take the two rows. Because the holiday
  // table itself counts as edited in the project, the fill then marks the calendars it has filled.
  Settings.HolidaysEditedInProject = true;
  Settings.TableEditedInProject[etHoliday] = true;
  ApplyCalendarSettings(C, 0, 13, 1);
  for (TdtpTextNewBaseShape *Shape : {static_cast<TdtpTextNewBaseShape *>(Grid), static_cast<TdtpTextNewBaseShape *>(List)}) {
    EXPECT_TRUE(Shape->ModifiedHoliday());
    ASSERT_EQ(Shape->CalendarData().Holidays.Count(), 2);
    EXPECT_EQ(Shape->CalendarData().Holidays.GetHoliday(1)->Opis, QStringLiteral("Anna"));
  }
}

TEST_F(CalendarFillTest, InsertedShapes) {
  TCalendarContext C = Context();
  // A first day of the week that differs from the other tests' values 1 and 2, to show that
  // inserting a shape leaves it alone while entries and names are filled in.
  Grid->SetFirstDayOfWeekByte(3);
  DocumentShapeInsertClosed(C, Grid);
  EXPECT_EQ(Grid->GetFirstDayOfWeekByte(), 3);
  EXPECT_EQ(Grid->GetMonth(), 1);
  EXPECT_EQ(Grid->Imiona().Count(), 1);
  EXPECT_EQ(Grid->MonthName().size(), 12);
  // A null shape is accepted, and the two calls together give the host a single status text.
  DocumentShapeInsertClosed(C, nullptr);
  EXPECT_EQ(Host.StatusTexts, QStringList{QString()});

  // Drawn by hand: the year and month of the settings, in the rectangle drawn.
  Settings.Year = 2027;
  // The index counts from 0, so 4 becomes month 5 in the calendars.
  Settings.MonthIndex = 4;
  for (TdtpTextNewBaseShape *Shape : {static_cast<TdtpTextNewBaseShape *>(Grid), static_cast<TdtpTextNewBaseShape *>(List)}) {
    // Year and month start at other values, so the checks below fail unless they are really set
    // from the settings.
    Shape->SetYear(2001);
    Shape->SetMonth(2);
    Shape->SetBounds(20, 30, 100, 60);
    DocumentShapeInsertClosed(C, Shape);
    EXPECT_EQ(Shape->GetYear(), 2027);
    EXPECT_EQ(Shape->GetMonth(), 5);
    // Filling in names and entries must not lay the calendar out at another size: the rectangle
    // has to come back as drawn.
    EXPECT_NEAR(Shape->DocLeft(), 20, 0.01);
    EXPECT_NEAR(Shape->DocTop(), 30, 0.01);
    EXPECT_NEAR(Shape->DocWidth(), 100, 0.01);
    EXPECT_NEAR(Shape->DocHeight(), 60, 0.01);
    // Drawn taller than the page: as tall as the page.
    Shape->SetBounds(20, 0, 100, 400);
    DocumentShapeInsertClosed(C, Shape);
    EXPECT_NEAR(Shape->DocWidth(), 100, 0.01);
    EXPECT_NEAR(Shape->DocHeight(), Doc.GetCurrentPage()->GetPageHeight(), 0.01);
  }
}

TEST_F(CalendarFillTest, EditorOffsetsEntriesAndUseForAll) {
  Doc.SetCurrentPageIndex(0);
  auto Second = std::make_unique<TdtpCalendarShape>();
  TdtpCalendarShape *Other = Second.get();
  Doc.AddShape(std::move(Second));
  // The second grid gets a month and year of its own, to show that "use for all" carries over the
  // look and the offsets but not the date.
  Other->SetYear(2018);
  Other->SetMonth(7);
  Grid->SetShowOptions(Grid->GetShowOptions() | coHolidays);
  Doc.ClearUndo();
  Doc.SetModified(false);
  TCalendarContext C = Context();
  {
    TfrmEditCalendar Dialog(C, *Grid);
    // Shown, the model cell fills its view, whatever the zoom before the view had its size.
    Dialog.show();
    auto *View = Dialog.findChild<QWidget *>(QStringLiteral("dtpEditor1"));
    ASSERT_NE(View, nullptr);
    TdtpDocument &Cell = Dialog.Editor();
    // Page size in mm times px/mm gives the cell in pixels; divided by the view it gives the share
    // filled. The larger of the two directions counts: above 1.0 the cell would be cut off, and at
    // 0.6 or less it would be drawn too small.
    const double Fill = std::max(Cell.GetCurrentPage()->GetPageWidth() * Cell.ScreenDpm() / View->width(),
                                 Cell.GetCurrentPage()->GetPageHeight() * Cell.ScreenDpm() / View->height());
    EXPECT_GT(Fill, 0.6) << "cell drawn at " << Cell.ScreenDpm() << " px/mm in " << View->width() << " px";
    EXPECT_LE(Fill, 1.0);
    // Confirming with nothing moved must give offsets of exactly zero, or the entries would drift
    // each time the editor is used.
    Dialog.ApplyOk();
    EXPECT_EQ(Grid->OffsetDay(), (TFloatPoint{0, 0}));
    EXPECT_EQ(Grid->OffsetHol(), (TFloatPoint{0, 0}));
  }
  {
    TfrmEditCalendar Dialog(C, *Grid);
    TdtpPolygonText *Day = Dialog.DaySample();
    // Moves the sample day 2 to the right and 1 down at the same size. On OK the distance from its
    // first place becomes the grid's OffsetDay, here 2, 1.
    Day->SetBounds(Day->DocLeft() + 2, Day->DocTop() + 1, Day->DocWidth(), Day->DocHeight());
    // The boxes are looked up by object name, so renaming them in the dialog breaks this test.
    Dialog.findChild<QCheckBox *>(QStringLiteral("chbUseOutline"))->setChecked(true);
    Dialog.findChild<QCheckBox *>(QStringLiteral("sUseForAll1"))->setChecked(true);
    Dialog.ApplyOk();
  }
  EXPECT_NEAR(Grid->OffsetDay().X, 2, 1e-4);
  EXPECT_NEAR(Grid->OffsetDay().Y, 1, 1e-4);
  EXPECT_NEAR(Other->OffsetDay().X, 2, 1e-4);
  EXPECT_TRUE(Other->FrameUseOutline());
  EXPECT_EQ(Other->GetMonth(), 7);
  EXPECT_EQ(Other->GetYear(), 2018);
  EXPECT_TRUE(Doc.Undo()); // one step for the whole OK
  EXPECT_FALSE(Other->FrameUseOutline());
  EXPECT_FALSE(Grid->FrameUseOutline());

  // Typing adds an entry at once; clearing deletes it; closing without OK keeps it.
  {
    TfrmEditCalendar Dialog(C, *Grid);
    // The date selects the day that the text typed below belongs to.
    Dialog.SetDate(QDate(2016, 1, 20));
    auto *Opis = Dialog.findChild<QPlainTextEdit *>(QStringLiteral("sOpis1"));
    // Compared with the count before typing, so the check does not depend on how many entries the
    // grid already holds.
    const int Before = Grid->Holidays().Count();
    Opis->setPlainText(QStringLiteral("Party"));
    EXPECT_EQ(Grid->Holidays().Count(), Before + 1);
    Opis->clear();
    EXPECT_EQ(Grid->Holidays().Count(), Before);
    Opis->setPlainText(QStringLiteral("Party"));
    Dialog.reject();
  }
  // Stops the test if the entry is gone, as the next line reads through the result.
  ASSERT_TRUE(Grid->FindHoliday(QDate(2016, 1, 20)));
  EXPECT_EQ(Grid->FindHoliday(QDate(2016, 1, 20))->Opis, QStringLiteral("Party"));
  EXPECT_TRUE(Grid->ModifiedHoliday());
  EXPECT_TRUE(Doc.Modified());
}

// A fill that changes nothing (the same settings again, as after reopening a project) leaves
// the pages unmodified and their thumbnails up to date; a fill that changes a calendar marks
// its page.
TEST_F(CalendarFillTest, AFillThatChangesNothingKeepsThePagesAndThumbnails) {
  Settings.YearShift = 0;
  Settings.NamesLanguage = nlEnglish;
  TCalendarContext C = Context();
  // The first fill brings the calendars in line with the settings; the second, with the same
  // arguments, is the one under test.
  ApplyCalendarSettings(C, 2016, 13, 2);
  // The thumbnails have to be made before the second fill, otherwise they would be out of date
  // whatever it did.
  for (int I = 0; I < Doc.PageCount(); ++I) Doc.Pages(I)->GetThumbnail();
  Doc.SetModified(false);
  ApplyCalendarSettings(C, 2016, 13, 2);
  for (int I = 0; I < Doc.PageCount(); ++I) {
    EXPECT_FALSE(Doc.Pages(I)->Modified()) << I;
    EXPECT_FALSE(Doc.Pages(I)->ThumbnailOutOfDate()) << I;
  }
  // Differs from the fill before in the month alone, 3 instead of 13, which is enough to make the
  // thumbnail out of date.
  ApplyCalendarSettings(C, 2016, 3, 2);
  EXPECT_TRUE(Doc.Pages(0)->ThumbnailOutOfDate()) << "the page of the calendars";
}

// After the project was saved and opened again, a fill of the same settings changes nothing;
// new names or entries in the events database redraw the calendars, once.
TEST_F(CalendarFillTest, AFillAfterReopeningRedrawsOnlyWhatTheTablesChanged) {
  Doc.SetCurrentPageIndex(0);
  Doc.SetPageHeight(297); // the calendars fit: no height is capped
  // A text of two lines, a picture file and the yearly mark: if one of them came back changed from
  // the project file, the first fill after reopening would redraw the page.
  Events->ReplaceRows(etHoliday, {TEventRow{0, 24, 12, 2016, QStringLiteral("Eve\nand night"),
                                            QStringLiteral("/photos/eve.jpg"), true}});
  Settings.YearShift = 0;
  // No custom names are entered, so the switch to English further down is a real change.
  Settings.NamesLanguage = nlCustom;
  TCalendarContext First = Context();
  ApplyCalendarSettings(First, 2016, 13, 2);
  const QString File = Home.filePath(QStringLiteral("project.ovz"));
  Doc.SaveToFile(File);
  TdtpDocument Reopened;
  Reopened.LoadFromFile(File);
  // Points at the reopened document but shares the events database and the settings with the
  // fixture, so the changes below reach its fills.
  TCalendarContext C{Reopened, *Events, Settings, Host};
  // The fill after the thumbnails were made, and which pages it left out of date.
  Reopened.SetCurrentPageIndex(0);
  // Makes the thumbnails, clears the modified mark, fills and returns one flag per page. The first
  // two steps come before the fill so that the flags and Modified() show the effect of this fill
  // alone.
  auto FillRedraws = [&] {
    for (int I = 0; I < Reopened.PageCount(); ++I) Reopened.Pages(I)->GetThumbnail();
    Reopened.SetModified(false);
    ApplyCalendarSettings(C, 2016, 13, 2);
    std::vector<bool> OutOfDate;
    for (int I = 0; I < Reopened.PageCount(); ++I) OutOfDate.push_back(Reopened.Pages(I)->ThumbnailOutOfDate());
    return OutOfDate;
  };
  // The calendars are on the first page of three.
  const std::vector<bool> None{false, false, false}, Redrawn{true, false, false};
  EXPECT_EQ(FillRedraws(), None) << "reopened";
  EXPECT_FALSE(Reopened.Modified());

  // The changes build on one another and must stay in this order. Each alters one thing against
  // the state before it: the holiday entry first loses its second line, then its yearly mark,
  // while the other fields are repeated unchanged.
  const struct {
    const char *Name;
    std::function<void()> Change;
  } Changes[] = {
      {"names language", [&] { Settings.NamesLanguage = nlEnglish; }},
      {"a name of the language", [&] {
         // Takes a copy of January's row, alters its English name and writes it back. This shows
         // in the calendars because the change before switched them to English.
         TLanguageRow Row = Events->LanguageRows()[0];
         Row.Long[nlEnglish] = QStringLiteral("Jan.");
         Events->SetLanguageRow(0, Row);
       }},
      {"holiday text", [&] {
         Events->ReplaceRows(etHoliday, {TEventRow{0, 24, 12, 2016, QStringLiteral("Eve"),
                                                   QStringLiteral("/photos/eve.jpg"), true}});
       }},
      {"holiday only this year", [&] {
         Events->ReplaceRows(etHoliday, {TEventRow{0, 24, 12, 2016, QStringLiteral("Eve"),
                                                   QStringLiteral("/photos/eve.jpg"), false}});
       }},
      {"name day added", [&] {
         Events->ReplaceRows(etImiona, {TEventRow{0, 6, 12, 2016, QStringLiteral("Mikołaja"), QString(), false},
                                        TEventRow{0, 7, 12, 2016, QStringLiteral("Ambrożego"), QString(), false}});
       }},
  };
  for (const auto &Change : Changes) {
    Change.Change();
    EXPECT_EQ(FillRedraws(), Redrawn) << Change.Name;
    EXPECT_TRUE(Reopened.Modified()) << Change.Name;
    // The second fill proves that the calendar has stored the new data: had it just been marked as
    // changed, it would be redrawn at each fill.
    EXPECT_EQ(FillRedraws(), None) << Change.Name << ", filled again";
  }
  // The grid was the first shape added, so it is shape 0 after reopening too. It now holds the sum
  // of the changes: two name days, a holiday that is not yearly and "Jan." as the first month.
  const auto *Filled = dynamic_cast<TdtpCalendarShape *>(Reopened.Pages(0)->GetShapes(0));
  ASSERT_TRUE(Filled);
  EXPECT_EQ(Filled->CalendarData().Imiona.Count(), 2);
  EXPECT_FALSE(Filled->CalendarData().Holidays.GetHoliday(0)->Yearly);
  EXPECT_EQ(Filled->CalendarData().MonthName.value(0), QStringLiteral("Jan."));
}
