// The export's goals: an A4 page rendered at 300 dpi and written as JPEG (quality 100, 4:4:4)
// against cjpeg on a PPM of the same pixels, and the CMYK conversion with its JPEG against
// jpgicc on their quality-100 JPEG with the same profiles, also with one worker. Called by
// bench_goals (section "export").

#include "bench/bench_export.h"

#include "bench/benchpage.h"
#include "bench/benchphoto.h"
#include "bench/goals.h"
#include "output/cmykconvert.h"
#include "output/iccprofiles.h"
#include "platform/core/rowpool.h"
#include "platform/imaging/jpegcodec.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>

// Prepares one picture in memory and saves it as PPM and JPEG in a temporary directory, as input
// for the outside programs. Two comparisons follow, both judged by the ratio of median times, ours
// over theirs, so lower is better. A missing cjpeg skips just the first comparison, while a
// missing jpgicc or CMYK profile ends the function. The closing one-worker figure is printed
// without a goal.
void ExportGoals(int Runs) {
  std::printf("\nAn A4 page at 300 dpi written as JPEG q 100 4:4:4 and converted to CMYK\n");
  // Pixels per millimetre, about 11.81: an A4 width of 210 mm gives 2480 pixels after truncation.
  const float dpm = 300 / 25.4f;
  auto page = MakeBenchPage();
  TBitmap32 pixels(int(BenchPageW * dpm), int(BenchPageH * dpm));
  RenderBenchPage(*page, pixels, dpm);
  // Photos over the shapes' upper half, so that the encoders see picture detail.
  const TBitmap32 photo = MakeBenchPhoto(pixels.Width(), pixels.Height() / 2);
  for (int y = 0; y < photo.Height(); ++y)
    std::copy(photo.ScanLine(y), photo.ScanLine(y) + photo.Width(), pixels.ScanLine(y));
  QTemporaryDir dir;
  const QString ppm = dir.filePath(QStringLiteral("page.ppm")), jpg = dir.filePath(QStringLiteral("page.jpg"));
  pixels.AsQImage().convertToFormat(QImage::Format_RGB888).save(ppm, "PPM");
  TJpegWriteSettings settings;
  settings.Quality = 100, settings.Subsampling = TJpegSubsampling::jss444, settings.Density = 300;
  {
    // The block closes the file, so its buffered bytes are on disk before jpgicc reads it.
    QFile f(jpg);
    f.open(QIODevice::WriteOnly);
    WriteJpeg(&f, pixels, settings);
  }
  const QString cjpeg = FindProgram("ORV_CJPEG", QStringLiteral("cjpeg"));
  if (cjpeg.isEmpty())
    GoalSkipped("JPEG q 100 4:4:4 / cjpeg", "cjpeg not found; install libjpeg-turbo-progs or set ORV_CJPEG");
  else {
    // Results come back in list order: t[0] is ours, t[1] cjpeg, t[2] render with encode. The
    // cjpeg time includes starting the process and reading the PPM, while ours encodes from memory
    // to memory.
    const std::vector<double> t = MedianTimesMs(
        {{"WriteJpeg q 100 4:4:4",
          [&] {
            QBuffer b;
            b.open(QIODevice::WriteOnly);
            WriteJpeg(&b, pixels, settings);
          }},
         {"cjpeg -quality 100 -sample 1x1",
          [&] {
            RunProgram(cjpeg, {QStringLiteral("-quality"), QStringLiteral("100"), QStringLiteral("-sample"),
                               QStringLiteral("1x1"), QStringLiteral("-outfile"), QStringLiteral("/dev/null"), ppm});
          }},
         {"render 300 dpi + WriteJpeg",
          [&] {
            // Without this, later runs could reuse what an earlier render cached, and the time
            // would not cover a full render.
            page->FreeCaches();
            TBitmap32 target(pixels.Width(), pixels.Height());
            RenderBenchPage(*page, target, dpm);
            QBuffer b;
            b.open(QIODevice::WriteOnly);
            WriteJpeg(&b, target, settings);
          }}},
        Runs);
    std::printf("  render + encode: %.1f ms\n", t[2]);
    Goal("JPEG q 100 4:4:4 / cjpeg", t[0] / t[1], 1.2);
  }

  const QString jpgicc = FindProgram("ORV_JPGICC", QStringLiteral("jpgicc"));
  const QString cmyk = QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc");
  const QString srgb = dir.filePath(QStringLiteral("srgb.icc"));
  TIccProfileCatalog::WriteBuiltinSrgb(srgb, TIccProfileCatalog::SrgbDescription());
  if (jpgicc.isEmpty() || !QFileInfo::exists(cmyk)) {
    GoalSkipped("CMYK convert + JPEG / jpgicc", "jpgicc or the CMYK profile missing; install liblcms2-utils, libgs-common");
    return;
  }
  const TCmykConversion c{srgb, cmyk, 0, false, true};
  auto convert = [&] {
    // The picture passed to the writer holds a pointer to this array, so the array must live until
    // the write returns.
    const QByteArray out = ConvertToCmyk(pixels, c);
    WriteCmykJpeg(dir.filePath(QStringLiteral("ours.jpg")), TCmykPicture{&out, pixels.Width(), pixels.Height(), 300, {}},
                  100);
  };
  // The pool is shared by the whole process, so its count is kept here and put back after the
  // one-worker run.
  const int workers = TRowPool::Instance().WorkerCount();
  const std::vector<double> t = MedianTimesMs(
      {{"ConvertToCmyk + WriteCmykJpeg", convert},
       {"jpgicc -c 0 -t 0 -q 100",
        [&] {
          RunProgram(jpgicc, {QStringLiteral("-c"), QStringLiteral("0"), QStringLiteral("-t"), QStringLiteral("0"),
                              QStringLiteral("-q"), QStringLiteral("100"), QStringLiteral("-i"), srgb,
                              QStringLiteral("-o"), cmyk, jpg, dir.filePath(QStringLiteral("ref.jpg"))});
        }}},
      Runs);
  Goal("CMYK convert + JPEG / jpgicc", t[0] / t[1], 1.0);
  TRowPool::Instance().SetWorkerCount(1);
  // Half the runs, but at least one: 9 gives 4, and 1 / 2 = 0 is raised to 1.
  const std::vector<double> one = MedianTimesMs({{"ConvertToCmyk + WriteCmykJpeg, one worker", convert}}, std::max(1, Runs / 2));
  TRowPool::Instance().SetWorkerCount(workers);
  // Both ratios divide by the jpgicc time measured above, which is not taken again for the
  // one-worker case.
  std::printf("  one worker / jpgicc: %.2fx (%d workers: %.2fx)\n", one[0] / t[1], workers, t[0] / t[1]);
}
