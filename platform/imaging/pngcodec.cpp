#include "platform/imaging/pngcodec.h"

#include "platform/imaging/colormanagement.h"

#include "platform/gfx/bitmap32.h"
#include "platform/imaging/pictureerror.h"

#include <QIODevice>
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <vector>

#include <png.h>

// libpng reports errors by a longjmp to png_jmpbuf; the "Guarded" functions below set it
// and hold no C++ object with a destructor, so the jump skips nothing.

namespace {
void PngError(png_structp Png, png_const_charp) { png_longjmp(Png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// Reading: warnings pass, except zlib's own check of the image data failing, which the
// reader then refuses (see TPngReader::Read).
void PngReadWarning(png_structp Png, png_const_charp Message) {
  if (Message && (std::strstr(Message, "data check") || std::strstr(Message, "damaged LZ stream")))
    *static_cast<bool *>(png_get_error_ptr(Png)) = true;
}

void PngWrite(png_structp Png, png_bytep Data, size_t Length) {
  auto *Device = static_cast<QIODevice *>(png_get_io_ptr(Png));
  if (Device->write(reinterpret_cast<const char *>(Data), qint64(Length)) != qint64(Length))
    png_error(Png, "write failed");
}

void PngFlush(png_structp) {}
} // namespace

struct TPngReader::TState {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  QIODevice *Device = nullptr;
  bool DataCheckFailed = false; // set by PngReadWarning
  // The stream ended before a read was whole (libpng is then stopped).
  bool HitEnd = false;
  // Bytes handed to libpng, and where the next chunk starts among them.
  qint64 Given = 0, NextChunk = 8;
  // The pass and row being read.
  int Passes = 1, Pass = 0;
  png_uint_32 Row = 0;
  // Here rather than in the reader, so that a constructor that raises releases it too.
  ~TState() {
    if (Png) png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr);
  }
};

namespace {
// A chunk of image data that states more bytes than the stream has left is given the length of
// what is left, so that libpng decodes all of it before the stream ends: a picture cut short
// keeps every row its bytes hold. (libpng writes a row into the bitmap only once it is whole.)
void PngRead(png_structp Png, png_bytep Data, size_t Length) {
  auto *S = static_cast<TPngReader::TState *>(png_get_io_ptr(Png));
  QIODevice *Device = S->Device;
  const qint64 Got = std::max<qint64>(Device->read(reinterpret_cast<char *>(Data), qint64(Length)), 0);
  const bool Header = S->Given == S->NextChunk && Length == 8 && Got == 8;
  S->Given += Got;
  if (Header) {
    const uint32_t Stated = png_get_uint_32(Data);
    S->NextChunk += 12 + qint64(Stated);
    if (std::memcmp(Data + 4, "IDAT", 4) == 0 && !Device->isSequential()) {
      const qint64 Left = std::max<qint64>(Device->size() - Device->pos(), 0);
      if (qint64(Stated) > Left) png_save_uint_32(Data, png_uint_32(Left));
    }
  }
  if (Got == qint64(Length)) return;
  S->HitEnd = true;
  png_error(Png, "truncated");
}

bool GuardedReadInfo(TPngReader::TState *S, png_uint_32 *Width, png_uint_32 *Height) {
  if (setjmp(png_jmpbuf(S->Png))) return false;
  png_read_info(S->Png, S->Info);
  *Width = png_get_image_width(S->Png, S->Info);
  *Height = png_get_image_height(S->Png, S->Info);
  return true;
}

// Sets the transforms to 8-bit BGRA and decodes every pass into Rows. False on an error, with
// S->Pass and S->Row at the row being read then (S->HitEnd when the stream ended).
bool GuardedDecode(TPngReader::TState *S, png_bytep *Rows, png_uint_32 Width) {
  png_structp Png = S->Png;
  png_infop Info = S->Info;
  if (setjmp(png_jmpbuf(Png))) return false;
  // Image data whose chunk checksum is wrong is used when zlib's own check of it holds
  // (writers that damage the checksum alone are met): the header and palette were read with
  // their checksums enforced.
  // (libpng keeps zlib's check on; setting its ignore-Adler option, even to off, drops it.)
  png_set_crc_action(Png, PNG_CRC_WARN_USE, PNG_CRC_NO_CHANGE);
  const int Type = png_get_color_type(Png, Info);
  png_set_expand(Png); // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  png_set_scale_16(Png);
  if (Type == PNG_COLOR_TYPE_GRAY || Type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(Png);
  png_set_bgr(Png);
  if (!(Type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(Png, Info, PNG_INFO_tRNS))
    png_set_filler(Png, 0xFF, PNG_FILLER_AFTER);
  S->Passes = png_set_interlace_handling(Png);
  png_read_update_info(Png, Info);
  if (png_get_rowbytes(Png, Info) != size_t(Width) * 4) png_error(Png, "unexpected row size");
  const png_uint_32 Height = png_get_image_height(Png, Info);
  for (S->Pass = 0; S->Pass < S->Passes; ++S->Pass)
    for (S->Row = 0; S->Row < Height; ++S->Row)
      png_read_row(Png, Rows[S->Row], nullptr);
  return true;
}
} // namespace

TPngReader::TPngReader(QIODevice *Stream) : FState(std::make_unique<TState>()) {
  TState *S = FState.get();
  S->Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &S->DataCheckFailed, PngError, PngReadWarning);
  if (S->Png) S->Info = png_create_info_struct(S->Png);
  if (!S->Png || !S->Info) throw EPictureError(PictureMessages::Corrupted());
  S->Device = Stream;
  png_set_read_fn(S->Png, S, PngRead);
  // Ancillary chunks cannot claim large buffers; the bitmap caps the sides.
  png_set_user_limits(S->Png, 65536, 65536);
  png_set_chunk_malloc_max(S->Png, 16u << 20);
  png_set_chunk_cache_max(S->Png, 1000);
  // Text, suggested palettes and calibrations are not used: skipped unread, for libpng would
  // first take a buffer of whatever length they state (its chunk limit above only warns).
  static const png_byte Unused[] = "zTXt\0iTXt\0tEXt\0sPLT\0pCAL\0sCAL";
  png_set_keep_unknown_chunks(S->Png, PNG_HANDLE_CHUNK_NEVER, Unused, int(sizeof Unused / 5));
  png_uint_32 W = 0, H = 0;
  if (!Stream || !GuardedReadInfo(S, &W, &H)) throw EPictureError(PictureMessages::Corrupted());
  CheckPictureSize(W, H);
  png_charp Name = nullptr;
  png_bytep Profile = nullptr;
  png_uint_32 ProfileSize = 0;
  int Compression = 0;
  if (png_get_iCCP(S->Png, S->Info, &Name, &Compression, &Profile, &ProfileSize) && Profile)
    FInfo.ColorProfile = QByteArray(reinterpret_cast<const char *>(Profile), qsizetype(ProfileSize));
  FInfo.Format = TPictureFormat::pfPng;
  FInfo.Width = int(W);
  FInfo.Height = int(H);
}

TPngReader::~TPngReader() = default;

void TPngReader::Decode(TBitmap32 &Bitmap, int, int) {
  TState *S = FState.get();
  Bitmap.SetSize(FInfo.Width, FInfo.Height);
  std::vector<png_bytep> Rows(size_t(FInfo.Height));
  for (int Y = 0; Y < FInfo.Height; ++Y)
    Rows[size_t(Y)] = reinterpret_cast<png_bytep>(Bitmap.ScanLine(Y));
  if (!GuardedDecode(S, Rows.data(), png_uint_32(FInfo.Width))) {
    // Cut inside the image data: the rows (an interlaced picture's passes) that came stay, the
    // rest stays empty. (An interlaced picture counts as come once its first pass is whole.)
    const int64_t Came = S->Passes == 1 ? S->Row : S->Pass > 0 ? FInfo.Height : 0;
    if (!S->HitEnd || !ShowsCutPicture(FInfo.Width, FInfo.Height, Came))
      throw EPictureError(PictureMessages::Corrupted());
    FInfo.Warning = PictureMessages::Incomplete();
  } else if (S->DataCheckFailed) {
    throw EPictureError(PictureMessages::Corrupted());
  }
  ApplyPictureColorProfile(Bitmap, FInfo.ColorProfile);
}

namespace {
struct TWriteState {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
};

bool GuardedWrite(TWriteState *S, png_bytep *Rows, int Width, int Height, const TPngWriteSettings *Settings) {
  png_structp Png = S->Png;
  png_infop Info = S->Info;
  if (setjmp(png_jmpbuf(Png))) return false;
  png_set_IHDR(Png, Info, png_uint_32(Width), png_uint_32(Height), 8,
               Settings->Alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  int Filters = PNG_ALL_FILTERS;
  switch (Settings->Filter) {
  case TPngFilter::pnfNone:
    Filters = PNG_FILTER_NONE;
    break;
  case TPngFilter::pnfSub:
    Filters = PNG_FILTER_SUB;
    break;
  case TPngFilter::pnfUp:
    Filters = PNG_FILTER_UP;
    break;
  case TPngFilter::pnfAverage:
    Filters = PNG_FILTER_AVG;
    break;
  case TPngFilter::pnfPaeth:
    Filters = PNG_FILTER_PAETH;
    break;
  case TPngFilter::pnfAdaptive:
    Filters = PNG_ALL_FILTERS;
    break;
  }
  png_set_filter(Png, PNG_FILTER_TYPE_BASE, Filters);
  png_set_compression_level(Png, std::clamp(Settings->CompressionLevel, 0, 9));
  if (Settings->Density > 0) {
    const png_uint_32 PerMetre = png_uint_32(std::lround(Settings->Density / 0.0254));
    png_set_pHYs(Png, Info, PerMetre, PerMetre, PNG_RESOLUTION_METER);
  }
  png_write_info(Png, Info);
  png_set_bgr(Png);
  if (!Settings->Alpha) png_set_filler(Png, 0, PNG_FILLER_AFTER); // drops the fourth byte
  png_write_image(Png, Rows);
  png_write_end(Png, nullptr);
  return true;
}
} // namespace

void WritePng(QIODevice *Stream, const TBitmap32 &Bitmap, const TPngWriteSettings &Settings) {
  if (!Stream || Bitmap.Empty()) throw EPictureError(PictureMessages::WriteFailed());
  TWriteState S;
  S.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (S.Png) S.Info = png_create_info_struct(S.Png);
  if (!S.Png || !S.Info) {
    if (S.Png) png_destroy_write_struct(&S.Png, nullptr);
    throw EPictureError(PictureMessages::WriteFailed());
  }
  png_set_write_fn(S.Png, Stream, PngWrite, PngFlush);
  std::vector<png_bytep> Rows(size_t(Bitmap.Height()));
  for (int Y = 0; Y < Bitmap.Height(); ++Y)
    Rows[size_t(Y)] = const_cast<png_bytep>(reinterpret_cast<const png_byte *>(Bitmap.ScanLine(Y)));
  const bool Ok = GuardedWrite(&S, Rows.data(), Bitmap.Width(), Bitmap.Height(), &Settings);
  png_destroy_write_struct(&S.Png, &S.Info);
  if (!Ok) throw EPictureError(PictureMessages::WriteFailed());
}
