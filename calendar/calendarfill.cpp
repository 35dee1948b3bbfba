#include "calendar/calendarfill.h"

#include "calendar/calendarhost.h"
#include "calendar/calendarlistshape.h"
#include "calendar/calendarshape.h"
#include "calendar/calendarsettings.h"
#include "calendar/eventsdatabase.h"
#include "calendar/holidays.h"
#include "calendar/textnewbaseshape.h"
#include "engine/document/document.h"
#include "engine/document/documentbracket.h"
#include "engine/document/page.h"
#include "engine/photos/cropbitmap.h"
#include "engine/pictures/bitmapresource.h"
#include "engine/text/polygontext.h"
#include "platform/xml/xmlvalues.h"

namespace {

// A calendar shape with its data; both nil for any other shape.
struct TCalendarOf {
  TdtpTextNewBaseShape *Shape = nullptr;
  TCalendarData *Data = nullptr;
  explicit operator bool() const { return Shape && Data; }
};

TCalendarOf CalendarOf(TdtpShape *Shape) {
  if (!dynamic_cast<TdtpCalendarShape *>(Shape) && !dynamic_cast<TdtpCalendarListShape *>(Shape))
    return {};
  auto *Calendar = static_cast<TdtpTextNewBaseShape *>(Shape);
  return {Calendar, &Calendar->CalendarData()};
}

// The tables as read once per operation.
struct TEventTables {
  std::vector<TLanguageRow> Language;
  std::vector<TEventRow> Holiday, Imiona;
};

TEventTables ReadTables(TEventsDatabase &Events, bool WithEntries) {
  TEventTables Tables;
  Tables.Language = Events.LanguageRows();
  if (WithEntries) {
    Tables.Holiday = Events.Rows(etHoliday);
    Tables.Imiona = Events.Rows(etImiona);
  }
  return Tables;
}

void FillNames(TCalendarData &Data, const TEventTables &Tables, TNamesLanguage Language) {
  Data.MonthName.clear();
  Data.MonthShortName.clear();
  Data.DayName.clear();
  Data.DayShortName.clear();
  for (size_t J = 0; J < Tables.Language.size(); ++J) {
    const TLanguageRow &Row = Tables.Language[J];
    (J < 12 ? Data.MonthName : Data.DayName) << Row.Long[Language];
    (J < 12 ? Data.MonthShortName : Data.DayShortName) << Row.Short[Language];
  }
}

void FillEntries(TCalendarData &Data, const TEventTables &Tables) {
  Data.Holidays.Clear();
  Data.Imiona.Clear();
  for (const TEventRow &Row : Tables.Holiday)
    Data.Holidays.Add(TDay(Row.Day), TMonth(Row.Month), TYear(Row.Year), Row.Opis, Row.Plik, Row.Oty);
  for (const TEventRow &Row : Tables.Imiona)
    Data.Imiona.Add(TDay(Row.Day), TMonth(Row.Month), TYear(Row.Year), Row.Opis, Row.Plik, Row.Oty);
}

// The long name of month Index (0 January) in the names language, or of the calendar
// language when the table has none.
QString MonthName(const TCalendarSettings &Settings, const TEventTables &Tables, int Index) {
  const QString &Name = Tables.Language[size_t(Index)].Long[Settings.NamesLanguage];
  return Name.isEmpty() ? Settings.FormatSettings().LongMonthNames[size_t(Index)] : Name;
}

// Detaches the document's OnProgress for its lifetime.
class TProgressDetach {
public:
  explicit TProgressDetach(TdtpDocument &Document) : FDocument(Document), FSaved(std::move(Document.OnProgress)) {
    Document.OnProgress = nullptr;
  }
  ~TProgressDetach() { FDocument.OnProgress = std::move(FSaved); }
  TProgressDetach(const TProgressDetach &) = delete;
  TProgressDetach &operator=(const TProgressDetach &) = delete;

private:
  TdtpDocument &FDocument;
  TdtpProgressEvent FSaved;
};

void CapHeight(TdtpShape &Shape, float PageHeight) {
  if (PageHeight < Shape.DocHeight())
    Shape.SetDocHeight(PageHeight);
}

// The name lists of the names language, the same for every calendar of one fill.
struct TNameLists {
  QStringList MonthName, MonthShortName, DayName, DayShortName;
};

TNameLists NameListsOf(const TEventTables &Tables, TNamesLanguage Language) {
  TNameLists Names;
  for (size_t J = 0; J < Tables.Language.size(); ++J) {
    const TLanguageRow &Row = Tables.Language[J];
    (J < 12 ? Names.MonthName : Names.DayName) << Row.Long[Language];
    (J < 12 ? Names.MonthShortName : Names.DayShortName) << Row.Short[Language];
  }
  return Names;
}

// Gives the calendar the lists; false when it held them already.
bool SetNameLists(TCalendarData &Data, const TNameLists &Names) {
  if (Data.MonthName == Names.MonthName && Data.MonthShortName == Names.MonthShortName &&
      Data.DayName == Names.DayName && Data.DayShortName == Names.DayShortName)
    return false;
  Data.MonthName = Names.MonthName;
  Data.MonthShortName = Names.MonthShortName;
  Data.DayName = Names.DayName;
  Data.DayShortName = Names.DayShortName;
  return true;
}

// The entries hold the rows, in their order, as FillEntries adds them.
bool HoldsRows(const THolidays &Entries, const std::vector<TEventRow> &Rows) {
  if (size_t(Entries.Count()) != Rows.size())
    return false;
  for (size_t I = 0; I < Rows.size(); ++I) {
    const THoliday &Entry = *Entries.GetHoliday(int(I));
    const TEventRow &Row = Rows[I];
    if (Entry.Day != TDay(Row.Day) || Entry.Month != TMonth(Row.Month) || Entry.Year != TYear(Row.Year) ||
        Entry.Yearly != Row.Oty || Entry.Opis != Row.Opis || Entry.Plik != Row.Plik)
      return false;
  }
  return true;
}

// The values of a calendar that the fill sets through its setters, with what a capped height
// scales (cells and fonts) and a relayout sizes; lengths as a file keeps them, so that a cap
// that moves the height by a rounding error changes nothing.
struct TFilledValues {
  bool ModifiedHoliday;
  uint16_t Year, Month;
  uint8_t FirstDayOfWeekByte;
  QStringList Lengths;
  bool operator==(const TFilledValues &) const = default;
};

TFilledValues FilledValuesOf(const TdtpTextNewBaseShape &Calendar) {
  TFilledValues Values{Calendar.ModifiedHoliday(), Calendar.GetYear(), Calendar.GetMonth(),
                       Calendar.GetFirstDayOfWeekByte(), {}};
  for (const float Length : {Calendar.DocLeft(), Calendar.DocTop(), Calendar.DocWidth(), Calendar.DocHeight(),
                             Calendar.GetCellWidth(), Calendar.GetCellHeight()})
    Values.Lengths << XmlFloatToString(Length);
  for (int Set = 0; Set < CalendarFontSetCount; ++Set)
    Values.Lengths << XmlFloatToString(Calendar.GetFontSetHeight(TCalendarFontSet(Set)));
  return Values;
}

// Marks a calendar whose lists or entries changed, so that it repaints and its page is saved.
void MarkChanged(TdtpShape &Shape) {
  Shape.Changed();
  Shape.Invalidate();
}

} // namespace

void ApplyCalendarSettings(TCalendarContext &Context, int Year, int Month, uint8_t FirstDay) {
  TdtpDocument &Document = Context.Document;
  TCalendarSettings &Settings = Context.Settings;
  const TProgressDetach Detach(Document);
  const TEventTables Tables = ReadTables(Context.Events, true);
  const TNameLists Names = NameListsOf(Tables, Settings.NamesLanguage);
  {
    const TBracket Undo([&] { Document.BeginUndo(); }, [&] { Document.EndUndo(); });
    const int Pages = Document.PageCount();
    for (int I = 0; I < Pages; ++I) {
      TdtpPage *Page = Document.Pages(I);
      for (int J = 0; J < Page->GetShapeCount(); ++J) {
        TdtpShape *Shape = Page->GetShapes(J);
        if (TCalendarOf Calendar = CalendarOf(Shape)) {
          TdtpTextNewBaseShape &C = *Calendar.Shape;
          // A calendar the fill leaves as it was keeps its caches and its page's thumbnail
          // (a reopened project repaints nothing and decodes no picture for it).
          const TFilledValues Before = FilledValuesOf(C);
          if (!Settings.HolidaysEditedInProject)
            C.SetModifiedHoliday(false);
          CapHeight(C, Page->GetPageHeight());
          if (Year != 0)
            C.SetYear(uint16_t(C.GetYear() + Settings.YearShift));
          if (Month != 13)
            C.SetMonth(uint16_t(Month));
          C.SetFirstDayOfWeekByte(FirstDay);
          bool Changed = !(FilledValuesOf(C) == Before);
          Changed = SetNameLists(*Calendar.Data, Names) || Changed;

          if (!C.ModifiedHoliday()) {
            if (!(HoldsRows(Calendar.Data->Holidays, Tables.Holiday) && HoldsRows(Calendar.Data->Imiona, Tables.Imiona))) {
              FillEntries(*Calendar.Data, Tables);
              Changed = true;
            }
            // Entries the person imported or typed stay with the project when it is reopened.
            if (Settings.TablesEditedInProject()) {
              C.SetModifiedHoliday(true);
              Changed = true;
            }
          }
          if (Changed)
            MarkChanged(C);
        } else if (auto *Photo = dynamic_cast<TdtpCropBitmap *>(Shape)) {
          if (Photo->Image() && Photo->Image()->IsMissing())
            if (TdtpPolygonMemo *Label = Photo->GetPlaceholderLabel()) {
              Label->SetFontSize(8);
              Label->SetFontName(QStringLiteral("Tahoma"));
              Label->SetText(Context.Host.Translate(QStringLiteral("strplaceimage")));
            }
          Photo->SetStorageMode(Context.Host.StorageExternal() ? TdtpStorageMode::smExternal
                                                               : TdtpStorageMode::smEmbedded);
        } else if (auto *Text = dynamic_cast<TdtpTextBaseShape *>(Shape)) {
          if (Text->GetName() == u"Year" && Year != 0) {
            bool Ok = false;
            const int Value = Text->Text().trimmed().toInt(&Ok);
            if (Ok)
              Text->SetText(QString::number(Value + Settings.YearShift));
          } else if (Text->GetName() == u"Month") {
            if (Month >= 1 && Month <= 12) {
              Text->SetText(MonthName(Settings, Tables, Month - 1));
              Text->SetTag(Month - 1);
            } else if (Month == 13 && Text->Tag() >= 0 && Text->Tag() < 12) {
              Text->SetText(MonthName(Settings, Tables, Text->Tag()));
            }
          }
        }
      }
      if (I > 0) {
        Context.Host.ProcessMessages();
        Context.Host.DocumentProgress(TdtpProgressType::ptCreate2, float(I) / float(Pages - 1), Pages - 1, I);
      }
    }
  }
  Context.Host.SelectFirstPageTab();
  if (Document.PageCount() > 0)
    Document.SetCurrentPageIndex(0);
}

void DocumentShapeInsertClosed(TCalendarContext &Context, TdtpShape *Shape) {
  if (!Shape) {
    Context.Host.SetStatusText(QString());
    return;
  }
  if (TCalendarOf Calendar = CalendarOf(Shape)) {
    const TEventTables Tables = ReadTables(Context.Events, true);
    // A calendar drawn by hand shows the project's year and month in the rectangle drawn.
    TdtpTextNewBaseShape &C = *Calendar.Shape;
    const TFloatRect Drawn = C.GetDocRect();
    const TCalendarSettings &Settings = Context.Settings;
    C.SetYear(uint16_t(Settings.Year != 0 ? Settings.Year : Settings.NewRecordYear));
    if (Settings.MonthIndex >= 0 && Settings.MonthIndex < 12)
      C.SetMonth(uint16_t(Settings.MonthIndex + 1));
    if (!(C.GetDocRect() == Drawn) && Drawn.Right > Drawn.Left && Drawn.Bottom > Drawn.Top)
      C.SetBounds(Drawn.Left, Drawn.Top, Drawn.Right - Drawn.Left, Drawn.Bottom - Drawn.Top);
    if (TdtpPage *Page = Context.Document.GetCurrentPage())
      CapHeight(*Calendar.Shape, Page->GetPageHeight());
    FillNames(*Calendar.Data, Tables, Context.Settings.NamesLanguage);
    FillEntries(*Calendar.Data, Tables);
    MarkChanged(*Calendar.Shape);
  }
  Shape->Invalidate();
}

void ApplyNamesLanguage(TCalendarContext &Context) {
  TdtpDocument &Document = Context.Document;
  const TEventTables Tables = ReadTables(Context.Events, false);
  const TNameLists Names = NameListsOf(Tables, Context.Settings.NamesLanguage);
  for (int I = 0; I < Document.PageCount(); ++I) {
    TdtpPage *Page = Document.Pages(I);
    for (int J = 0; J < Page->GetShapeCount(); ++J) {
      TdtpShape *Shape = Page->GetShapes(J);
      if (auto *Text = dynamic_cast<TdtpPolygonText *>(Shape)) {
        if (Text->GetName() == u"Month" && Text->Tag() >= 0 && Text->Tag() < 12)
          Text->SetText(MonthName(Context.Settings, Tables, Text->Tag()));
      } else if (TCalendarOf Calendar = CalendarOf(Shape)) {
        // Names the calendar holds already change nothing: showing the settings or the
        // holiday dialog leaves a saved project unmodified.
        if (SetNameLists(*Calendar.Data, Names))
          MarkChanged(*Calendar.Shape);
      }
    }
  }
}
