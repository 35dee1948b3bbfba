// orvapply INPUT OUTPUT OPERATION [ARGUMENT]: applies one pixel operation to a picture
// file and writes the result, printing the time of the operation alone, so that the same
// work can be timed beside other image tools.
//   stackblur R    StackBlur of radius R
//   boxblur R      BoxBlur of the alpha channel's intensity with radius R (as the
//                  feather and shadow effects use it), written back as an opaque grey picture
//   grayscale      Grayscale

#include "engine/pixels/bitmapops.h"

#include <QImage>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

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
  };
  return ops;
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

  QImage image(QString::fromLocal8Bit(argv[1]));
  if (image.isNull()) {
    std::fprintf(stderr, "orvapply: cannot read %s\n", argv[1]);
    return 1;
  }
  TBitmap32 bitmap;
  bitmap.Assign(image);
  const auto start = std::chrono::steady_clock::now();
  op->second.Apply(bitmap, argument);
  const auto end = std::chrono::steady_clock::now();
  std::printf("%s: %.1f ms for %d x %d\n", argv[3], std::chrono::duration<double, std::milli>(end - start).count(),
              bitmap.Width(), bitmap.Height());
  if (!bitmap.AsQImage().save(QString::fromLocal8Bit(argv[2]))) {
    std::fprintf(stderr, "orvapply: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
