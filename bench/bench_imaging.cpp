// Loading a 24-megapixel JPEG at the size a 150 x 100 mm photo needs at 300 dpi (1772 x 1181):
// the reduced load of the engine against a full decode followed by a resize.
// ORV_BENCH_KEEP_FILES=1 keeps the generated JPEG (its path is in the context output), so
// that other tools can be timed on the same file.

#include "bench/benchphoto.h"
#include "engine/pictures/allformat.h"
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/jpegcodec.h"
#include "platform/imaging/picturereader.h"
#include "platform/imaging/resample.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {
constexpr int PhotoWidth = 6000, PhotoHeight = 4000;
constexpr float PrintWidthMm = 150, PrintHeightMm = 100, PrintDpi = 300;

struct TPhotoFile {
  std::unique_ptr<QTemporaryDir> Dir;
  QString Path;
  TPhotoFile() {
    Dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/orv-bench-XXXXXX"));
    Dir->setAutoRemove(qEnvironmentVariableIntValue("ORV_BENCH_KEEP_FILES") != 1);
    Path = Dir->filePath(QStringLiteral("photo24mp.jpg"));
    QFile F(Path);
    if (!F.open(QIODevice::WriteOnly)) return;
    WriteJpeg(&F, MakeBenchPhoto(PhotoWidth, PhotoHeight), {90, TJpegSubsampling::jss420});
  }
};

const QString &PhotoPath() {
  static TPhotoFile File;
  return File.Path;
}

void BM_ReducedLoad(benchmark::State &State) {
  const QString &Path = PhotoPath();
  for (auto _ : State) {
    QFile F(Path);
    F.open(QIODevice::ReadOnly);
    TBitmap32 B;
    LoadBitmap32FromStream(&B, &F, PrintDpi, PrintHeightMm, PrintWidthMm);
    if (B.Width() != 1772 || B.Height() != 1181) State.SkipWithError("unexpected size");
    benchmark::DoNotOptimize(B.Bits());
  }
}
BENCHMARK(BM_ReducedLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reduced load's first half alone: the DCT-scaled decode (3/8, 2250 x 1500).
void BM_ScaledDecodeOnly(benchmark::State &State) {
  const QString &Path = PhotoPath();
  for (auto _ : State) {
    QFile F(Path);
    F.open(QIODevice::ReadOnly);
    TBitmap32 B;
    TPictureReader::Open(&F)->Read(B, 1772, 1181);
    benchmark::DoNotOptimize(B.Bits());
  }
}
BENCHMARK(BM_ScaledDecodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reduced load's second half alone: resampling the scaled decode to the print size.
void BM_ResampleOnly(benchmark::State &State) {
  TBitmap32 Scaled;
  {
    QFile F(PhotoPath());
    F.open(QIODevice::ReadOnly);
    TPictureReader::Open(&F)->Read(Scaled, 1772, 1181);
  }
  for (auto _ : State) {
    TBitmap32 B;
    ResampleLinear(Scaled, B, 1772, 1181);
    benchmark::DoNotOptimize(B.Bits());
  }
}
BENCHMARK(BM_ResampleOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullDecodeThenResize(benchmark::State &State) {
  const QString &Path = PhotoPath();
  for (auto _ : State) {
    QFile F(Path);
    F.open(QIODevice::ReadOnly);
    TBitmap32 Full, B;
    LoadPicture(&F, Full);
    ResampleLinear(Full, B, 1772, 1181);
    benchmark::DoNotOptimize(B.Bits());
  }
}
BENCHMARK(BM_FullDecodeThenResize)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullDecode(benchmark::State &State) {
  const QString &Path = PhotoPath();
  for (auto _ : State) {
    QFile F(Path);
    F.open(QIODevice::ReadOnly);
    TBitmap32 Full;
    LoadPicture(&F, Full);
    benchmark::DoNotOptimize(Full.Bits());
  }
}
BENCHMARK(BM_FullDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::AddCustomContext("photo", PhotoPath().toStdString());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
