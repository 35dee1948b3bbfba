/*
 * Builds one fixed list of shape specs and feeds it to two renderers. MakeBenchPage turns the
 * specs into engine shapes on a page, which RenderBenchPage draws through a printer context, while
 * PaintBenchPage draws the same specs directly with QPainter. Because both take them from Specs, a
 * change there alters both sides of the comparison together.
 */
#include "bench/benchpage.h"

#include "engine/shapes/effectshape.h"

#include <QPainter>

#include <algorithm>
#include <random>
#include <vector>

namespace {

class TBenchRectShape : public TdtpEffectShape {
  ORV_SHAPE_CLASS(TBenchRectShape)
public:
  TColor32 Color;
  // Two opposite corners are transformed and sorted by min and max, so the filled box stays valid
  // when the transform swaps them. It is clipped to the bitmap: a left edge of -3.6 rounds to -4
  // and becomes 0.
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
    // Every third shape is turned: i = 3 gives 15 * 3 + 10 = 55 degrees, i = 21 gives 10.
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

} // namespace

std::unique_ptr<TdtpShape> MakeBenchPage() {
  auto page = std::make_unique<TdtpShape>();
  page->SetBounds(0, 0, BenchPageW, BenchPageH);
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

TDeviceContext BenchPrintContext(float Dpm) {
  TDeviceContext dc;
  dc.DeviceType = TDeviceType::dtPrinter;
  dc.Dpm = dc.TargetDpm = Dpm;
  dc.ExactDpm = true;
  return dc;
}

void RenderBenchPage(TdtpShape &Page, TBitmap32 &Target, float Dpm) {
  Target.Clear(clWhite32);
  TDeviceContext dc = BenchPrintContext(Dpm);
  Page.Render(Target, TFloatRect{0, 0, BenchPageW, BenchPageH}, dc);
}

void PaintBenchPage(QImage &Image, float Dpm) {
  // Kept between calls, so that only the first call pays for generating the specs.
  static const std::vector<TShapeSpec> specs = Specs();
  Image.fill(Qt::white);
  QPainter p(&Image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(Dpm, Dpm);
  for (const TShapeSpec &s : specs) {
    p.save();
    // Moving the origin first makes the turn pivot on the shape's top-left corner.
    p.translate(s.L, s.T);
    p.rotate(-s.Angle); // our angles turn counter-clockwise on the page
    p.setOpacity(s.Alpha / 255.0);
    p.fillRect(QRectF(0, 0, s.W, s.H), QColor(s.Color.R(), s.Color.G(), s.Color.B()));
    p.restore();
  }
  p.end();
}
