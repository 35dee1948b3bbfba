// Rendering an A4 page of 50 shapes (some turned, some half-transparent) at 300 dpi: cold
// (every cache made again), warm (caches valid), and Qt's raster engine drawing the same
// shapes with QPainter. The shapes fill their box with one colour.

#include "engine/shapes/effectshape.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

namespace {

constexpr float kDpm = 300 / 25.4f;
constexpr float kPageW = 210, kPageH = 297;

class TBenchRectShape : public TdtpEffectShape {
  ORV_SHAPE_CLASS(TBenchRectShape)
public:
  TColor32 Color;
  void Paint(TBitmap32 &Bitmap, TDeviceContext &) override {
    const TFloatPoint a = TransformPoint(TFloatPoint{0, 0});
    const TFloatPoint b = TransformPoint(TFloatPoint{DocWidth(), DocHeight()});
    const TRect r{std::max(0, int(std::lround(std::min(a.X, b.X)))), std::max(0, int(std::lround(std::min(a.Y, b.Y)))),
                  std::min(Bitmap.Width(), int(std::lround(std::max(a.X, b.X)))),
                  std::min(Bitmap.Height(), int(std::lround(std::max(a.Y, b.Y))))};
    if (!r.IsEmpty()) Bitmap.FillRect(r, Color);
  }
};
ORV_DEFINE_SHAPE_CLASS(TBenchRectShape, TdtpEffectShape)

struct TShapeSpec {
  float L, T, W, H, Angle;
  int Alpha;
  TColor32 Color;
};

std::vector<TShapeSpec> Specs() {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> x(0, 170), y(0, 250), w(20, 60), h(15, 50);
  std::vector<TShapeSpec> r;
  for (int i = 0; i < 50; ++i) {
    TShapeSpec s{x(rng),
                 y(rng),
                 w(rng),
                 h(rng),
                 i % 3 == 0 ? float(15 * (i % 7) + 10) : 0.0f,
                 i % 4 == 1 ? 128 : 255,
                 TColor32::FromChannels(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()))};
    r.push_back(s);
  }
  return r;
}

std::unique_ptr<TdtpShape> MakePage() {
  auto page = std::make_unique<TdtpShape>();
  page->SetBounds(0, 0, kPageW, kPageH);
  for (const TShapeSpec &s : Specs()) {
    auto shape = std::make_unique<TBenchRectShape>();
    shape->SetBounds(s.L, s.T, s.W, s.H);
    shape->SetDocAngle(s.Angle);
    shape->SetMasterAlpha(s.Alpha);
    shape->Color = s.Color;
    page->AddShape(std::move(shape));
  }
  return page;
}

TDeviceContext PrintContext() {
  TDeviceContext dc;
  dc.DeviceType = TDeviceType::dtPrinter;
  dc.Dpm = dc.TargetDpm = kDpm;
  dc.ExactDpm = true;
  return dc;
}

void RenderPage(TdtpShape &Page, TBitmap32 &Target) {
  Target.Clear(clWhite32);
  TDeviceContext dc = PrintContext();
  Page.Render(Target, TFloatRect{0, 0, kPageW, kPageH}, dc);
}

void BM_RenderPageCold(benchmark::State &State) {
  auto page = MakePage();
  TBitmap32 target(int(kPageW * kDpm), int(kPageH * kDpm));
  for (auto _ : State) {
    page->FreeCaches();
    RenderPage(*page, target);
    benchmark::DoNotOptimize(target.Bits());
  }
  State.counters["MPixels"] = double(target.CellCount()) / 1e6;
}
BENCHMARK(BM_RenderPageCold)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderPageWarm(benchmark::State &State) {
  auto page = MakePage();
  TBitmap32 target(int(kPageW * kDpm), int(kPageH * kDpm));
  RenderPage(*page, target);
  for (auto _ : State) {
    RenderPage(*page, target);
    benchmark::DoNotOptimize(target.Bits());
  }
  // Bytes of one full-page pass (the clear), to read the time as a number of passes.
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(target.CellCount()) * 4);
}
BENCHMARK(BM_RenderPageWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

// A full-page clear alone: one memory pass, the yardstick of the warm render.
void BM_PagePass(benchmark::State &State) {
  TBitmap32 target(int(kPageW * kDpm), int(kPageH * kDpm));
  for (auto _ : State) {
    target.Clear(clWhite32);
    benchmark::DoNotOptimize(target.Bits());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(target.CellCount()) * 4);
}
BENCHMARK(BM_PagePass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QPainterPage(benchmark::State &State) {
  const auto specs = Specs();
  QImage image(int(kPageW * kDpm), int(kPageH * kDpm), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : State) {
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kDpm, kDpm);
    for (const TShapeSpec &s : specs) {
      p.save();
      p.translate(s.L, s.T);
      p.rotate(-s.Angle); // our angles turn counter-clockwise on the page
      p.setOpacity(s.Alpha / 255.0);
      p.fillRect(QRectF(0, 0, s.W, s.H), QColor(s.Color.R(), s.Color.G(), s.Color.B()));
      p.restore();
    }
    p.end();
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_QPainterPage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
