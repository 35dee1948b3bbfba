#include "platform/imaging/jxrreader.h"

#include "platform/gfx/bitmap32.h"
#include "platform/imaging/orientation.h"
#include "platform/imaging/pictureerror.h"
#include "platform/imaging/tiffreader.h"

#include <QFile>
#include <QIODevice>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>

#include <tiffio.h>

namespace {
[[noreturn]] void Corrupted() { throw EPictureError(PictureMessages::Corrupted()); }

uint64_t Le(const uint8_t *P, int Bytes) {
  uint64_t V = 0;
  for (int I = Bytes - 1; I >= 0; --I)
    V = V << 8 | P[I];
  return V;
}

// The value or the bytes of entry Tag of the container's first directory, every offset checked
// against the file; false when it has none (or a malformed one).
bool FindEntry(const QByteArray &Bytes, uint32_t Tag, uint64_t *Value, QByteArray *Data) {
  const auto *D = reinterpret_cast<const uint8_t *>(Bytes.constData());
  const uint64_t N = uint64_t(Bytes.size());
  if (N < 8) return false;
  const uint64_t Ifd = Le(D + 4, 4);
  if (Ifd + 2 > N) return false;
  const uint64_t Count = Le(D + Ifd, 2);
  if (Ifd + 2 + Count * 12 > N) return false;
  for (uint64_t I = 0; I < Count; ++I) {
    const uint8_t *E = D + Ifd + 2 + I * 12;
    if (Le(E, 2) != Tag) continue;
    const uint32_t Type = uint32_t(Le(E + 2, 2));
    const uint64_t Length = Le(E + 4, 4);
    if (Value) {
      if (Length != 1 || (Type != 1 && Type != 3 && Type != 4)) return false;
      *Value = Type == 3 ? Le(E + 8, 2) : Type == 1 ? E[8] : Le(E + 8, 4);
    }
    if (Data) {
      if (Type != 1 && Type != 7) return false;
      const uint64_t At = Length <= 4 ? uint64_t(E + 8 - D) : Le(E + 8, 4);
      if (At > N || Length > N - At) return false;
      *Data = Bytes.mid(qsizetype(At), qsizetype(Length));
    }
    return true;
  }
  return false;
}

// The EXIF orientation of the container's spatial transform (flips, then a quarter turn
// clockwise as named: 0 none, 1 flip vertically, 2 flip horizontally, 3 both, 4 to 7 the same
// after turning the picture 90 degrees clockwise).
int OrientationOfTransform(uint64_t Transform) {
  static const int Exif[8] = {1, 4, 2, 3, 6, 7, 5, 8};
  return Transform < 8 ? Exif[Transform] : 1;
}

// Writes an ICC profile into the TIFF file Name (its first directory rewritten in place).
bool AddTiffProfile(const QString &Name, const QByteArray &Profile) {
  TIFFOpenOptions *Options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(Options, [](TIFF *, void *, const char *, const char *, va_list) { return 1; }, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(Options, [](TIFF *, void *, const char *, const char *, va_list) { return 1; }, nullptr);
  TIFF *Tiff = TIFFOpenExt(QFile::encodeName(Name).constData(), "r+", Options);
  TIFFOpenOptionsFree(Options);
  if (!Tiff) return false;
  const bool Ok = TIFFSetField(Tiff, TIFFTAG_ICCPROFILE, uint32_t(Profile.size()), Profile.constData()) &&
                  TIFFRewriteDirectory(Tiff);
  TIFFClose(Tiff);
  return Ok;
}
} // namespace

QSize JpegXrHeaderSize(const QByteArray &Bytes) {
  const auto *D = reinterpret_cast<const uint8_t *>(Bytes.constData());
  const uint64_t N = uint64_t(Bytes.size());
  if (N < 8 || D[0] != 'I' || D[1] != 'I' || D[2] != 0xBC) Corrupted();
  const uint64_t Ifd = Le(D + 4, 4);
  if (Ifd + 2 > N) Corrupted();
  const uint64_t Count = Le(D + Ifd, 2);
  if (Ifd + 2 + Count * 12 > N) Corrupted();
  uint64_t Width = 0, Height = 0, Offset = 0, Length = 0;
  for (uint64_t I = 0; I < Count; ++I) {
    const uint8_t *E = D + Ifd + 2 + I * 12;
    const uint32_t Tag = uint32_t(Le(E, 2)), Type = uint32_t(Le(E + 2, 2));
    const uint64_t Value = Type == 3 ? Le(E + 8, 2) : Type == 1 ? E[8] : Le(E + 8, 4);
    if (Tag == 0xBC80)
      Width = Value;
    else if (Tag == 0xBC81)
      Height = Value;
    else if (Tag == 0xBCC0)
      Offset = Value;
    else if (Tag == 0xBCC1)
      Length = Value;
  }
  // The whole codestream must be there: the library decodes a cut one without complaint.
  if (Width == 0 || Height == 0 || Offset == 0 || Offset + 16 > N || Length < 16 || Offset + Length > N) Corrupted();
  // The codestream header: signature, two flag bytes, the short-header flag, the colour byte,
  // then width and height minus one in 16 or 32 bits.
  const uint8_t *H = D + Offset;
  if (std::memcmp(H, "WMPHOTO", 8) != 0) Corrupted();
  const bool Short = (H[10] & 0x80) != 0;
  auto Be = [&](int At, int Bytes) {
    uint64_t V = 0;
    for (int I = 0; I < Bytes; ++I)
      V = V << 8 | H[At + I];
    return V;
  };
  if (!Short && Offset + 20 > N) Corrupted();
  const uint64_t CodeWidth = Be(12, Short ? 2 : 4) + 1, CodeHeight = Be(Short ? 14 : 16, Short ? 2 : 4) + 1;
  CheckPictureSize(int64_t(std::min<uint64_t>(Width, INT32_MAX)), int64_t(std::min<uint64_t>(Height, INT32_MAX)));
  CheckPictureSize(int64_t(CodeWidth), int64_t(CodeHeight));
  if (CodeWidth != Width || CodeHeight != Height) Corrupted();
  return QSize(int(Width), int(Height));
}

TJpegXrReader::TJpegXrReader(QIODevice *Stream) {
  if (!Stream) Corrupted();
  FBytes = ReadPictureBytes(Stream, MaxBytes);
  const QSize Size = JpegXrHeaderSize(FBytes);
  FInfo.Format = TPictureFormat::pfJpegXr;
  uint64_t Transform = 0;
  if (FindEntry(FBytes, 0xBC02, &Transform, nullptr)) FInfo.Orientation = OrientationOfTransform(Transform);
  FindEntry(FBytes, 0x8773, nullptr, &FInfo.ColorProfile);
  FInfo.Width = OrientationSwapsSides(FInfo.Orientation) ? Size.height() : Size.width();
  FInfo.Height = OrientationSwapsSides(FInfo.Orientation) ? Size.width() : Size.height();
}

void TJpegXrReader::Decode(TBitmap32 &Bitmap, int, int) {
  const QString Decoder = QStandardPaths::findExecutable(QStringLiteral("JxrDecApp"));
  if (Decoder.isEmpty()) throw EPictureError(PictureMessages::Unsupported(PictureFormatName(TPictureFormat::pfJpegXr)));
  QTemporaryDir Folder;
  if (!Folder.isValid()) Corrupted();
  const QString In = Folder.filePath(QStringLiteral("in.jxr")), Out = Folder.filePath(QStringLiteral("out.tif"));
  QFile InFile(In);
  if (!InFile.open(QIODevice::WriteOnly) || InFile.write(FBytes) != FBytes.size()) Corrupted();
  InFile.close();
  // The decoder writes the picture in its own pixel format (alpha kept) as a TIFF file.
  RunPictureProgram(Decoder, {QStringLiteral("-i"), In, QStringLiteral("-o"), Out}, QString(), TimeoutMs);
  // The decoder leaves the container's profile out of its file: it goes in there, so that the
  // TIFF reader converts the colours through it (a CMYK picture's too).
  if (!FInfo.ColorProfile.isEmpty() && !AddTiffProfile(Out, FInfo.ColorProfile)) Corrupted();
  QFile OutFile(Out);
  if (!OutFile.open(QIODevice::ReadOnly)) Corrupted();
  TTiffReader Tiff(&OutFile);
  const bool Swapped = OrientationSwapsSides(FInfo.Orientation);
  if (Tiff.Info().Width != (Swapped ? FInfo.Height : FInfo.Width) ||
      Tiff.Info().Height != (Swapped ? FInfo.Width : FInfo.Height))
    Corrupted();
  Tiff.Read(Bitmap);
  // The decoder writes the picture as coded; the container's transform turns it upright.
  ApplyOrientation(Bitmap, FInfo.Orientation);
  FInfo.Width = Bitmap.Width();
  FInfo.Height = Bitmap.Height();
}
