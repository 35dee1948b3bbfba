// Filling the calendars of a 13-page A4 project (a cover and twelve month grids with title,
// week numbers, holidays, name days and "Month" and "Year" texts) for the next year with
// English names, from a real events database holding Polska and Imieniny, against rendering
// those 13 pages once at 100 % zoom with every cache made again.

#include "bench/benchhost.h"
#include "bench/benchpage.h"
#include "bench/goals.h"
#include "calendar/calendar.h"
#include "calendar/calendarfill.h"
#include "calendar/calendarsettings.h"
#include "calendar/calendarshape.h"
#include "calendar/eventsdatabase.h"
#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/shapes/effectshape.h"
#include "engine/text/polygontext.h"
#include "platform/core/folders.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

struct TProject {
  QTemporaryDir Home;
  TEventsDatabase Events{Home.filePath(QStringLiteral("data/")), ProgramFolder() + QStringLiteral("events/"),
                         QLocale(QLocale::Polish, QLocale::Poland)};
  TdtpDocument Doc;
  TCalendarSettings Settings;
  TQuietHost Host;

  TProject() {
    RegisterPageClasses();
    RegisterEffectShapeClasses();
    RegisterTextShapeClasses();
    RegisterCalendarClasses();
    for (int P = 0; P < 13; ++P) {
      Doc.AddPage();
      Doc.SetPageWidth(210);
      Doc.SetPageHeight(297);
      auto Year = std::make_unique<TdtpPolygonText>();
      Year->SetName(QStringLiteral("Year"));
      Year->SetText(QStringLiteral("2016"));
      Year->SetFontHeight(12);
      Year->SetBounds(20, 10, 60, 15);
      Doc.AddShape(std::move(Year));
      if (P == 0)
        continue;
      auto Month = std::make_unique<TdtpPolygonText>();
      Month->SetName(QStringLiteral("Month"));
      Month->SetTag(P - 1);
      Month->SetText(QStringLiteral("Month"));
      Month->SetFontHeight(12);
      Month->SetBounds(100, 10, 80, 15);
      Doc.AddShape(std::move(Month));
      auto Grid = std::make_unique<TdtpCalendarShape>();
      Grid->SetShowOptions(coHolidays | coSundays | coTitle | coYear | coWeekNumbers | coDaysImie);
      Grid->SetYear(2016);
      Grid->SetMonth(uint16_t(P));
      Grid->SetCellWidth(25);
      Grid->SetCellHeight(22);
      Grid->SetBounds(10, 150, 190, 140);
      TdtpShape *Shape = Grid.get();
      Doc.AddShape(std::move(Grid));
      TCalendarContext Context{Doc, Events, Settings, Host};
      DocumentShapeInsertClosed(Context, Shape);
    }
    Doc.ClearUndo();
  }
};

TProject &Project() {
  static TProject P;
  return P;
}

// One fill of every calendar for the next year; the undo it records is dropped apart.
void ApplyNextYear(TProject &P) {
  TCalendarContext Context{P.Doc, P.Events, P.Settings, P.Host};
  P.Settings.NamesLanguage = nlEnglish;
  P.Settings.YearShift = 1;
  ApplyCalendarSettings(Context, 2017, 13, 2);
}

void BM_ApplyNextYear(benchmark::State &State) {
  TProject &P = Project();
  for (auto _ : State) {
    ApplyNextYear(P);
    State.PauseTiming();
    P.Doc.ClearUndo();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_ApplyNextYear)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 13 pages rendered once at 100 % zoom, every cache made again.
void RenderThirteenPages(TProject &P, TBitmap32 &Target) {
  const float Dpm = 96 / 25.4f;
  for (int I = 0; I < P.Doc.PageCount(); ++I) {
    TdtpPage *Page = P.Doc.Pages(I);
    Page->FreeCaches();
    Target.Clear(clWhite32);
    TDeviceContext Device = BenchPrintContext(Dpm);
    Page->Render(Target, TFloatRect{0, 0, 210, 297}, Device);
  }
  benchmark::DoNotOptimize(Target.Bits());
}

TBitmap32 PageTarget() {
  const float Dpm = 96 / 25.4f;
  return TBitmap32(int(210 * Dpm), int(297 * Dpm));
}

void BM_RenderThirteenPages(benchmark::State &State) {
  TProject &P = Project();
  TBitmap32 Target = PageTarget();
  for (auto _ : State)
    RenderThirteenPages(P, Target);
}
BENCHMARK(BM_RenderThirteenPages)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The benchmarks, then the goal: a fill at most 0.2 x the render, in turns of one run.
int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  TProject &P = Project();
  TBitmap32 Target = PageTarget();
  const std::vector<double> T = MedianTimesMs({{"fill the calendars for the next year",
                                                [&] {
                                                  ApplyNextYear(P);
                                                  P.Doc.ClearUndo();
                                                }},
                                               {"render the 13 pages", [&] { RenderThirteenPages(P, Target); }}},
                                              9);
  Goal("calendar fill / rendering 13 pages", T[0] / T[1], 0.2);
  Goal("calendar fill", T[0], 1000, " ms");
  return GoalSummary();
}
