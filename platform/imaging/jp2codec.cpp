/*
 * Reads and writes JPEG 2000 through openjpeg, with callbacks that let the library work on a
 * QIODevice. The reader's constructor parses the header, checks it and fills in the picture's
 * size; Decode then uses the same codec, stream and image to unpack the samples, perhaps at a
 * lower resolution, and turns them into 8-bit colours. Library errors are collected in the shared
 * state and translated into the program's own messages. The writer encodes without loss and, when
 * a resolution is wanted, encodes into memory first and patches the finished file.
 */
#include "platform/imaging/jp2codec.h"

#include "platform/core/rowpool.h"
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/pictureerror.h"

#include <QBuffer>
#include <QIODevice>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include <openjpeg.h>

namespace {
// openjpeg expects all bits set, not 0, at the end of the data, so an empty read and a failed one
// are reported alike. A short read simply returns its count.
OPJ_SIZE_T StreamRead(void *Buffer, OPJ_SIZE_T Bytes, void *User) {
  const qint64 Got = static_cast<QIODevice *>(User)->read(static_cast<char *>(Buffer), qint64(Bytes));
  return Got <= 0 ? OPJ_SIZE_T(-1) : OPJ_SIZE_T(Got);
}

OPJ_SIZE_T StreamWrite(void *Buffer, OPJ_SIZE_T Bytes, void *User) {
  const qint64 Put = static_cast<QIODevice *>(User)->write(static_cast<const char *>(Buffer), qint64(Bytes));
  return Put <= 0 ? OPJ_SIZE_T(-1) : OPJ_SIZE_T(Put);
}

// Moves relative to the device's present position and confirms with the distance skipped, or -1
// when the target is out of reach.
OPJ_OFF_T StreamSkip(OPJ_OFF_T Bytes, void *User) {
  auto *D = static_cast<QIODevice *>(User);
  const qint64 To = D->pos() + Bytes;
  if (To < 0 || !D->seek(To)) return -1;
  return Bytes;
}

OPJ_BOOL StreamSeek(OPJ_OFF_T To, void *User) {
  return To >= 0 && static_cast<QIODevice *>(User)->seek(To) ? OPJ_TRUE : OPJ_FALSE;
}

void Quiet(const char *, void *) {}

// The decoder's first error message, kept to say why a picture is refused.
void KeepFirstError(const char *Message, void *User) {
  auto *First = static_cast<QString *>(User);
  if (First->isEmpty() && Message) *First = QString::fromUtf8(Message).trimmed();
}

// The device is lent, not given: the null passed with it means that no function frees it when the
// stream is destroyed. The caller must keep it alive for as long as the stream is used.
opj_stream_t *CreateStream(QIODevice *Device, bool Input) {
  opj_stream_t *S = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, Input ? OPJ_TRUE : OPJ_FALSE);
  if (!S) return nullptr;
  opj_stream_set_user_data(S, Device, nullptr);
  if (Input) {
    opj_stream_set_read_function(S, StreamRead);
    // openjpeg cannot ask the device for its length, so it is told how many bytes remain from the
    // current position.
    opj_stream_set_user_data_length(S, OPJ_UINT64(std::max<qint64>(Device->size() - Device->pos(), 0)));
  } else {
    opj_stream_set_write_function(S, StreamWrite);
  }
  opj_stream_set_skip_function(S, StreamSkip);
  opj_stream_set_seek_function(S, StreamSeek);
  return S;
}

// Signed samples are first shifted up by half their range, so an 8-bit 0 becomes 128. Other depths
// are scaled with rounding: 2048 of 12 bits gives (2048 x 255 + 2047) / 4095 = 128. The precision
// must be at least 1 for the shifts to be valid; the constructor refuses anything outside 1 to 16.
uint8_t To8Bit(OPJ_INT32 V, const opj_image_comp_t &C) {
  int64_t X = V;
  if (C.sgnd) X += int64_t(1) << (C.prec - 1);
  const int64_t Max = (int64_t(1) << C.prec) - 1;
  X = std::clamp<int64_t>(X, 0, Max);
  return uint8_t(C.prec == 8 ? X : (X * 255 + Max / 2) / Max);
}
} // namespace

// Owns the library's objects but not the device. Each pointer may still be null, because the
// constructor can throw halfway; the state is then destroyed and frees what had been created.
struct TJp2Reader::TState {
  QString FirstError;
  QIODevice *Device = nullptr;
  opj_stream_t *Stream = nullptr;
  opj_codec_t *Codec = nullptr;
  opj_image_t *Image = nullptr;
  int Levels = 1;
  ~TState() {
    if (Image) opj_image_destroy(Image);
    if (Codec) opj_destroy_codec(Codec);
    if (Stream) opj_stream_destroy(Stream);
  }
};

QString Jp2RefusalMessage(const QString &LibraryMessage, bool InHeader) {
  // The first matching kind names the refusal; the library's words are never shown.
  struct TKind {
    std::initializer_list<const char *> Words;
    QString (*Message)();
  };
  // The order matters, as a message can match several kinds: one with both "not enough bytes" and
  // "siz marker" counts as truncated, not as a bad header. The words must be in lower case, like
  // the text they are sought in.
  static const TKind Kinds[] = {
      {{"not enough memory", "cannot allocate memory", "memory error"}, &PictureMessages::TooLarge},
      {{"stream too short", "not enough bytes", "stream error", "end of stream", "end of the stream",
        "inconsistent with stream length", "truncated"},
       &Jp2Messages::Truncated},
      {{"not support", "unsupported", "cannot take in charge", "cannot handle", "above int_max"},
       &Jp2Messages::Unsupported},
      {{"siz marker", "soc marker", "cod marker", "coc marker", "qcd marker", "qcc marker", "rgn marker", "poc marker",
        "crg marker", "tlm marker", "plm marker", "ppm marker", "mct marker", "mcc marker", "mco marker", "spcod",
        "sqcd", "numresolutions", "number of resolutions", "number of layers", "number of tiles", "invalid values for comp",
        "invalid marker size", "marker id was expected", "precinct size", "tile width", "tile height", "signature",
        "ftyp", "ihdr", "jp2 header", "box", "pclr", "cmap", "colr", "component index", "component number"},
       &Jp2Messages::BadHeader},
  };
  const QString Text = LibraryMessage.toLower();
  if (!Text.isEmpty())
    for (const TKind &Kind : Kinds)
      for (const char *Word : Kind.Words)
        if (Text.contains(QLatin1String(Word))) return Kind.Message();
  // Reached for an empty message or one without a known word; the stage of reading then decides.
  return InHeader ? Jp2Messages::BadHeader() : PictureMessages::Corrupted();
}

// Counts halvings for as long as both sides, rounded up, still reach the size asked for. For 4000
// x 3000 with 6 levels and at least 900 x 700, two halvings give 1000 x 750 and a third would give
// 500 x 375, so the result is 2. It stays below Levels, since the smallest stored resolution
// cannot be reduced further.
int ChooseJp2Reduction(int Width, int Height, int Levels, int MinWidth, int MinHeight) {
  if (MinWidth <= 0 || MinHeight <= 0) return 0;
  int R = 0;
  while (R + 1 < Levels && R + 1 < 31) {
    const int64_t D = int64_t(1) << (R + 1);
    if ((Width + D - 1) / D < MinWidth || (Height + D - 1) / D < MinHeight) break;
    ++R;
  }
  return R;
}

TJp2Reader::TJp2Reader(QIODevice *Stream) : FState(std::make_unique<TState>()) {
  TState *S = FState.get();
  if (!Stream) throw EPictureError(PictureMessages::Corrupted());
  // Only a bare code stream gets the J2K codec; whatever else is detected is tried as a JP2 file.
  const TPictureFormat F = DetectPictureFormat(Stream);
  S->Device = Stream;
  S->Codec = opj_create_decompress(F == TPictureFormat::pfJ2k ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
  S->Stream = CreateStream(Stream, true);
  if (!S->Codec || !S->Stream) throw EPictureError(PictureMessages::Corrupted());
  // Installed before the decoder is set up, so that a failure in setup or in the header already
  // leaves its message for the refusal below.
  opj_set_error_handler(S->Codec, KeepFirstError, &S->FirstError);
  opj_set_warning_handler(S->Codec, Quiet, nullptr);
  opj_set_info_handler(S->Codec, Quiet, nullptr);
  opj_dparameters_t P;
  opj_set_default_decoder_parameters(&P);
  if (!opj_setup_decoder(S->Codec, &P) || !opj_read_header(S->Stream, S->Codec, &S->Image) || !S->Image)
    throw EPictureError(Jp2RefusalMessage(S->FirstError, true));
  const opj_image_t *I = S->Image;
  // The corners are unsigned, so their order is tested before anything is subtracted; a reversed
  // pair would wrap to a huge size.
  if (I->x1 <= I->x0 || I->y1 <= I->y0 || I->numcomps < 1) throw EPictureError(PictureMessages::Corrupted());
  // More than four components need a JP2's channel definitions to say which are colour and
  // which opacity; a bare code stream does not say.
  if (I->numcomps > 4 && (F == TPictureFormat::pfJ2k || I->numcomps > 16))
    throw EPictureError(PictureMessages::Unsupported(QStringLiteral("JPEG 2000 of %1 components").arg(I->numcomps)));
  for (OPJ_UINT32 C = 0; C < I->numcomps; ++C)
    if (I->comps[C].prec < 1 || I->comps[C].prec > 16 || I->comps[C].dx < 1 || I->comps[C].dy < 1)
      throw EPictureError(PictureMessages::Corrupted());
  // For five components (5 + 3) / 4 = 2, so the second check counts the width twice; for up to
  // four the factor is 1.
  CheckPictureSize(int64_t(I->x1) - I->x0, int64_t(I->y1) - I->y0);
  // The decoder holds four bytes a sample: more than four components count as more pixels.
  CheckPictureSize((int64_t(I->x1) - I->x0) * ((I->numcomps + 3) / 4), int64_t(I->y1) - I->y0);
  // The number of resolutions is taken from the first component of the default tile. Without this
  // information Levels stays 1 and Decode works at full size.
  if (opj_codestream_info_v2_t *Info = opj_get_cstr_info(S->Codec)) {
    if (Info->m_default_tile_info.tccp_info)
      S->Levels = int(std::max<OPJ_UINT32>(Info->m_default_tile_info.tccp_info[0].numresolutions, 1));
    opj_destroy_cstr_info(&Info);
  }
  FInfo.Format = F;
  FInfo.Width = int(I->x1 - I->x0);
  FInfo.Height = int(I->y1 - I->y0);
}

TJp2Reader::~TJp2Reader() = default;

void TJp2Reader::Decode(TBitmap32 &Bitmap, int MinWidth, int MinHeight) {
  TState *S = FState.get();
  FLastReduction = ChooseJp2Reduction(FInfo.Width, FInfo.Height, S->Levels, MinWidth, MinHeight);
  // The reduction has to be set after the header is read and before decoding starts. The calls are
  // chained so that the first failure stops the rest.
  if ((FLastReduction > 0 && !opj_set_decoded_resolution_factor(S->Codec, OPJ_UINT32(FLastReduction))) ||
      !opj_decode(S->Codec, S->Stream, S->Image) || !opj_end_decompress(S->Codec, S->Stream))
    throw EPictureError(Jp2RefusalMessage(S->FirstError, false));
  const opj_image_t *I = S->Image;
  // The picture's size is the image area's (at the resolution decoded), not that of its
  // first component, which may be subsampled.
  const int64_t Scale = int64_t(1) << FLastReduction;
  // Divides rounding up, on each corner separately, as the format's own grid does. At a scale of
  // 4, an area from 3 to 1001 runs from 1 to 251 and is 250 wide.
  auto Reduced = [Scale](OPJ_UINT32 V) { return (int64_t(V) + Scale - 1) / Scale; };
  const int W = int(Reduced(I->x1) - Reduced(I->x0)), H = int(Reduced(I->y1) - Reduced(I->y0));
  if (W <= 0 || H <= 0) throw EPictureError(PictureMessages::Corrupted());
  CheckPictureSize(W, H);
  const int N = int(I->numcomps);
  for (int C = 0; C < N; ++C)
    if (!I->comps[C].data || I->comps[C].w == 0 || I->comps[C].h == 0)
      throw EPictureError(PictureMessages::Corrupted());
  // The colour components in order and the opacity: a JP2's channel definitions mark
  // opacity (openjpeg orders the colours by them); without any, the last of two or four
  // components is alpha. One colour component is grey, four CMYK.
  const bool Cmyk = I->color_space == OPJ_CLRSPC_CMYK;
  // Holds component numbers, not samples. Only the first component marked as opacity is used;
  // further marked ones are kept out of the colours and ignored.
  std::vector<int> Colours;
  int AlphaAt = -1;
  for (int C = 0; C < N; ++C)
    if (I->comps[C].alpha) {
      if (AlphaAt < 0) AlphaAt = C;
    } else {
      Colours.push_back(C);
    }
  // Two components become grey and alpha, four become three colours and alpha, but an unmarked
  // CMYK picture keeps all four as inks.
  if (AlphaAt < 0 && N <= 4 && (N == 2 || N == 4) && !(Cmyk && N == 4)) AlphaAt = N - 1, Colours.pop_back();
  // Surplus colour components are dropped by the resize below. Two colours are too few for RGB, so
  // the first alone is shown as grey.
  const size_t Wanted = Cmyk ? 4 : Colours.size() >= 3 ? 3 : 1;
  if (Colours.size() < Wanted) throw EPictureError(PictureMessages::Corrupted());
  Colours.resize(Wanted);
  for (int C : Colours)
    if (I->comps[C].w == 0 || I->comps[C].h == 0) throw EPictureError(PictureMessages::Corrupted());
  const bool Grey = Wanted == 1;
  const bool HasAlpha = AlphaAt >= 0;
  // e-sYCC differs from sYCC only in the range of its chroma, which the signed samples carry.
  const opj_image_comp_t &First = I->comps[Colours[0]];
  // When the file names no usable colour space, second or third components coarser than the first
  // are taken as a sign of chroma. A picture declared as sRGB is not converted, however its
  // components are sampled.
  const bool Ycc = !Grey && !Cmyk &&
                   (I->color_space == OPJ_CLRSPC_SYCC || I->color_space == OPJ_CLRSPC_EYCC ||
                    (I->color_space != OPJ_CLRSPC_SRGB &&
                     (I->comps[Colours[1]].dx > First.dx || I->comps[Colours[2]].dx > First.dx)));
  // Sized before the rows are shared out: the workers only read the decoded image, and each fills
  // its own row.
  Bitmap.SetSize(W, H);
  ParallelRows(0, H, [&](int Y) {
    TColor32 *Row = Bitmap.ScanLine(Y);
    auto Sample = [&](int C, int X) -> uint8_t {
      const opj_image_comp_t &Comp = I->comps[C];
      // Components may be subsampled; map the pixel onto the component's own grid.
      const int CX = std::min<int>(int(int64_t(X) * Comp.w / W), int(Comp.w) - 1);
      // Row 99 of 100 falls on 99 x 50 / 100 = 49, the last row of a component 50 high. The
      // nearest sample is taken, without interpolation.
      const int CY = std::min<int>(int(int64_t(Y) * Comp.h / H), int(Comp.h) - 1);
      return To8Bit(Comp.data[size_t(CY) * Comp.w + size_t(CX)], Comp);
    };
    for (int X = 0; X < W; ++X) {
      uint8_t R, G, B;
      if (Grey) {
        R = G = B = Sample(Colours[0], X);
      } else if (Cmyk) {
        // Without a profile, as ImageMagick's own transform: each ink and black taken away.
        const int K = 255 - Sample(Colours[3], X);
        // An ink of 55 leaves 200; with a black of 155, K is 100 and the result is 200 x 100 / 255
        // = 78.
        R = uint8_t((255 - Sample(Colours[0], X)) * K / 255);
        G = uint8_t((255 - Sample(Colours[1], X)) * K / 255);
        B = uint8_t((255 - Sample(Colours[2], X)) * K / 255);
      } else if (Ycc) {
        // Chroma is centred on 128. The sums are clamped while still floating point, because
        // converting an out-of-range value to a byte is undefined; the added 0.5 rounds. A luma of
        // 100 with a Cr sample of 178 gives a red of 100 + 70.1 + 0.5, so 170.
        const double Yv = Sample(Colours[0], X), Cb = Sample(Colours[1], X) - 128.0, Cr = Sample(Colours[2], X) - 128.0;
        R = uint8_t(std::clamp(Yv + 1.402 * Cr + 0.5, 0.0, 255.0));
        G = uint8_t(std::clamp(Yv - 0.344136 * Cb - 0.714136 * Cr + 0.5, 0.0, 255.0));
        B = uint8_t(std::clamp(Yv + 1.772 * Cb + 0.5, 0.0, 255.0));
      } else {
        R = Sample(Colours[0], X), G = Sample(Colours[1], X), B = Sample(Colours[2], X);
      }
      Row[X] = TColor32::FromChannels(R, G, B, HasAlpha ? Sample(AlphaAt, X) : 255);
    }
  });
}

namespace {
uint32_t Be32(const char *P) {
  // Read as unsigned bytes, since a plain char above 127 may be negative and would spoil the upper
  // bits.
  const auto *B = reinterpret_cast<const uint8_t *>(P);
  return uint32_t(B[0]) << 24 | uint32_t(B[1]) << 16 | uint32_t(B[2]) << 8 | B[3];
}

void PutBe(QByteArray &Into, uint64_t V, int Bytes) {
  for (int I = Bytes - 1; I >= 0; --I)
    Into.append(char(V >> (8 * I)));
}

// Adds a resolution box holding a capture resolution of Dpi (in pixels per metre, as
// Dpi x 50 / 127 x 10^2) at the end of the file's header box; false when there is none.
bool AddResolutionBox(QByteArray &File, int Dpi) {
  // The numerator has to fit in 16 bits, so larger ones trade a digit for a higher exponent. 300
  // dpi stays 15000 / 127 x 10^2, about 11811 per metre; 1311 dpi gives 65550, which becomes 6555
  // with exponent 3.
  int Exponent = 2, Numerator = Dpi * 50;
  while (Numerator > 65535 && Exponent < 6)
    Numerator = (Numerator + 5) / 10, ++Exponent;
  QByteArray Box;
  // Lengths include the 8 bytes of length and type: the inner box has 8 + 4 x 2 + 2 = 18 bytes and
  // the outer one 8 + 18 = 26.
  PutBe(Box, 26, 4);
  Box.append("res ");
  PutBe(Box, 18, 4);
  Box.append("resc");
  for (int K = 0; K < 2; ++K)
    PutBe(Box, uint32_t(std::min(Numerator, 65535)), 2), PutBe(Box, 127, 2);
  Box.append(char(Exponent)).append(char(Exponent));
  for (qsizetype At = 0; At + 8 <= File.size();) {
    const uint32_t Length = Be32(File.constData() + At);
    // Lengths 0 and 1 have special meanings in the format and are not followed. Refusing
    // everything below 8 also guarantees that the walk moves forward.
    if (Length < 8 || At + Length > File.size()) return false;
    if (File.mid(At + 4, 4) == "jp2h") {
      // The new box goes right behind the old content of the header box, whose length must then
      // grow by the same 26 bytes or readers would take the addition for a separate box.
      File.insert(At + Length, Box);
      QByteArray NewLength;
      PutBe(NewLength, Length + uint32_t(Box.size()), 4);
      File.replace(At, 4, NewLength);
      return true;
    }
    At += Length;
  }
  return false;
}
} // namespace

void WriteJp2(QIODevice *Stream, const TBitmap32 &Bitmap, bool Alpha, int Dpi) {
  if (!Stream || Bitmap.Empty()) throw EPictureError(PictureMessages::WriteFailed());
  if (Dpi > 0) {
    // Encoded in memory first: the box goes inside the header box that openjpeg writes.
    QBuffer Memory;
    Memory.open(QIODevice::WriteOnly);
    // Calls itself without a resolution and relies on the default not being above 0, or it would
    // never reach the encoder.
    WriteJp2(&Memory, Bitmap, Alpha);
    QByteArray File = Memory.buffer();
    if (!AddResolutionBox(File, Dpi) || Stream->write(File) != File.size())
      throw EPictureError(PictureMessages::WriteFailed());
    return;
  }
  const int W = Bitmap.Width(), H = Bitmap.Height(), N = Alpha ? 4 : 3;
  opj_image_cmptparm_t Parms[4];
  // Zeroing also sets the component offsets, so the samples start at the origin.
  std::memset(Parms, 0, sizeof Parms);
  for (int C = 0; C < N; ++C) {
    Parms[C].dx = Parms[C].dy = 1;
    Parms[C].w = OPJ_UINT32(W);
    Parms[C].h = OPJ_UINT32(H);
    Parms[C].prec = 8;
    Parms[C].sgnd = 0;
  }
  opj_image_t *Image = opj_image_create(OPJ_UINT32(N), Parms, OPJ_CLRSPC_SRGB);
  opj_codec_t *Codec = opj_create_compress(OPJ_CODEC_JP2);
  opj_stream_t *Out = CreateStream(Stream, false);
  bool Ok = Image && Codec && Out;
  if (Ok) {
    // Creating the image sets up the components only; the image area has to be given separately.
    Image->x1 = OPJ_UINT32(W);
    Image->y1 = OPJ_UINT32(H);
    // Marks the fourth component as opacity, the flag that Decode looks for when it sorts the
    // components.
    if (Alpha) Image->comps[3].alpha = 1;
    for (int Y = 0; Y < H; ++Y) {
      const TColor32 *Row = Bitmap.ScanLine(Y);
      for (int X = 0; X < W; ++X) {
        const size_t At = size_t(Y) * W + X;
        Image->comps[0].data[At] = Row[X].R();
        Image->comps[1].data[At] = Row[X].G();
        Image->comps[2].data[At] = Row[X].B();
        if (Alpha) Image->comps[3].data[At] = Row[X].A();
      }
    }
    opj_set_error_handler(Codec, Quiet, nullptr);
    opj_set_warning_handler(Codec, Quiet, nullptr);
    opj_set_info_handler(Codec, Quiet, nullptr);
    opj_cparameters_t P;
    // The default of 6 resolutions is lowered below for small pictures: with a smallest side of 8
    // it ends at 4, as 8 >> 3 is 1 but 8 >> 4 is 0.
    opj_set_default_encoder_parameters(&P); // reversible 5-3 wavelet: lossless
    // Fewer levels for small pictures: each level halves the smallest side.
    while (P.numresolution > 1 && (std::min(W, H) >> (P.numresolution - 1)) < 1)
      --P.numresolution;
    // Turns on the transform across the three colour components, which helps compression; alpha is
    // coded by itself.
    P.tcp_mct = 1;
    Ok = opj_setup_encoder(Codec, &P, Image) && opj_start_compress(Codec, Image, Out) && opj_encode(Codec, Out) &&
         opj_end_compress(Codec, Out);
  }
  // Success and failure both pass here, so the error is thrown only after everything that was
  // created has been freed.
  if (Out) opj_stream_destroy(Out);
  if (Codec) opj_destroy_codec(Codec);
  if (Image) opj_image_destroy(Image);
  if (!Ok) throw EPictureError(PictureMessages::WriteFailed());
}
