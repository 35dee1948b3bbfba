// The text load of a calendar page: twelve month names and 31 day numbers in three fonts,
// turned into outlines and filled at 300 dpi, with a new and a warm font manager. A new manager
// converts every glyph into its outline again, though after the first turn the font files and
// the glyphs loaded from them are the process' already.

#include "engine/text/dtpfont.h"
#include "engine/text/fontrenderer.h"
#include "platform/gfx/polygon.h"

#include <benchmark/benchmark.h>

namespace {
const char *const Months[] = {"January", "February", "March",     "April",   "May",      "June",
                              "July",    "August",   "September", "October", "November", "December"};
const char *const Fonts[] = {"Liberation Sans", "Liberation Serif", "DejaVu Sans"};
constexpr double Dpm = 300 / 25.4;

void RenderPage(TdtpFontManager &Manager, TBitmap32 &Page) {
  for (const char *family : Fonts) {
    TdtpFont *font = Manager.AcquireFont(QString::fromLatin1(family), 0, nullptr);
    TdtpFontRenderer renderer(font);
    renderer.Size = 8; // mm
    TPolygon32Ex poly;
    double y = 20;
    for (const char *m : Months) {
      renderer.RenderText(QString::fromLatin1(m), poly, 10, y, Dpm);
      y += 10;
    }
    for (int d = 1; d <= 31; ++d)
      renderer.RenderText(QString::number(d), poly, 10 + (d % 7) * 25, 150 + (d / 7) * 12, Dpm);
    FillPolyPolygon(Page, poly.Points, clBlack32, TPolyFillMode::pfNonZero);
    Manager.ReleaseFont(QString::fromLatin1(family), 0);
  }
}

void BM_CalendarTextsCold(benchmark::State &State) {
  TBitmap32 page(2480, 3508); // A4 at 300 dpi
  for (auto _ : State) {
    TdtpFontManager manager;
    RenderPage(manager, page);
  }
}
BENCHMARK(BM_CalendarTextsCold)->Unit(benchmark::kMillisecond);

void BM_CalendarTextsWarm(benchmark::State &State) {
  TBitmap32 page(2480, 3508);
  TdtpFontManager manager;
  manager.OnKeepStoredFonts = [] { return true; };
  // Keep the fonts alive between iterations: one shape holds each.
  for (const char *family : Fonts) manager.AcquireFont(QString::fromLatin1(family), 0, nullptr);
  RenderPage(manager, page);
  for (auto _ : State) RenderPage(manager, page);
}
BENCHMARK(BM_CalendarTextsWarm)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
