// The speed goals, each measured against its anchor in the same run (medians of jobs run in
// turns; see goals.h). Outside tools are found on PATH or given by the variables ORV_VIPS and
// ORV_DJPEG; a goal whose tool is missing is reported as not met.
//   bench_goals [--quick] [SECTION...]   --quick runs fewer turns; sections: blur vips decode

#include "bench/benchphoto.h"
#include "bench/goals.h"
#include "engine/pixels/bitmapops.h"
#include "platform/gfx/blurs.h"
#include "platform/imaging/jpegcodec.h"
#include "platform/imaging/picturereader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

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
  std::printf("\nGaussianBlurFast on %d x %d in memory against StackBlur of the same standard deviation\n",
              PhotoWidth, PhotoHeight);
  for (const int radius : {10, 33, 166}) {
    const int b = BoxRadius(float(radius)), stack = StackRadiusOfBoxes(b);
    TBitmap32 fast = Photo, slow = Photo;
    const std::vector<double> t = MedianTimesMs(
        {{"GaussianBlurFast radius " + std::to_string(radius) + " (boxes " + std::to_string(b) + ")",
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
    const std::string text = "orvapply gaussblur " + std::to_string(radius) + " / vips gaussblur " + std::to_string(sigma);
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
  const std::vector<double> t = MedianTimesMs(
      {{"LoadPicture photo.jpg",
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

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  std::vector<std::string> sections;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--quick") == 0)
      GRuns = 3;
    else if (std::strncmp(argv[i], "--", 2) != 0)
      sections.push_back(argv[i]);
  auto wanted = [&](const char *Name) {
    return sections.empty() || std::find(sections.begin(), sections.end(), Name) != sections.end();
  };
  TFiles files;
  const TBitmap32 photo = MakeBenchPhoto(PhotoWidth, PhotoHeight);
  {
    QFile f(files.Jpeg);
    if (!f.open(QIODevice::WriteOnly)) return 2;
    WriteJpeg(&f, photo, {90, TJpegSubsampling::jss420});
  }
  std::printf("Speed goals: medians of %d turns of jobs run side by side\n", GRuns);
  if (wanted("blur")) BlurGoals(photo);
  if (wanted("vips")) VipsGoals(files);
  if (wanted("decode")) DecodeGoals(files);
  return GoalSummary();
}
