#include "platform/imaging/jpegcodec.h"

#include "platform/imaging/colormanagement.h"

#include "platform/core/contiguous.h"
#include "platform/core/rowpool.h"
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/orientation.h"
#include "platform/imaging/jpegstrips.h"
#include "platform/imaging/pictureerror.h"

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// jpeglib.h first: the codes of jerror.h depend on its configuration.
#include <jpeglib.h>
#include <jerror.h>

// libjpeg reports fatal errors through error_exit, which must not return. It jumps back to
// the setjmp of the "Guarded" function that made the library call; those functions hold
// no C++ object with a destructor, so the jump skips nothing. C++ code around them then
// raises the exception.

namespace {
constexpr size_t SourceBufferSize = 64 * 1024;

struct TErrorManager {
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;
  // The entropy decoder ran out of data inside a segment and padded it.
  bool PaddedData;
  // The decoder met damaged data and went on (what decodes is shown).
  bool Damaged;
};

[[noreturn]] void ErrorExit(j_common_ptr Info) { std::longjmp(reinterpret_cast<TErrorManager *>(Info->err)->Jump, 1); }

// Warnings about metadata alone: an unknown JFIF revision or Adobe colour transform, a bad ICC
// profile chunk. The picture itself is whole.
bool AboutMetadata(int Code) { return Code == JWRN_JFIF_MAJOR || Code == JWRN_ADOBE_XFORM || Code == JWRN_BOGUS_ICC; }

// Warnings are not printed. Damaged data that the decoder steps over is remembered (warnings
// about metadata alone are not): the picture is then shown as far as it decodes, with a
// warning. A segment that ends before its
// data is complete (the file was cut short, or an end marker stands long before the last row)
// ends the decoding of a picture over 4 megapixels at once as damaged data when less than an
// eighth of it came before (in a progressive file: within its first scan): the decoder would
// otherwise fill every missing row, which for a huge stated size takes seconds.
void EmitMessage(j_common_ptr Info, int Level) {
  if (Level != -1) return;
  auto *E = reinterpret_cast<TErrorManager *>(Info->err);
  if (AboutMetadata(Info->err->msg_code)) return;
  E->Damaged = true;
  if (Info->err->msg_code != JWRN_HIT_MARKER || Info->is_decompressor == FALSE) return;
  E->PaddedData = true;
  const auto *D = reinterpret_cast<j_decompress_ptr>(Info);
  if (uint64_t(D->image_width) * D->image_height <= 4'000'000) return;
  const bool Enough = D->progressive_mode ? D->input_scan_number > 1
                                          : D->total_iMCU_rows > 0 && D->input_iMCU_row * 8 >= D->total_iMCU_rows;
  if (!Enough) std::longjmp(E->Jump, 1);
}

struct TSource {
  jpeg_source_mgr Pub;
  QIODevice *Device;
  bool HitEnd;
  JOCTET Buffer[SourceBufferSize];
};

void InitSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr Info) {
  auto *S = reinterpret_cast<TSource *>(Info->src);
  const qint64 Got = S->Device->read(reinterpret_cast<char *>(S->Buffer), SourceBufferSize);
  if (Got <= 0) {
    // Hand the decoder an end-of-image marker so that it stops; the reader refuses the
    // picture when the decoder then had to pad a segment (the file was cut short). A file
    // that lacks only its final marker is accepted.
    S->HitEnd = true;
    S->Buffer[0] = 0xFF;
    S->Buffer[1] = JPEG_EOI;
    S->Pub.next_input_byte = S->Buffer;
    S->Pub.bytes_in_buffer = 2;
    return TRUE;
  }
  S->Pub.next_input_byte = S->Buffer;
  S->Pub.bytes_in_buffer = size_t(Got);
  return TRUE;
}

void SkipInputData(j_decompress_ptr Info, long Count) {
  auto *S = reinterpret_cast<TSource *>(Info->src);
  if (Count <= 0) return;
  while (Count > long(S->Pub.bytes_in_buffer)) {
    Count -= long(S->Pub.bytes_in_buffer);
    FillInputBuffer(Info);
    if (S->HitEnd) return;
  }
  S->Pub.next_input_byte += Count;
  S->Pub.bytes_in_buffer -= size_t(Count);
}

void TermSource(j_decompress_ptr) {}

struct TDestination {
  jpeg_destination_mgr Pub;
  QIODevice *Device;
  JOCTET Buffer[SourceBufferSize];
};

void InitDestination(j_compress_ptr Info) {
  auto *D = reinterpret_cast<TDestination *>(Info->dest);
  D->Pub.next_output_byte = D->Buffer;
  D->Pub.free_in_buffer = SourceBufferSize;
}

boolean EmptyOutputBuffer(j_compress_ptr Info) {
  auto *D = reinterpret_cast<TDestination *>(Info->dest);
  if (D->Device->write(reinterpret_cast<const char *>(D->Buffer), SourceBufferSize) != qint64(SourceBufferSize))
    ErrorExit(reinterpret_cast<j_common_ptr>(Info));
  D->Pub.next_output_byte = D->Buffer;
  D->Pub.free_in_buffer = SourceBufferSize;
  return TRUE;
}

void TermDestination(j_compress_ptr Info) {
  auto *D = reinterpret_cast<TDestination *>(Info->dest);
  const qint64 Left = qint64(SourceBufferSize - D->Pub.free_in_buffer);
  if (Left > 0 && D->Device->write(reinterpret_cast<const char *>(D->Buffer), Left) != Left)
    ErrorExit(reinterpret_cast<j_common_ptr>(Info));
}
} // namespace

struct TJpegReader::TState {
  jpeg_decompress_struct Info;
  TErrorManager Error;
  TSource Source;
  bool Created = false;
  // Here rather than in the reader, so that a constructor that raises releases it too.
  ~TState() {
    if (Created) jpeg_destroy_decompress(&Info);
  }
};

namespace {
using TState = TJpegReader::TState;

bool GuardedReadHeader(TState *S) {
  if (setjmp(S->Error.Jump)) return false;
  jpeg_create_decompress(&S->Info);
  S->Created = true;
  S->Info.src = &S->Source.Pub;
  jpeg_save_markers(&S->Info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&S->Info, JPEG_APP0 + 2, 0xFFFF); // ICC profile chunks
  return jpeg_read_header(&S->Info, TRUE) == JPEG_HEADER_OK;
}

bool GuardedCalcOutput(TState *S, int Scale) {
  if (setjmp(S->Error.Jump)) return false;
  S->Info.scale_num = unsigned(Scale);
  S->Info.scale_denom = 8;
  const J_COLOR_SPACE In = S->Info.jpeg_color_space;
  S->Info.out_color_space = (In == JCS_CMYK || In == JCS_YCCK) ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_calc_output_dimensions(&S->Info);
  return true;
}

// Decodes every scan line into Pixels (Width x Height, 4 bytes a pixel, rows packed).
// Returns 0 on success, 1 on a library error, 2 when the data ended early.
int GuardedDecode(TState *S, uint8_t *Pixels) {
  if (setjmp(S->Error.Jump)) return 1;
  j_decompress_ptr I = &S->Info;
  jpeg_start_decompress(I);
  const size_t Stride = size_t(I->output_width) * 4;
  // CMYK is stored inverted (0 is full ink), as Photoshop writes it; a file without the Adobe
  // marker is read so as well, as libjpeg's users read it.
  const bool Cmyk = I->out_color_space == JCS_CMYK;
  // Several rows a call, so that the library writes whole row groups straight into the
  // bitmap instead of going through its own buffer.
  constexpr JDIMENSION Batch = 16;
  while (I->output_scanline < I->output_height) {
    JSAMPROW Rows[Batch];
    const JDIMENSION First = I->output_scanline, Want = std::min(Batch, I->output_height - First);
    for (JDIMENSION K = 0; K < Want; ++K)
      Rows[K] = Pixels + size_t(First + K) * Stride;
    const JDIMENSION Got = jpeg_read_scanlines(I, Rows, Want);
    if (Got == 0) return 2;
    if (Cmyk) {
      // In place: each pixel's four ink bytes become blue, green, red and opaque alpha.
      for (JDIMENSION X = 0; X < I->output_width * Got; ++X) {
        uint8_t *P = Rows[0] + size_t(X) * 4;
        const unsigned C = P[0], M = P[1], Yl = P[2], K = P[3];
        P[0] = uint8_t((Yl * K + 127) / 255);
        P[1] = uint8_t((M * K + 127) / 255);
        P[2] = uint8_t((C * K + 127) / 255);
        P[3] = 255;
      }
    }
  }
  jpeg_finish_decompress(I);
  return 0;
}
} // namespace

int ChooseJpegScale(int Width, int Height, int MinWidth, int MinHeight) {
  if (MinWidth <= 0 || MinHeight <= 0 || Width <= 0 || Height <= 0) return 8;
  for (int M = 1; M < 8; ++M) {
    const int64_t W = (int64_t(Width) * M + 7) / 8, H = (int64_t(Height) * M + 7) / 8;
    if (W >= MinWidth && H >= MinHeight) return M;
  }
  return 8;
}

TJpegReader::TJpegReader(QIODevice *Stream) : FState(std::make_unique<TState>()) {
  TState *S = FState.get();
  std::memset(&S->Info, 0, sizeof S->Info);
  S->Info.err = jpeg_std_error(&S->Error.Pub);
  S->Error.Pub.error_exit = ErrorExit;
  S->Error.Pub.emit_message = EmitMessage;
  S->Error.PaddedData = false;
  S->Error.Damaged = false;
  S->Source.Device = Stream;
  S->Source.HitEnd = false;
  S->Source.Pub.init_source = InitSource;
  S->Source.Pub.fill_input_buffer = FillInputBuffer;
  S->Source.Pub.skip_input_data = SkipInputData;
  S->Source.Pub.resync_to_restart = jpeg_resync_to_restart;
  S->Source.Pub.term_source = TermSource;
  S->Source.Pub.bytes_in_buffer = 0;
  S->Source.Pub.next_input_byte = nullptr;
  FStart = Stream ? Stream->pos() : 0;
  if (!Stream) throw EPictureError(PictureMessages::Corrupted());
  if (!GuardedReadHeader(S)) {
    // Lossless frames (SOF3, SOF7, SOF11, SOF15) are not decoded by this libjpeg.
    const int Marker = S->Error.Pub.msg_parm.i[0];
    if (S->Error.Pub.msg_code == JERR_SOF_UNSUPPORTED && (Marker & 0xF3) == 0xC3)
      throw EPictureError(PictureMessages::LosslessJpeg());
    throw EPictureError(PictureMessages::Corrupted());
  }
  if (S->Source.HitEnd) throw EPictureError(PictureMessages::Corrupted());
  const int W = int(S->Info.image_width), H = int(S->Info.image_height);
  CheckPictureSize(W, H);
  int Orientation = 1;
  for (jpeg_saved_marker_ptr M = S->Info.marker_list; M; M = M->next)
    if (M->marker == JPEG_APP0 + 1 && M->data_length >= 6 && std::memcmp(M->data, "Exif\0\0", 6) == 0) {
      Orientation = ReadExifOrientation(M->data, M->data_length);
      break;
    }
  JOCTET *Profile = nullptr;
  unsigned int ProfileSize = 0;
  if (jpeg_read_icc_profile(&S->Info, &Profile, &ProfileSize) && Profile)
    FInfo.ColorProfile = QByteArray(reinterpret_cast<const char *>(Profile), qsizetype(ProfileSize));
  std::free(Profile);
  FInfo.Format = TPictureFormat::pfJpeg;
  FInfo.Orientation = Orientation;
  FInfo.Width = OrientationSwapsSides(Orientation) ? H : W;
  FInfo.Height = OrientationSwapsSides(Orientation) ? W : H;
}

TJpegReader::~TJpegReader() = default;

int TJpegReader::StoredWidth() const { return int(FState->Info.image_width); }
int TJpegReader::StoredHeight() const { return int(FState->Info.image_height); }

void TJpegReader::Decode(TBitmap32 &Bitmap, int MinWidth, int MinHeight) {
  TState *S = FState.get();
  if (OrientationSwapsSides(FInfo.Orientation)) std::swap(MinWidth, MinHeight);
  FLastScale = ChooseJpegScale(StoredWidth(), StoredHeight(), MinWidth, MinHeight);
  if (!GuardedCalcOutput(S, FLastScale)) throw EPictureError(PictureMessages::Corrupted());
  const int OW = int(S->Info.output_width), OH = int(S->Info.output_height);
  CheckPictureSize(OW, OH);
  Bitmap.SetSizeUninitialised(OW, OH);
  if (ReadInStrips(Bitmap)) {
    // Damage the header already met (the strips decode only clean image data).
    if (S->Error.Damaged) FInfo.Warning = PictureMessages::Incomplete();
  } else {
    if (JpegDecodeCancelled()) throw EPictureError(PictureMessages::Cancelled());
    const int Result = GuardedDecode(S, reinterpret_cast<uint8_t *>(Bitmap.Bits()));
    if (Result != 0) throw EPictureError(PictureMessages::Corrupted());
    if (S->Error.Damaged) FInfo.Warning = PictureMessages::Incomplete();
    // Give back what was read ahead past the end of the picture, so that the stream stands
    // right behind it.
    QIODevice *Device = S->Source.Device;
    if (!S->Source.HitEnd && !Device->isSequential() && S->Source.Pub.bytes_in_buffer > 0)
      Device->seek(Device->pos() - qint64(S->Source.Pub.bytes_in_buffer));
  }
  ApplyPictureColorProfile(Bitmap, FInfo.ColorProfile);
  ApplyOrientation(Bitmap, FInfo.Orientation);
}

bool TJpegReader::ReadInStrips(TBitmap32 &Bitmap) {
  const jpeg_decompress_struct &I = FState->Info;
  QIODevice *Device = FState->Source.Device;
  if (!FStripDecode || I.progressive_mode || I.arith_code || I.restart_interval != 0 ||
      I.comps_in_scan != I.num_components || I.out_color_space != JCS_EXT_BGRA || Device->isSequential() ||
      int64_t(I.image_width) * I.image_height < TJpegStripLimits{}.MinPixels)
    return false;
  // The workers wake while the file is read.
  TRowPool::Instance().WakeWorkers();
  // The whole file in memory: a buffer's own bytes or a device's single block, else read once.
  const qint64 Resume = Device->pos();
  QByteArray Read;
  const char *Bytes = nullptr;
  qint64 Size = 0;
  qint64 Whole = 0;
  const auto *Content = dynamic_cast<const TContiguousContent *>(Device);
  const char *InPlace = Content ? Content->ContiguousBytes(Whole) : nullptr;
  if (auto *Buffer = qobject_cast<QBuffer *>(Device); Buffer && FStart <= Buffer->data().size()) {
    Bytes = Buffer->data().constData() + FStart;
    Size = Buffer->data().size() - FStart;
  } else if (InPlace && FStart <= Whole) {
    Bytes = InPlace + FStart;
    Size = Whole - FStart;
  } else {
    if (!Device->seek(FStart)) return false;
    Read = Device->readAll();
    Bytes = Read.constData();
    Size = Read.size();
  }
  size_t End = 0;
  if (DecodeJpegInStrips(reinterpret_cast<const uint8_t *>(Bytes), size_t(Size), FLastScale,
                         reinterpret_cast<uint8_t *>(Bitmap.Bits()), Bitmap.Width(), Bitmap.Height(), End)) {
    Device->seek(FStart + qint64(End));
    return true;
  }
  Device->seek(Resume);
  return false;
}

namespace {
struct TCompressState {
  jpeg_compress_struct Info;
  TErrorManager Error;
  TDestination Destination;
  bool Created = false;
};

bool GuardedCompress(TCompressState *S, const uint8_t *Pixels, int Width, int Height,
                     const TJpegWriteSettings *Settings) {
  if (setjmp(S->Error.Jump)) return false;
  jpeg_create_compress(&S->Info);
  S->Created = true;
  j_compress_ptr I = &S->Info;
  I->dest = &S->Destination.Pub;
  I->image_width = JDIMENSION(Width);
  I->image_height = JDIMENSION(Height);
  I->input_components = 4;
  I->in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(I);
  jpeg_set_quality(I, std::clamp(Settings->Quality, 1, 100), TRUE);
  int H = 2, V = 2;
  if (Settings->Subsampling == TJpegSubsampling::jss444)
    H = V = 1;
  else if (Settings->Subsampling == TJpegSubsampling::jss422)
    V = 1;
  I->comp_info[0].h_samp_factor = H;
  I->comp_info[0].v_samp_factor = V;
  for (int C = 1; C < 3; ++C)
    I->comp_info[C].h_samp_factor = I->comp_info[C].v_samp_factor = 1;
  I->optimize_coding = Settings->OptimizeCoding ? TRUE : FALSE;
  I->dct_method = Settings->AccurateDct ? JDCT_ISLOW : JDCT_IFAST;
  if (Settings->Density > 0) {
    I->density_unit = 1; // dots per inch
    I->X_density = I->Y_density = UINT16(std::min(Settings->Density, 65535));
  }
  jpeg_start_compress(I, TRUE);
  const size_t Stride = size_t(Width) * 4;
  while (I->next_scanline < I->image_height) {
    JSAMPROW Row = const_cast<JSAMPROW>(Pixels + size_t(I->next_scanline) * Stride);
    jpeg_write_scanlines(I, &Row, 1);
  }
  jpeg_finish_compress(I);
  return true;
}

// One pass of the compressor over Height rows of 4-byte pixels (rows packed) into Stream.
bool Compress(QIODevice *Stream, const uint8_t *Pixels, int Width, int Height, const TJpegWriteSettings &Settings) {
  auto S = std::make_unique<TCompressState>();
  std::memset(&S->Info, 0, sizeof S->Info);
  S->Info.err = jpeg_std_error(&S->Error.Pub);
  S->Error.Pub.error_exit = ErrorExit;
  S->Error.Pub.emit_message = EmitMessage;
  S->Destination.Device = Stream;
  S->Destination.Pub.init_destination = InitDestination;
  S->Destination.Pub.empty_output_buffer = EmptyOutputBuffer;
  S->Destination.Pub.term_destination = TermDestination;
  const bool Ok = GuardedCompress(S.get(), Pixels, Width, Height, &Settings);
  if (S->Created) jpeg_destroy_compress(&S->Info);
  return Ok;
}

// Where the pieces of a file the compressor wrote lie: the frame's height field, the scan
// header and the entropy-coded data behind it (up to the end marker).
struct TWrittenLayout {
  qsizetype HeightAt = -1, ScanAt = -1, DataAt = -1, DataEnd = -1;
};

bool FindLayout(const QByteArray &File, TWrittenLayout &L) {
  const auto *B = reinterpret_cast<const uint8_t *>(File.constData());
  const qsizetype N = File.size();
  if (N < 4 || B[0] != 0xFF || B[1] != 0xD8 || B[N - 2] != 0xFF || B[N - 1] != JPEG_EOI) return false;
  for (qsizetype At = 2; At + 4 <= N;) {
    if (B[At] != 0xFF) return false;
    const uint8_t Marker = B[At + 1];
    const qsizetype Length = qsizetype(B[At + 2]) << 8 | B[At + 3];
    if (Marker == 0xC0) L.HeightAt = At + 5;
    if (Marker == 0xDA) {
      L.ScanAt = At;
      L.DataAt = At + 2 + Length;
      L.DataEnd = N - 2;
      return L.HeightAt > 0 && L.HeightAt + 2 <= L.ScanAt && L.DataAt <= L.DataEnd;
    }
    At += 2 + Length;
  }
  return false;
}

// Pictures of at least this many pixels are encoded in strips when the row pool has workers.
constexpr int64_t StripEncodeMinPixels = 2000000;

// A large picture encoded on the row pool: strips of whole MCU rows are compressed on their
// own and joined into one scan with a restart marker between each two, the restart interval
// being one strip. A strip starts with the DC predictions at zero as a restart does, its
// chroma is subsampled within its own MCU rows and only the last strip meets the picture's
// bottom edge, so the coefficients, and the decoded pixels, are those of one pass. False when
// the picture does not suit (the caller then writes it in one pass).
bool CompressInStrips(QIODevice *Stream, const TBitmap32 &Bitmap, const TJpegWriteSettings &Settings) {
  const int W = Bitmap.Width(), H = Bitmap.Height();
  const int Workers = TRowPool::Instance().WorkerCount();
  // Optimised tables would differ from strip to strip.
  if (!Settings.InStrips || Settings.OptimizeCoding || Workers < 2 || int64_t(W) * H < StripEncodeMinPixels) return false;
  const int McuH = Settings.Subsampling == TJpegSubsampling::jss420 ? 16 : 8;
  const int McuW = Settings.Subsampling == TJpegSubsampling::jss444 ? 8 : 16;
  const int64_t McusPerRow = (int64_t(W) + McuW - 1) / McuW;
  const int McuRows = (H + McuH - 1) / McuH;
  // The restart interval is a 16-bit count of MCUs.
  const int MaxRows = int(std::min<int64_t>(65535 / McusPerRow, McuRows));
  if (MaxRows < 1) return false;
  // A few strips a worker, so that a worker held up elsewhere delays the whole little.
  const int RowsPerStrip = std::min(MaxRows, (McuRows + Workers * 3 - 1) / (Workers * 3));
  const int Strips = (McuRows + RowsPerStrip - 1) / RowsPerStrip;
  if (Strips < 2) return false;
  std::vector<QByteArray> Parts(static_cast<size_t>(Strips));
  std::vector<TWrittenLayout> Layouts(static_cast<size_t>(Strips));
  std::atomic<bool> Failed{false};
  const auto *Pixels = reinterpret_cast<const uint8_t *>(Bitmap.Bits());
  ParallelRows(0, Strips, [&](int K) {
    const int Top = K * RowsPerStrip * McuH, Bottom = std::min(H, Top + RowsPerStrip * McuH);
    QBuffer Buffer(&Parts[size_t(K)]);
    Buffer.open(QIODevice::WriteOnly);
    if (!Compress(&Buffer, Pixels + size_t(Top) * size_t(W) * 4, W, Bottom - Top, Settings) ||
        !FindLayout(Parts[size_t(K)], Layouts[size_t(K)]))
      Failed = true;
  });
  if (Failed) throw EPictureError(PictureMessages::WriteFailed());
  const QByteArray &First = Parts[0];
  const TWrittenLayout &L = Layouts[0];
  qsizetype Size = L.DataAt + 6 + 2;
  for (int K = 0; K < Strips; ++K)
    Size += Layouts[size_t(K)].DataEnd - Layouts[size_t(K)].DataAt + 2;
  QByteArray Out;
  Out.reserve(Size);
  // The first strip's header with the picture's height and the restart interval.
  Out.append(First.constData(), L.ScanAt);
  Out[L.HeightAt] = char(H >> 8);
  Out[L.HeightAt + 1] = char(H & 0xFF);
  const int Interval = int(RowsPerStrip * McusPerRow);
  // DRI: the restart interval segment.
  const char Restart[] = {char(0xFF), char(0xDD), 0, 4, char(Interval >> 8), char(Interval & 0xFF)};
  Out.append(Restart, sizeof Restart);
  Out.append(First.constData() + L.ScanAt, L.DataAt - L.ScanAt);
  for (int K = 0; K < Strips; ++K) {
    const TWrittenLayout &P = Layouts[size_t(K)];
    Out.append(Parts[size_t(K)].constData() + P.DataAt, P.DataEnd - P.DataAt);
    const char Marker[] = {char(0xFF), char(K + 1 < Strips ? JPEG_RST0 + (K & 7) : JPEG_EOI)};
    Out.append(Marker, 2);
  }
  if (Stream->write(Out) != Out.size()) throw EPictureError(PictureMessages::WriteFailed());
  return true;
}
} // namespace

void WriteJpeg(QIODevice *Stream, const TBitmap32 &Bitmap, const TJpegWriteSettings &Settings) {
  if (!Stream || Bitmap.Empty()) throw EPictureError(PictureMessages::WriteFailed());
  if (CompressInStrips(Stream, Bitmap, Settings)) return;
  if (!Compress(Stream, reinterpret_cast<const uint8_t *>(Bitmap.Bits()), Bitmap.Width(), Bitmap.Height(), Settings))
    throw EPictureError(PictureMessages::WriteFailed());
}
