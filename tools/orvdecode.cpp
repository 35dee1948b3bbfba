// orvdecode PICTURE [REFERENCE.png [--over-white]]: decodes a picture file as the program loads a photo
// (through LoadBitmap32FromStream, at full size) and prints one line per fact:
//   decoded W H R G B A     the size and the mean of each channel (not premultiplied)
//   warning MESSAGE         a message the loader gives with the picture
//   refused MESSAGE         the loader's error
// With a reference picture (read by Qt as RGBA) it also prints
//   reference W H R G B A
//   diff WORST MAX [scaled] the worst mean absolute difference of a channel and the largest
//                           single difference; colours are compared only where a pixel is not
//                           transparent in both. A decode of another size with the same aspect
//                           is scaled to the reference's size first ("scaled"). With
//                           --over-white the decode is laid on white before the comparison.
//   beyond F8 F32           the shares (0..1) of the compared channel values that differ by
//                           more than 8 and by more than 32 levels
// orvdecode --srgb-profile FILE writes the sRGB ICC profile the readers convert to.
// With ORVDECODE_SAVE set to a file name, the decode is also written there as PNG.
// Used by check-corpus.py; one picture per run, so that a crash or a hang stays with its file.

#include "engine/pictures/allformat.h"
#include "platform/core/exception.h"
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/colormanagement.h"
#include "platform/imaging/pictureerror.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QImage>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

QImage ToImage(const TBitmap32 &B) {
  QImage Image(B.Width(), B.Height(), QImage::Format_RGBA8888);
  for (int y = 0; y < B.Height(); ++y) {
    uchar *Row = Image.scanLine(y);
    for (int x = 0; x < B.Width(); ++x) {
      const TColor32 C = B.Bits()[size_t(y) * size_t(B.Width()) + size_t(x)];
      Row[4 * x] = C.R(), Row[4 * x + 1] = C.G(), Row[4 * x + 2] = C.B(), Row[4 * x + 3] = C.A();
    }
  }
  return Image;
}

void PrintMeans(const char *What, const QImage &Image) {
  std::array<double, 4> Sum{};
  for (int y = 0; y < Image.height(); ++y) {
    const uchar *Row = Image.constScanLine(y);
    for (int x = 0; x < Image.width(); ++x)
      for (int c = 0; c < 4; ++c)
        Sum[size_t(c)] += Row[4 * x + c];
  }
  const double N = std::max(1.0, double(Image.width()) * Image.height());
  std::printf("%s %d %d %.2f %.2f %.2f %.2f\n", What, Image.width(), Image.height(), Sum[0] / N, Sum[1] / N,
              Sum[2] / N, Sum[3] / N);
}

void PrintDiff(QImage Decoded, const QImage &Reference) {
  bool Scaled = false;
  if (Decoded.size() != Reference.size()) {
    const double A = double(Decoded.width()) / Decoded.height(), B = double(Reference.width()) / Reference.height();
    if (std::abs(A / B - 1) > 0.02) return;
    Decoded = Decoded.scaled(Reference.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                  .convertToFormat(QImage::Format_RGBA8888);
    Scaled = true;
  }
  std::array<double, 4> Sum{};
  std::array<double, 4> Count{};
  double Beyond8 = 0, Beyond32 = 0;
  int Max = 0;
  for (int y = 0; y < Reference.height(); ++y) {
    const uchar *P = Decoded.constScanLine(y), *Q = Reference.constScanLine(y);
    for (int x = 0; x < Reference.width(); ++x) {
      const bool Visible = P[4 * x + 3] != 0 || Q[4 * x + 3] != 0;
      for (int c = 0; c < 4; ++c) {
        if (c < 3 && !Visible) continue;
        const int D = std::abs(int(P[4 * x + c]) - int(Q[4 * x + c]));
        Sum[size_t(c)] += D;
        Count[size_t(c)] += 1;
        Beyond8 += D > 8;
        Beyond32 += D > 32;
        Max = std::max(Max, D);
      }
    }
  }
  double Worst = 0;
  for (size_t c = 0; c < 4; ++c)
    if (Count[c] > 0) Worst = std::max(Worst, Sum[c] / Count[c]);
  std::printf("diff %.2f %d%s\n", Worst, Max, Scaled ? " scaled" : "");
  const double Values = std::max(1.0, Count[0] + Count[1] + Count[2] + Count[3]);
  std::printf("beyond %.6f %.6f\n", Beyond8 / Values, Beyond32 / Values);
}
} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication App(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "--srgb-profile") == 0) {
    QFile Out(QString::fromLocal8Bit(argv[2]));
    const QByteArray Profile = SrgbProfileBytes();
    return !Profile.isEmpty() && Out.open(QIODevice::WriteOnly) && Out.write(Profile) == Profile.size() ? 0 : 1;
  }
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: orvdecode PICTURE [REFERENCE.png [--over-white]]\n");
    return 2;
  }
  QFile File(QString::fromLocal8Bit(argv[1]));
  if (!File.open(QIODevice::ReadOnly)) {
    std::printf("refused cannot open the file\n");
    return 0;
  }
  TBitmap32 Bitmap;
  QImage Decoded;
  try {
    QString Warning;
    LoadBitmap32FromStream(&Bitmap, &File, 0, 0, 0, QSize(), false, &Warning);
    Decoded = ToImage(Bitmap);
    PrintMeans("decoded", Decoded);
    if (!Warning.isEmpty()) std::printf("warning %s\n", Warning.toUtf8().constData());
    if (const QString Save = qEnvironmentVariable("ORVDECODE_SAVE"); !Save.isEmpty()) Decoded.save(Save, "PNG");
  } catch (const Exception &E) {
    std::printf("refused %s\n", E.Message().toUtf8().constData());
  } catch (const std::bad_alloc &) {
    // The readers refuse what they cannot allocate; this is the memory of what follows them.
    std::printf("refused %s\n", PictureMessages::TooLarge().toUtf8().constData());
  }
  if (argc == 4 && std::strcmp(argv[3], "--over-white") == 0 && !Decoded.isNull()) {
    // Laid on white paper, as a PostScript renderer without alpha draws the picture.
    QImage Paper(Decoded.size(), QImage::Format_RGBA8888);
    Paper.fill(Qt::white);
    QPainter Painter(&Paper);
    Painter.drawImage(0, 0, Decoded.convertToFormat(QImage::Format_ARGB32));
    Painter.end();
    Decoded = Paper;
  }
  if (argc == 3 || argc == 4) {
    QImage Reference(QString::fromLocal8Bit(argv[2]));
    if (Reference.isNull()) {
      std::fprintf(stderr, "cannot read the reference %s\n", argv[2]);
      return 2;
    }
    Reference = Reference.convertToFormat(QImage::Format_RGBA8888);
    PrintMeans("reference", Reference);
    if (!Decoded.isNull()) PrintDiff(Decoded, Reference);
  }
  std::fflush(stdout);
  return 0;
}
