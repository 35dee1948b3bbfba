// The speed goals, each measured against its anchor in the same run (medians of jobs run in
// turns; see goals.h). Outside tools are found on PATH or given by the variables ORV_VIPS and
// ORV_DJPEG (ORV_CJPEG and ORV_JPGICC for the export); a goal whose tool is missing is reported as not met.
//   bench_goals [--quick | --turns N] [SECTION...]   --quick runs fewer turns;
//   sections: blur vips decode render calendar open scaling crop export

#include "bench/bench_export.h"
#include "bench/benchcalendar.h"
#include "bench/benchpage.h"
#include "bench/benchphoto.h"
#include "bench/goals.h"
#include "engine/document/page.h"
#include "engine/engine.h"
#include "engine/photos/bitmapshape.h"
#include "engine/photos/cropbitmap.h"
#include "engine/pixels/bitmapops.h"
#include "engine/shapes/effectshape.h"
#include "platform/gfx/blurs.h"
#include "platform/imaging/jpegcodec.h"
#include "platform/imaging/picturereader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int PhotoWidth = 6000, PhotoHeight = 4000;
int GRuns = 7;

struct TFiles {
  QTemporaryDir Dir{QDir::tempPath() + QStringLiteral("/orv-goals-XXXXXX")};
  QString Jpeg = Dir.filePath(QStringLiteral("photo24mp.jpg"));
  QString Ppm = Dir.filePath(QStringLiteral("out.ppm"));
};

// The stack blur radius whose triangle has the variance of three boxes of radius b:
// r (r + 2) / 6 = b (b + 1).
int StackRadiusOfBoxes(int B) { return int(std::lround(std::sqrt(6.0 * B * (B + 1) + 1) - 1)); }
int BoxRadius(float Radius) { return int(std::nearbyint(Radius / std::sqrt(-2 * std::log(1.0 / 255)))); }

void BlurGoals(const TBitmap32 &Photo) {
  std::printf("\nGaussianBlurFast on %d x %d in memory against StackBlur of the same standard deviation\n", PhotoWidth,
              PhotoHeight);
  for (const int radius : {10, 33, 166}) {
    const int b = BoxRadius(float(radius)), stack = StackRadiusOfBoxes(b);
    TBitmap32 fast = Photo, slow = Photo;
    const std::vector<double> t =
        MedianTimesMs({{"GaussianBlurFast radius " + std::to_string(radius) + " (boxes " + std::to_string(b) + ")",
                        [&] { GaussianBlurFast(fast, float(radius)); }},
                       {"StackBlur radius " + std::to_string(stack), [&] { StackBlur(slow, stack); }}},
                      GRuns);
    Goal("GaussianBlurFast " + std::to_string(radius) + " / StackBlur " + std::to_string(stack), t[0] / t[1], 2.0);
  }
}

void VipsGoals(const TFiles &Files) {
  std::printf("\nThe whole job JPEG -> blur -> PPM as a process, against vips gaussblur\n");
  const QString vips = FindProgram("ORV_VIPS", QStringLiteral("vips"));
  const QString orvapply = QCoreApplication::applicationDirPath() + QStringLiteral("/orvapply");
  for (const auto &[sigma, radius] : {std::pair{10, 33}, std::pair{50, 166}}) {
    const std::string text =
        "orvapply gaussblur " + std::to_string(radius) + " / vips gaussblur " + std::to_string(sigma);
    if (vips.isEmpty()) {
      GoalSkipped(text, "vips not found; install libvips-tools or set ORV_VIPS");
      continue;
    }
    const std::vector<double> t = MedianTimesMs(
        {{"orvapply photo.jpg out.ppm gaussblur " + std::to_string(radius),
          [&] {
            RunProgram(orvapply, {Files.Jpeg, Files.Ppm, QStringLiteral("gaussblur"), QString::number(radius)});
          }},
         {"vips gaussblur photo.jpg out.ppm " + std::to_string(sigma),
          [&] {
            RunProgram(vips, {QStringLiteral("gaussblur"), Files.Jpeg, Files.Ppm, QString::number(sigma)});
          }}},
        GRuns);
    Goal(text, t[0] / t[1], 1.0);
  }
}

void DecodeGoals(const TFiles &Files) {
  std::printf("\nA full decode of the %d x %d JPEG in process, against a whole djpeg run\n", PhotoWidth, PhotoHeight);
  const QString djpeg = FindProgram("ORV_DJPEG", QStringLiteral("djpeg"));
  const std::string text = "full JPEG decode / djpeg";
  if (djpeg.isEmpty()) {
    GoalSkipped(text, "djpeg not found; install libjpeg-turbo-progs or set ORV_DJPEG");
    return;
  }
  const std::vector<double> t =
      MedianTimesMs({{"LoadPicture photo.jpg",
                      [&] {
                        QFile f(Files.Jpeg);
                        f.open(QIODevice::ReadOnly);
                        TBitmap32 b;
                        LoadPicture(&f, b);
                        if (b.Width() != PhotoWidth) throw std::runtime_error("unexpected size");
                      }},
                     {"djpeg -outfile /dev/null photo.jpg",
                      [&] {
                        RunProgram(djpeg, {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), Files.Jpeg});
                      }}},
                    GRuns);
  Goal(text, t[0] / t[1], 1.2);
}

// The page of 50 rectangles at 300 dpi: cold (every cache made again) and warm, against
// QPainter drawing the same shapes, each also counted in full-page memory passes (one pass
// being a clear of the page bitmap).
void RenderGoals() {
  std::printf("\nAn A4 page of 50 rectangles at 300 dpi against QPainter drawing the same shapes\n");
  const float dpm = 300 / 25.4f;
  auto page = MakeBenchPage();
  TBitmap32 target(int(BenchPageW * dpm), int(BenchPageH * dpm));
  QImage image(target.Width(), target.Height(), QImage::Format_ARGB32_Premultiplied);
  const std::vector<double> t = MedianTimesMs({{"render cold (caches made again)",
                                                [&] {
                                                  page->FreeCaches();
                                                  RenderBenchPage(*page, target, dpm);
                                                }},
                                               {"render warm", [&] { RenderBenchPage(*page, target, dpm); }},
                                               {"QPainter into a QImage", [&] { PaintBenchPage(image, dpm); }},
                                               {"one full-page pass (a clear)", [&] { target.Clear(clWhite32); }}},
                                              GRuns * 2);
  std::printf("  full-page passes: cold %.1f, warm %.1f, QPainter %.1f\n", t[0] / t[3], t[1] / t[3], t[2] / t[3]);
  Goal("50 rectangles cold / QPainter", t[0] / t[2], 2.0);
  Goal("50 rectangles warm / QPainter", t[1] / t[2], 1.5);
}

// An A4 calendar page at 300 dpi through the page output, cold (every cache made again) and
// warm, against QPainter drawing the same content into a QImage.
void CalendarGoals() {
  std::printf("\nAn A4 calendar page (3 photos, 6 shapes, 39 texts) at 300 dpi through the page output against "
              "QPainter drawing the same content\n");
  const float dpm = 300 / 25.4f;
  TBenchCalendar calendar;
  QImage output = TBenchCalendar::PageImage(dpm), painted = TBenchCalendar::PageImage(dpm);
  TBitmap32 pass(output.width(), output.height());
  const std::vector<double> t = MedianTimesMs({{"page output cold (caches made again)",
                                                [&] {
                                                  calendar.Page().FreeCaches();
                                                  calendar.Output(output, dpm);
                                                }},
                                               {"page output warm", [&] { calendar.Output(output, dpm); }},
                                               {"QPainter into a QImage", [&] { calendar.Paint(painted, dpm); }},
                                               {"one full-page pass (a clear)", [&] { pass.Clear(clWhite32); }}},
                                              GRuns * 2);
  std::printf("  full-page passes: cold %.1f, warm %.1f, QPainter %.1f\n", t[0] / t[3], t[1] / t[3], t[2] / t[3]);
  Goal("calendar page cold / QPainter", t[0] / t[2], 3.0);
  Goal("calendar page warm / QPainter", t[1] / t[2], 1.5);
}

// Opening the 12-page project and showing page 1 at screen size, its photo decoded for the
// screen, against the same with the photo decoded at print size first, as every open did
// before photos were decoded for the view.
void OpenGoals(const TFiles &Files) {
  std::printf("\nOpening a 12-page project of %d x %d photos and showing page 1 on a 1024 x 1448 screen\n",
              PhotoWidth, PhotoHeight);
  QFile f(Files.Jpeg);
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("no photo");
  const QString project = Files.Dir.filePath(QStringLiteral("project.ovz"));
  SaveBenchProject(project, f.readAll());
  auto open = [&](bool PrintDecode) {
    TdtpDocument doc;
    doc.LoadFromFile(project);
    TdtpPage &page = *doc.Pages(0);
    if (PrintDecode)
      for (int i = 0; i < page.GetShapeCount(); ++i)
        if (auto *photo = dynamic_cast<TdtpBitmapShape *>(page.GetShapes(i))) TdtpBitmapAccess full(*photo->Image());
    if (!page.RenderToBitmap(1024, 1448, TDeviceType::dtScreen, 0)) throw std::runtime_error("no render");
  };
  const std::vector<double> t = MedianTimesMs(
      {{"open and show page 1 (photo decoded for the screen)", [&] { open(false); }},
       {"open, decode the photo at print size, show page 1", [&] { open(true); }}},
      GRuns);
  Goal("open and show page 1 / with the print-size decode", t[0] / t[1], 0.5);
}

// The same page rendered cold at 150, 300 and 600 dpi: the time per megapixel at the higher
// resolutions against that at 150 dpi.
void ScalingGoals() {
  std::printf("\nThe page of 50 rectangles rendered cold at 150, 300 and 600 dpi\n");
  auto page = MakeBenchPage();
  std::vector<TBenchJob> jobs;
  std::vector<std::unique_ptr<TBitmap32>> targets;
  std::vector<double> mpixels;
  for (const int dpi : {150, 300, 600}) {
    const float dpm = float(dpi) / 25.4f;
    targets.push_back(std::make_unique<TBitmap32>(int(BenchPageW * dpm), int(BenchPageH * dpm)));
    TBitmap32 *target = targets.back().get();
    mpixels.push_back(double(target->CellCount()) / 1e6);
    jobs.push_back({"render cold at " + std::to_string(dpi) + " dpi", [&page, target, dpm] {
                      page->FreeCaches();
                      RenderBenchPage(*page, *target, dpm);
                    }});
  }
  const std::vector<double> t = MedianTimesMs(jobs, GRuns);
  for (size_t i = 0; i < t.size(); ++i)
    std::printf("  %d dpi: %.1f MP, %.2f ms per megapixel\n", 150 << i, mpixels[i], t[i] / mpixels[i]);
  const double base = t[0] / mpixels[0];
  Goal("time per megapixel at 300 dpi / at 150 dpi", t[1] / mpixels[1] / base, 1.25);
  Goal("time per megapixel at 600 dpi / at 150 dpi", t[2] / mpixels[2] / base, 1.25);
}

// A page holding one 24-megapixel photo in a crop bitmap (its centred crop over a box of 190
// mm, 3:2), painted cold at screen zoom (96 dpi) and at 300 dpi, against QPainter drawing the
// same crop of the same picture scaled smoothly into the same rectangle.
void CropGoals(const TBitmap32 &Photo) {
  std::printf("\nA page with a %d x %d photo in a crop bitmap against QPainter's smooth scaled draw\n", Photo.Width(),
              Photo.Height());
  TdtpShape page;
  page.SetBounds(0, 0, BenchPageW, BenchPageH);
  auto owned = std::make_unique<TdtpCropBitmap>();
  TdtpCropBitmap *crop = owned.get();
  page.AddShape(std::move(owned));
  const float boxW = 190, boxH = boxW * Photo.Height() / Photo.Width();
  crop->SetBounds(10, 20, boxW, boxH);
  // The resource decodes to the photo itself: decoding is not what is timed.
  crop->Image()->OnDecode = [&Photo](TdtpResource *, std::unique_ptr<TBitmap32> &B) {
    B = std::make_unique<TBitmap32>(Photo.Width(), Photo.Height());
    std::copy(Photo.Bits(), Photo.Bits() + Photo.CellCount(), B->Bits());
  };
  QByteArray data("photo");
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  crop->Image()->LoadFromStream(&buffer, QStringLiteral(".hck"), 0);
  crop->SetCropRect(crop->GetCenteredCropRect());
  const TRect c = crop->CropRect();
  const QImage picture = Photo.AsQImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);

  std::vector<TBenchJob> jobs;
  std::vector<std::unique_ptr<TBitmap32>> targets;
  std::vector<std::unique_ptr<QImage>> images;
  for (const int dpi : {96, 300}) {
    const float dpm = float(dpi) / 25.4f;
    targets.push_back(std::make_unique<TBitmap32>(int(BenchPageW * dpm), int(BenchPageH * dpm)));
    images.push_back(std::make_unique<QImage>(targets.back()->Width(), targets.back()->Height(),
                                              QImage::Format_ARGB32_Premultiplied));
    TBitmap32 *target = targets.back().get();
    QImage *image = images.back().get();
    const TDeviceType type = dpi == 96 ? TDeviceType::dtScreen : TDeviceType::dtPrinter;
    jobs.push_back({"crop bitmap page at " + std::to_string(dpi) + " dpi", [&page, target, dpm, type] {
                      page.FreeCaches();
                      target->Clear(clWhite32);
                      TDeviceContext dc = BenchPrintContext(dpm);
                      dc.DeviceType = type;
                      page.Render(*target, TFloatRect{0, 0, BenchPageW, BenchPageH}, dc);
                    }});
    jobs.push_back({"QPainter smooth draw at " + std::to_string(dpi) + " dpi", [image, &picture, c, dpm, boxW, boxH] {
                      image->fill(Qt::white);
                      QPainter p(image);
                      p.setRenderHint(QPainter::SmoothPixmapTransform);
                      p.drawImage(QRectF(10 * dpm, 20 * dpm, boxW * dpm, boxH * dpm), picture,
                                  QRectF(c.Left, c.Top, c.Right - c.Left, c.Bottom - c.Top));
                    }});
  }
  {
    // The picture is decoded once, before the turns.
    TResourceGuard guard(*crop->Image());
  }
  const std::vector<double> t = MedianTimesMs(jobs, GRuns);
  Goal("crop bitmap page at screen zoom / QPainter", t[0] / t[1], 1.5);
  Goal("crop bitmap page at 300 dpi / QPainter", t[2] / t[3], 1.5);
}

} // namespace

int main(int argc, char **argv) {
  // The painter anchors draw text, which needs a GUI application; no screen is needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  StartEngine();
  std::vector<std::string> sections;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--quick") == 0)
      GRuns = 3;
    else if (std::strcmp(argv[i], "--turns") == 0 && i + 1 < argc)
      GRuns = std::max(1, std::atoi(argv[++i]));
    else if (std::strncmp(argv[i], "--", 2) != 0)
      sections.push_back(argv[i]);
  auto wanted = [&](const char *Name) {
    return sections.empty() || std::find(sections.begin(), sections.end(), Name) != sections.end();
  };
  TFiles files;
  // The 24 MP photo, made only for the sections that use it.
  TBitmap32 photo;
  if (wanted("blur") || wanted("vips") || wanted("decode") || wanted("open") || wanted("crop")) {
    photo = MakeBenchPhoto(PhotoWidth, PhotoHeight);
    QFile f(files.Jpeg);
    if (!f.open(QIODevice::WriteOnly)) return 2;
    WriteJpeg(&f, photo, {90, TJpegSubsampling::jss420});
  }
  std::printf("Speed goals: medians of %d turns of jobs run side by side\n", GRuns);
  if (wanted("blur")) BlurGoals(photo);
  if (wanted("vips")) VipsGoals(files);
  if (wanted("decode")) DecodeGoals(files);
  if (wanted("render")) RenderGoals();
  if (wanted("calendar")) CalendarGoals();
  if (wanted("open")) OpenGoals(files);
  if (wanted("scaling")) ScalingGoals();
  if (wanted("crop")) CropGoals(photo);
  if (wanted("export")) ExportGoals(GRuns);
  const int result = GoalSummary();
  StopEngine();
  return result;
}
