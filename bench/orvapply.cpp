// orvapply INPUT OUTPUT OPERATION [ARGUMENT]: applies one pixel operation to a picture
// file and writes the result, printing the time of the operation alone, so that the same
// work can be timed beside other image tools.
//   stackblur R    StackBlur of radius R
//   boxblur R      BoxBlur of the alpha channel's intensity with radius R (as the
//                  feather and shadow effects use it), written back as an opaque grey picture
//   grayscale      Grayscale
//   gaussblur R    GaussianBlurFast of radius R
// Pictures are read by the engine's own readers; an OUTPUT ending in ".ppm" is written as a
// binary PPM (the colour channels only), anything else through Qt's writers.

#include "engine/pixels/bitmapops.h"
#include "platform/gfx/blurs.h"
#include "platform/imaging/picturereader.h"

#include <QFile>

#include <QImage>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct TOperation {
  bool NeedsArgument;
  std::function<void(TBitmap32 &, int)> Apply;
};

// The alpha channel becomes intensities, is box-blurred and shown as grey levels.
void BoxBlurAlpha(TBitmap32 &B, int Radius) {
  AlphaToIntensity(B, 1.0f);
  BoxBlur(B, float(Radius));
  for (size_t i = 0; i < B.CellCount(); ++i) {
    const uint32_t v = std::min<uint32_t>(B.Bits()[i].ARGB / 256, 255);
    B.Bits()[i] = TColor32::FromChannels(uint8_t(v), uint8_t(v), uint8_t(v));
  }
}

const std::map<std::string, TOperation> &Operations() {
  static const std::map<std::string, TOperation> ops = {
      {"stackblur", {true, [](TBitmap32 &b, int r) { StackBlur(b, r); }}},
      {"boxblur", {true, BoxBlurAlpha}},
      {"grayscale", {false, [](TBitmap32 &b, int) { Grayscale(b); }}},
      {"gaussblur", {true, [](TBitmap32 &b, int r) { GaussianBlurFast(b, float(r)); }}},
  };
  return ops;
}

bool WritePpm(const TBitmap32 &B, const char *Path) {
  std::FILE *f = std::fopen(Path, "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", B.Width(), B.Height());
  std::vector<uint8_t> row(size_t(B.Width()) * 3);
  bool ok = true;
  for (int y = 0; y < B.Height() && ok; ++y) {
    const TColor32 *src = B.ScanLine(y);
    for (int x = 0; x < B.Width(); ++x) {
      row[size_t(x) * 3] = src[x].R();
      row[size_t(x) * 3 + 1] = src[x].G();
      row[size_t(x) * 3 + 2] = src[x].B();
    }
    ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
  }
  return std::fclose(f) == 0 && ok;
}

int Usage() {
  std::fprintf(stderr, "usage: orvapply INPUT OUTPUT OPERATION [ARGUMENT]\noperations:");
  for (const auto &[name, op] : Operations())
    std::fprintf(stderr, " %s%s", name.c_str(), op.NeedsArgument ? " N" : "");
  std::fprintf(stderr, "\n");
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 4) return Usage();
  const auto op = Operations().find(argv[3]);
  if (op == Operations().end() || (op->second.NeedsArgument && argc < 5)) return Usage();
  const int argument = op->second.NeedsArgument ? std::atoi(argv[4]) : 0;

  TBitmap32 bitmap;
  try {
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot open");
    LoadPicture(&file, bitmap);
  } catch (const std::exception &) {
    std::fprintf(stderr, "orvapply: cannot read %s\n", argv[1]);
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  op->second.Apply(bitmap, argument);
  const auto end = std::chrono::steady_clock::now();
  std::printf("%s: %.1f ms for %d x %d\n", argv[3], std::chrono::duration<double, std::milli>(end - start).count(),
              bitmap.Width(), bitmap.Height());
  const std::string output = argv[2];
  const bool ppm = output.size() > 4 && output.compare(output.size() - 4, 4, ".ppm") == 0;
  if (!(ppm ? WritePpm(bitmap, argv[2]) : bitmap.AsQImage().save(QString::fromLocal8Bit(argv[2])))) {
    std::fprintf(stderr, "orvapply: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
