/*
 * Decodes the P1 to P6 picture formats from a copy of the stream held in memory. The constructor
 * parses the text header and leaves the kind, the maximum value and the offset of the first sample
 * for Decode, which walks the pixels row by row. Plain kinds go on using the header's text parser
 * for their samples, while raw kinds index the bytes directly, relying on a length check made
 * beforehand.
 */
#include "platform/imaging/pnmreader.h"

#include "platform/gfx/bitmap32.h"
#include "platform/imaging/pictureerror.h"

#include <QIODevice>

namespace {
[[noreturn]] void Corrupted() { throw EPictureError(PictureMessages::Corrupted()); }

bool Space(char C) { return C == ' ' || C == '\t' || C == '\n' || C == '\r' || C == '\v' || C == '\f'; }

// Reads the text at At: white space and comments, then a decimal number (at most MaxDigits
// digits when given, for plain bitmaps).
class TTextReader {
public:
  TTextReader(const QByteArray &B, qint64 At) : B(B), At(At) {}
  int64_t Number(int MaxDigits = 10) {
    SkipSpace();
    if (At >= B.size() || B[At] < '0' || B[At] > '9') Corrupted();
    int64_t V = 0;
    // The digit limit keeps V within 64 bits until the range check below. With a limit of 1, "101"
    // is read as 1, 0 and 1 by three calls.
    for (int D = 0; D < MaxDigits && At < B.size() && B[At] >= '0' && B[At] <= '9'; ++D)
      V = V * 10 + (B[At++] - '0');
    if (V > 0x7FFFFFFF) Corrupted();
    return V;
  }
  void SkipSpace() {
    while (At < B.size()) {
      if (B[At] == '#')
        while (At < B.size() && B[At] != '\n' && B[At] != '\r')
          ++At;
      else if (Space(B[At]))
        ++At;
      else
        break;
    }
  }
  // Refers to the caller's array, which must outlive this object.
  const QByteArray &B;
  qint64 At;
};
} // namespace

TPnmReader::TPnmReader(QIODevice *Stream) {
  if (!Stream) Corrupted();
  FBytes = ReadPictureBytes(Stream, MaxBytes);
  if (FBytes.size() < 3 || FBytes[0] != 'P' || FBytes[1] < '1' || FBytes[1] > '6') Corrupted();
  FKind = FBytes[1] - '0';
  TTextReader T(FBytes, 2);
  const int64_t W = T.Number(), H = T.Number();
  // Bitmaps state no maximum, so FMaxValue stays 1 for them.
  if (FKind != 1 && FKind != 4) {
    FMaxValue = int(T.Number());
    if (FMaxValue < 1 || FMaxValue > 65535) Corrupted();
  }
  // One white-space byte ends the header of a raw file.
  if (FKind >= 4) {
    // Skipping more than one byte would lose samples whose values happen to be white space, such
    // as 10 or 32.
    if (T.At >= FBytes.size() || !Space(FBytes[T.At])) Corrupted();
    ++T.At;
  }
  FData = T.At;
  CheckPictureSize(W, H);
  FInfo.Format = TPictureFormat::pfPnm;
  FInfo.Width = int(W);
  FInfo.Height = int(H);
}

void TPnmReader::Decode(TBitmap32 &Bitmap, int, int) {
  const int W = FInfo.Width, H = FInfo.Height;
  const int Channels = FKind == 3 || FKind == 6 ? 3 : 1;
  const int SampleBytes = FMaxValue > 255 ? 2 : 1;
  const auto *B = reinterpret_cast<const uint8_t *>(FBytes.constData());
  const int64_t N = FBytes.size();
  // Raw data must all be there, plain data at least two bytes a sample (one for bitmaps),
  // before the bitmap is made.
  const int64_t Samples = int64_t(W) * H * Channels;
  // Raw bitmap rows are padded to whole bytes: a width of 10 takes 2. Plain samples need a digit
  // and a separator, except after the last: "1 2 3" is 5 bytes.
  const int64_t Least = FKind == 4 ? (int64_t(W) + 7) / 8 * H : FKind >= 5 ? Samples * SampleBytes : FKind == 1 ? Samples : Samples * 2 - 1;
  if (N - FData < Least) Corrupted();
  auto Scale = [this](int64_t V) {
    if (V > FMaxValue) Corrupted();
    // Rounds to nearest: 1 of a maximum of 4 gives (255 + 2) / 4 = 64.
    return uint8_t((V * 255 + FMaxValue / 2) / FMaxValue);
  };
  Bitmap.SetSizeUninitialised(W, H);
  TTextReader T(FBytes, FData);
  int64_t At = FData;
  for (int Y = 0; Y < H; ++Y) {
    TColor32 *Out = Bitmap.ScanLine(Y);
    for (int X = 0; X < W; ++X) {
      uint8_t C[3];
      if (FKind == 4) {
        // The leftmost pixel is the highest bit: X = 10 is bit 5 of the row's second byte.
        const uint8_t Byte = B[FData + (int64_t(W) + 7) / 8 * Y + X / 8];
        C[0] = (Byte >> (7 - X % 8)) & 1 ? 0 : 255; // 1 is black
      } else if (FKind == 1) {
        const int64_t V = T.Number(1);
        if (V > 1) Corrupted();
        C[0] = V ? 0 : 255;
      } else {
        for (int K = 0; K < Channels; ++K) {
          if (FKind <= 3) {
            C[K] = Scale(T.Number());
          } else {
            // Two-byte samples have the high byte first.
            const int64_t V = SampleBytes == 2 ? (int64_t(B[At]) << 8 | B[At + 1]) : B[At];
            At += SampleBytes;
            C[K] = Scale(V);
          }
        }
      }
      Out[X] = Channels == 3 ? TColor32::FromChannels(C[0], C[1], C[2]) : TColor32::FromChannels(C[0], C[0], C[0]);
    }
  }
}
