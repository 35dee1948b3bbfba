/*
 * Develops camera raw files with LibRaw and tells from a TIFF's first bytes whether it may be one.
 * The constructor loads the stream into memory and reads only the header, so sizes are known and
 * checked early. Decode does the costly unpacking and developing, then copies the result into the
 * bitmap.
 */
#include "platform/imaging/rawreader.h"

#include "platform/gfx/bitmap32.h"
#include "platform/imaging/pictureerror.h"

#include <QIODevice>
#include <algorithm>

#include <libraw.h>

// LibRaw reads from Bytes without copying it, so Bytes is declared first and destroyed last, and
// must not change while Raw is open.
struct TCameraRawReader::TState {
  QByteArray Bytes;
  std::unique_ptr<LibRaw> Raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
};

TCameraRawReader::TCameraRawReader(QIODevice *Stream) : FState(std::make_unique<TState>()) {
  if (!Stream) throw EPictureError(PictureMessages::Corrupted());
  FState->Bytes = ReadPictureBytes(Stream, MaxBytes);
  LibRaw &R = *FState->Raw;
  if (R.open_buffer(FState->Bytes.data(), size_t(FState->Bytes.size())) != LIBRAW_SUCCESS)
    throw EPictureError(PictureMessages::Unsupported(PictureFormatName(TPictureFormat::pfCameraRaw)));
  const libraw_image_sizes_t &S = R.imgdata.sizes;
  // The unpacked sensor data covers the raw size, the developed picture the visible size.
  CheckPictureSize(S.raw_width, S.raw_height);
  CheckPictureSize(S.width, S.height);
  FInfo.Format = TPictureFormat::pfCameraRaw;
  // Bit 4 of flip marks a quarter turn (5 or 6, but not 3, a half turn), which swaps the sides.
  const bool Turned = (S.flip & 4) != 0;
  FInfo.Width = Turned ? S.height : S.width;
  FInfo.Height = Turned ? S.width : S.height;
}

TCameraRawReader::~TCameraRawReader() = default;

void TCameraRawReader::Decode(TBitmap32 &Bitmap, int MinWidth, int MinHeight) {
  LibRaw &R = *FState->Raw;
  libraw_output_params_t &P = R.imgdata.params;
  P.output_bps = 8;
  P.use_camera_wb = 1;
  P.output_color = 1; // sRGB
  // For a 6000 x 4000 picture, a request for 3000 x 2000 develops at half size, one for 3001 x
  // 2000 at full size. A minimum of zero also means full size.
  P.half_size = MinWidth > 0 && MinHeight > 0 && MinWidth * 2 <= FInfo.Width && MinHeight * 2 <= FInfo.Height;
  if (R.unpack() != LIBRAW_SUCCESS || R.dcraw_process() != LIBRAW_SUCCESS)
    throw EPictureError(PictureMessages::Corrupted());
  int Error = LIBRAW_SUCCESS;
  // The deleter returns the picture to LibRaw on every way out, including the throws below.
  std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t *)> Image(
      R.dcraw_make_mem_image(&Error), [](libraw_processed_image_t *I) { LibRaw::dcraw_clear_mem(I); });
  if (!Image || Error != LIBRAW_SUCCESS || Image->type != LIBRAW_IMAGE_BITMAP || Image->bits != 8 ||
      (Image->colors != 3 && Image->colors != 1))
    throw EPictureError(PictureMessages::Corrupted());
  const int W = Image->width, H = Image->height, C = Image->colors;
  CheckPictureSize(W, H);
  // The rows are read tightly packed, so the data must hold all W * H * C bytes; the product is
  // taken in 64 bits to avoid overflow.
  if (uint64_t(Image->data_size) < uint64_t(W) * H * C) throw EPictureError(PictureMessages::Corrupted());
  Bitmap.SetSizeUninitialised(W, H);
  for (int Y = 0; Y < H; ++Y) {
    const uint8_t *Src = Image->data + size_t(Y) * W * C;
    TColor32 *Row = Bitmap.ScanLine(Y);
    for (int X = 0; X < W; ++X, Src += C)
      Row[X] = C == 3 ? TColor32::FromChannels(Src[0], Src[1], Src[2]) : TColor32::FromChannels(Src[0], Src[0], Src[0]);
  }
  FInfo.Width = W;
  FInfo.Height = H;
  // Frees the sensor data and closes the raw file, so a reader can decode only once.
  R.recycle();
}

bool MayBeCameraRawTiff(QIODevice *Stream) {
  if (!Stream) return false;
  const QByteArray H = Stream->peek(64 * 1024);
  const auto *D = reinterpret_cast<const uint8_t *>(H.constData());
  const qint64 N = H.size();
  if (N < 8) return false;
  // Olympus and Panasonic raw files carry their own TIFF signatures; Canon's CR2 a marker.
  if (std::equal(D, D + 4, "IIRO") || std::equal(D, D + 4, "IIRS") || std::equal(D, D + 4, "MMOR") ||
      std::equal(D, D + 4, "IIU\0") || (N >= 12 && std::equal(D + 8, D + 10, "CR")))
    return true;
  const bool Little = D[0] == 'I';
  auto U16 = [&](qint64 At) { return Little ? uint32_t(D[At] | D[At + 1] << 8) : uint32_t(D[At] << 8 | D[At + 1]); };
  // Little-endian bytes 08 00 00 00 give 8, as do big-endian 00 00 00 08.
  auto U32 = [&](qint64 At) { return Little ? U16(At) | U16(At + 2) << 16 : U16(At) << 16 | U16(At + 2); };
  const qint64 Ifd = U32(4);
  // The directory cannot start inside the 8-byte header, and its count must lie within the peeked
  // bytes.
  if (Ifd < 8 || Ifd + 2 > N) return false;
  const qint64 Count = U16(Ifd);
  // Entries take 12 bytes each after the 2-byte count; those cut off by the end of the peeked data
  // are not examined.
  for (qint64 I = 0; I < Count && Ifd + 2 + I * 12 + 12 <= N; ++I) {
    const uint32_t Tag = U16(Ifd + 2 + I * 12);
    if (Tag == 271 || Tag == 50706) return true; // camera maker, raw format version
  }
  return false;
}
