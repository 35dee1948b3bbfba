#include "platform/imaging/jp2codec.h"

#include "platform/core/rowpool.h"
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/pictureerror.h"

#include <QIODevice>
#include <algorithm>
#include <cstring>

#include <openjpeg.h>

namespace {
OPJ_SIZE_T StreamRead(void *Buffer, OPJ_SIZE_T Bytes, void *User) {
  const qint64 Got = static_cast<QIODevice *>(User)->read(static_cast<char *>(Buffer), qint64(Bytes));
  return Got <= 0 ? OPJ_SIZE_T(-1) : OPJ_SIZE_T(Got);
}

OPJ_SIZE_T StreamWrite(void *Buffer, OPJ_SIZE_T Bytes, void *User) {
  const qint64 Put = static_cast<QIODevice *>(User)->write(static_cast<const char *>(Buffer), qint64(Bytes));
  return Put <= 0 ? OPJ_SIZE_T(-1) : OPJ_SIZE_T(Put);
}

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

opj_stream_t *CreateStream(QIODevice *Device, bool Input) {
  opj_stream_t *S = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, Input ? OPJ_TRUE : OPJ_FALSE);
  if (!S) return nullptr;
  opj_stream_set_user_data(S, Device, nullptr);
  if (Input) {
    opj_stream_set_read_function(S, StreamRead);
    opj_stream_set_user_data_length(S, OPJ_UINT64(std::max<qint64>(Device->size() - Device->pos(), 0)));
  } else {
    opj_stream_set_write_function(S, StreamWrite);
  }
  opj_stream_set_skip_function(S, StreamSkip);
  opj_stream_set_seek_function(S, StreamSeek);
  return S;
}

uint8_t To8Bit(OPJ_INT32 V, const opj_image_comp_t &C) {
  int64_t X = V;
  if (C.sgnd) X += int64_t(1) << (C.prec - 1);
  const int64_t Max = (int64_t(1) << C.prec) - 1;
  X = std::clamp<int64_t>(X, 0, Max);
  return uint8_t(C.prec == 8 ? X : (X * 255 + Max / 2) / Max);
}
} // namespace

struct TJp2Reader::TState {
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
  const TPictureFormat F = DetectPictureFormat(Stream);
  S->Device = Stream;
  S->Codec = opj_create_decompress(F == TPictureFormat::pfJ2k ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
  S->Stream = CreateStream(Stream, true);
  if (!S->Codec || !S->Stream) throw EPictureError(PictureMessages::Corrupted());
  opj_set_error_handler(S->Codec, Quiet, nullptr);
  opj_set_warning_handler(S->Codec, Quiet, nullptr);
  opj_set_info_handler(S->Codec, Quiet, nullptr);
  opj_dparameters_t P;
  opj_set_default_decoder_parameters(&P);
  if (!opj_setup_decoder(S->Codec, &P) || !opj_read_header(S->Stream, S->Codec, &S->Image) || !S->Image)
    throw EPictureError(PictureMessages::Corrupted());
  const opj_image_t *I = S->Image;
  if (I->x1 <= I->x0 || I->y1 <= I->y0 || I->numcomps < 1 || I->numcomps > 4)
    throw EPictureError(PictureMessages::Corrupted());
  for (OPJ_UINT32 C = 0; C < I->numcomps; ++C)
    if (I->comps[C].prec < 1 || I->comps[C].prec > 16 || I->comps[C].dx < 1 || I->comps[C].dy < 1)
      throw EPictureError(PictureMessages::Corrupted());
  CheckPictureSize(int64_t(I->x1) - I->x0, int64_t(I->y1) - I->y0);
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

void TJp2Reader::Read(TBitmap32 &Bitmap, int MinWidth, int MinHeight) {
  TState *S = FState.get();
  FLastReduction = ChooseJp2Reduction(FInfo.Width, FInfo.Height, S->Levels, MinWidth, MinHeight);
  if ((FLastReduction > 0 && !opj_set_decoded_resolution_factor(S->Codec, OPJ_UINT32(FLastReduction))) ||
      !opj_decode(S->Codec, S->Stream, S->Image) || !opj_end_decompress(S->Codec, S->Stream))
    throw EPictureError(PictureMessages::Corrupted());
  const opj_image_t *I = S->Image;
  const opj_image_comp_t *C0 = &I->comps[0];
  const int W = int(C0->w), H = int(C0->h);
  CheckPictureSize(W, H);
  const int N = int(I->numcomps);
  for (int C = 0; C < N; ++C)
    if (!I->comps[C].data || I->comps[C].w == 0 || I->comps[C].h == 0)
      throw EPictureError(PictureMessages::Corrupted());
  // Two or four components carry alpha last; one or two are grey.
  const bool Grey = N <= 2;
  const bool HasAlpha = N == 2 || N == 4;
  const bool Ycc =
      !Grey && (I->color_space == OPJ_CLRSPC_SYCC ||
                (I->color_space != OPJ_CLRSPC_SRGB && (I->comps[1].dx > C0->dx || I->comps[2].dx > C0->dx)));
  if (I->color_space == OPJ_CLRSPC_CMYK || I->color_space == OPJ_CLRSPC_EYCC)
    throw EPictureError(PictureMessages::Unsupported(QStringLiteral("JPEG 2000 colour space")));
  Bitmap.SetSize(W, H);
  ParallelRows(0, H, [&](int Y) {
    TColor32 *Row = Bitmap.ScanLine(Y);
    auto Sample = [&](int C, int X) -> uint8_t {
      const opj_image_comp_t &Comp = I->comps[C];
      // Components may be subsampled; map the pixel onto the component's own grid.
      const int CX = std::min<int>(int(int64_t(X) * Comp.w / W), int(Comp.w) - 1);
      const int CY = std::min<int>(int(int64_t(Y) * Comp.h / H), int(Comp.h) - 1);
      return To8Bit(Comp.data[size_t(CY) * Comp.w + size_t(CX)], Comp);
    };
    for (int X = 0; X < W; ++X) {
      uint8_t R, G, B;
      if (Grey) {
        R = G = B = Sample(0, X);
      } else if (Ycc) {
        const double Yv = Sample(0, X), Cb = Sample(1, X) - 128.0, Cr = Sample(2, X) - 128.0;
        R = uint8_t(std::clamp(Yv + 1.402 * Cr + 0.5, 0.0, 255.0));
        G = uint8_t(std::clamp(Yv - 0.344136 * Cb - 0.714136 * Cr + 0.5, 0.0, 255.0));
        B = uint8_t(std::clamp(Yv + 1.772 * Cb + 0.5, 0.0, 255.0));
      } else {
        R = Sample(0, X), G = Sample(1, X), B = Sample(2, X);
      }
      Row[X] = TColor32::FromChannels(R, G, B, HasAlpha ? Sample(N - 1, X) : 255);
    }
  });
}

void WriteJp2(QIODevice *Stream, const TBitmap32 &Bitmap, bool Alpha) {
  if (!Stream || Bitmap.Empty()) throw EPictureError(PictureMessages::WriteFailed());
  const int W = Bitmap.Width(), H = Bitmap.Height(), N = Alpha ? 4 : 3;
  opj_image_cmptparm_t Parms[4];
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
    Image->x1 = OPJ_UINT32(W);
    Image->y1 = OPJ_UINT32(H);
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
    opj_set_default_encoder_parameters(&P); // reversible 5-3 wavelet: lossless
    // Fewer levels for small pictures: each level halves the smallest side.
    while (P.numresolution > 1 && (std::min(W, H) >> (P.numresolution - 1)) < 1)
      --P.numresolution;
    P.tcp_mct = 1;
    Ok = opj_setup_encoder(Codec, &P, Image) && opj_start_compress(Codec, Image, Out) && opj_encode(Codec, Out) &&
         opj_end_compress(Codec, Out);
  }
  if (Out) opj_stream_destroy(Out);
  if (Codec) opj_destroy_codec(Codec);
  if (Image) opj_image_destroy(Image);
  if (!Ok) throw EPictureError(PictureMessages::WriteFailed());
}
