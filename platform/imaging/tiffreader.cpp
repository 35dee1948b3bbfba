#include "platform/imaging/tiffreader.h"

#include "platform/core/finally.h"
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/colormanagement.h"
#include "platform/imaging/faxlines.h"
#include "platform/imaging/magickreader.h"
#include "platform/imaging/orientation.h"
#include "platform/imaging/pictureerror.h"

#include <QIODevice>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <tiffio.h>

namespace {
[[noreturn]] void Corrupted() { throw EPictureError(PictureMessages::Corrupted()); }

// The file's bytes, read by libtiff through these callbacks.
struct TMemoryFile {
  const QByteArray *Bytes;
  toff_t At = 0;
};

tsize_t ReadProc(thandle_t H, tdata_t Into, tsize_t Size) {
  auto *F = static_cast<TMemoryFile *>(H);
  const toff_t Left = toff_t(F->Bytes->size()) > F->At ? toff_t(F->Bytes->size()) - F->At : 0;
  const tsize_t N = tsize_t(std::min<toff_t>(toff_t(std::max<tsize_t>(Size, 0)), Left));
  std::memcpy(Into, F->Bytes->constData() + F->At, size_t(N));
  F->At += toff_t(N);
  return N;
}
tsize_t WriteProc(thandle_t, tdata_t, tsize_t) { return -1; }
toff_t SeekProc(thandle_t H, toff_t Offset, int Whence) {
  auto *F = static_cast<TMemoryFile *>(H);
  const int64_t Base = Whence == SEEK_CUR ? int64_t(F->At) : Whence == SEEK_END ? int64_t(F->Bytes->size()) : 0;
  const int64_t To = Base + int64_t(Offset);
  if (To < 0) return toff_t(-1);
  F->At = toff_t(To);
  return F->At;
}
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t H) { return toff_t(static_cast<TMemoryFile *>(H)->Bytes->size()); }
int MapProc(thandle_t, tdata_t *, toff_t *) { return 0; }
void UnmapProc(thandle_t, tdata_t, toff_t) {}

// Damaged files are reported through the picture error, not on the console.
int QuietHandler(TIFF *, void *, const char *, const char *, va_list) { return 1; }

uint8_t To8(double V) { return uint8_t(std::clamp(std::lround(V * 255.0), 0L, 255L)); }

uint8_t Unpremultiply(uint8_t C, uint8_t A) { return A == 0 ? 0 : uint8_t(std::min(255, (C * 255 + A / 2) / A)); }

// Whether the samples of a pixel are the colours of its photometric kind (3 when it names none)
// and at most 16 more: a picture of more extra samples is one no program makes.
bool SamplesAreUsable(TIFF *Tiff) {
  uint16_t Samples = 1, Photometric = PHOTOMETRIC_RGB;
  TIFFGetFieldDefaulted(Tiff, TIFFTAG_SAMPLESPERPIXEL, &Samples);
  TIFFGetField(Tiff, TIFFTAG_PHOTOMETRIC, &Photometric);
  const int Colours = Photometric == PHOTOMETRIC_MINISWHITE || Photometric == PHOTOMETRIC_MINISBLACK ||
                              Photometric == PHOTOMETRIC_PALETTE || Photometric == PHOTOMETRIC_MASK
                          ? 1
                      : Photometric == PHOTOMETRIC_SEPARATED ? 4
                                                              : 3;
  return Samples <= Colours + 16;
}
} // namespace

struct TTiffReader::TState {
  QByteArray Bytes;
  TMemoryFile File;
  TIFF *Tiff = nullptr;
  // A bilevel picture over the cap: the factor it is reduced by.
  uint32_t Reduce = 1;
  ~TState() {
    if (Tiff) TIFFClose(Tiff);
  }
};

TTiffReader::TTiffReader(QIODevice *Stream) : FState(std::make_unique<TState>()) {
  if (!Stream) Corrupted();
  FState->Bytes = ReadPictureBytes(Stream, MaxBytes);
  FState->File.Bytes = &FState->Bytes;
  TIFFOpenOptions *Options = TIFFOpenOptionsAlloc();
  // No single buffer of libtiff's may be larger than a picture at the cap would need (at
  // eight bytes a pixel), nor than a gigabyte.
  TIFFOpenOptionsSetMaxSingleMemAlloc(
      Options, tmsize_t(std::clamp<int64_t>(PictureMaxPixels() * 8, int64_t(16) << 20, int64_t(1) << 30)));
  TIFFOpenOptionsSetErrorHandlerExtR(Options, QuietHandler, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(Options, QuietHandler, nullptr);
  FState->Tiff = TIFFClientOpenExt("picture", "rm", &FState->File, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                                   MapProc, UnmapProc, Options);
  TIFFOpenOptionsFree(Options);
  if (!FState->Tiff) Corrupted();
  uint32_t Width = 0, Height = 0;
  if (!TIFFGetField(FState->Tiff, TIFFTAG_IMAGEWIDTH, &Width) || !TIFFGetField(FState->Tiff, TIFFTAG_IMAGELENGTH, &Height))
    Corrupted();
  if (!SamplesAreUsable(FState->Tiff)) throw EPictureError(PictureMessages::UnsupportedKind(PictureFormatName(TPictureFormat::pfTiff)));
  try {
    CheckPictureSize(Width, Height);
  } catch (const EPictureError &) {
    uint16_t Bits = 1, Samples = 1;
    TIFFGetFieldDefaulted(FState->Tiff, TIFFTAG_BITSPERSAMPLE, &Bits);
    TIFFGetFieldDefaulted(FState->Tiff, TIFFTAG_SAMPLESPERPIXEL, &Samples);
    if (Bits != 1 || Samples != 1 || TIFFIsTiled(FState->Tiff) || Width == 0 || Height == 0) throw;
    uint32_t F = 2;
    auto Fits = [&](uint32_t K) {
      const int64_t W = (int64_t(Width) + K - 1) / K, H = (int64_t(Height) + K - 1) / K;
      return W <= 65536 && H <= 65536 && W * H <= PictureMaxPixels();
    };
    while (F < 65536 && !Fits(F))
      ++F;
    if (!Fits(F)) throw;
    FState->Reduce = F;
    Width = (Width + F - 1) / F, Height = (Height + F - 1) / F;
  }
  uint16_t Orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(FState->Tiff, TIFFTAG_ORIENTATION, &Orientation);
  FInfo.Format = TPictureFormat::pfTiff;
  FInfo.Orientation = Orientation >= 1 && Orientation <= 8 ? Orientation : 1;
  FInfo.Width = int(OrientationSwapsSides(FInfo.Orientation) ? Height : Width);
  FInfo.Height = int(OrientationSwapsSides(FInfo.Orientation) ? Width : Height);
  uint32_t ProfileSize = 0;
  void *Profile = nullptr;
  if (TIFFGetField(FState->Tiff, TIFFTAG_ICCPROFILE, &ProfileSize, &Profile) && Profile && ProfileSize > 0)
    FInfo.ColorProfile = QByteArray(static_cast<const char *>(Profile), qsizetype(ProfileSize));
}

TTiffReader::~TTiffReader() = default;

namespace {
struct TLayout {
  uint32_t Width, Height;
  uint16_t Bits, Samples, Format, Planar, Photometric;
  int Colours;     // 1 grey, 3 RGB
  int Alpha = -1;  // sample index of alpha, -1 none
  bool Associated = false;
  double Min = 0, Max = 1; // range of floating-point samples
  // 32-bit samples whose values run outside their nominal range (floats past 0..1 without a
  // stated range, integers that hold smaller values) are stretched from their own lowest to
  // highest value.
  bool Stretch = false;
};

// Reads sample S of pixel X from a row of packed samples (Stride samples a pixel), scaled
// to 0..1.
class TSampleRow {
public:
  // FMaxInt serves packed and 24-bit samples only.
  TSampleRow(const TLayout &L) : L(L), FMaxInt(L.Bits < 64 ? double((uint64_t(1) << L.Bits) - 1) : 0) {}
  double Get(const uint8_t *Row, uint64_t Index) const {
    if (L.Format == SAMPLEFORMAT_IEEEFP) {
      double V;
      if (L.Bits == 32) {
        float F;
        std::memcpy(&F, Row + Index * 4, 4);
        V = F;
      } else if (L.Bits == 64) {
        std::memcpy(&V, Row + Index * 8, 8);
      } else {
        uint16_t Half;
        std::memcpy(&Half, Row + Index * 2, 2);
        V = HalfToDouble(Half);
      }
      if (!std::isfinite(V)) V = 0;
      return (V - L.Min) / (L.Max - L.Min);
    }
    if (L.Format == SAMPLEFORMAT_INT) {
      // Signed 8-bit samples are levels of 0..127 (negative ones black), wider ones are offset
      // by half their range, as other readers show them.
      double V;
      if (L.Bits == 8) V = std::max(0, int(int8_t(Row[Index])));
      else if (L.Bits == 16) {
        int16_t I;
        std::memcpy(&I, Row + Index * 2, 2);
        V = I + 32768.0;
      } else {
        int32_t I;
        std::memcpy(&I, Row + Index * 4, 4);
        V = I + 2147483648.0;
      }
      return (V - L.Min) / (L.Max - L.Min);
    }
    switch (L.Bits) {
    case 8:
      return Row[Index] / 255.0;
    case 16: {
      uint16_t V;
      std::memcpy(&V, Row + Index * 2, 2);
      return V / 65535.0;
    }
    case 24: {
      // libtiff hands 24-bit samples over in the machine's byte order.
      const uint8_t *P = Row + Index * 3;
      uint32_t V = 0;
      if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) V = P[0] | P[1] << 8 | P[2] << 16;
      else V = P[2] | P[1] << 8 | P[0] << 16;
      return V / FMaxInt;
    }
    case 32: {
      uint32_t V;
      std::memcpy(&V, Row + Index * 4, 4);
      return (V - L.Min) / (L.Max - L.Min);
    }
    default: {
      // Packed samples of fewer bits, first bit highest.
      uint64_t Bit = Index * L.Bits, V = 0;
      for (int K = 0; K < L.Bits; ++K, ++Bit)
        V = (V << 1) | ((Row[Bit >> 3] >> (7 - (Bit & 7))) & 1);
      return double(V) / FMaxInt;
    }
    }
  }

private:
  static double HalfToDouble(uint16_t H) {
    const int Exponent = (H >> 10) & 31, Mantissa = H & 1023;
    const double Sign = (H & 0x8000) ? -1 : 1;
    if (Exponent == 0) return Sign * std::ldexp(Mantissa, -24);
    if (Exponent == 31) return 0;
    return Sign * std::ldexp(Mantissa + 1024, Exponent - 25);
  }
  const TLayout &L;
  double FMaxInt;
};

// Calls Visit(Row, Index, S, X, Y) for sample S of every pixel (X, Y), Index being its place
// in Row, for the colour samples and the alpha only: other extra samples are not visited, and
// their planes are not read.
template <typename F> void EachSample(TIFF *Tiff, const TLayout &L, F &&Visit) {
  std::vector<int> Used;
  for (int S = 0; S < std::min<int>(L.Colours, L.Samples); ++S)
    Used.push_back(S);
  if (L.Alpha >= L.Colours && L.Alpha < L.Samples) Used.push_back(L.Alpha);
  const bool Separate = L.Planar == PLANARCONFIG_SEPARATE;
  const std::vector<int> Planes = Separate ? Used : std::vector<int>{0};
  const int PerPixel = Separate ? 1 : L.Samples;
  // The used samples of pixel X, at Offset in Row, of plane P.
  auto Pixel = [&](const uint8_t *Row, uint64_t Offset, int P, uint32_t X, uint32_t Y) {
    if (Separate) Visit(Row, Offset, P, X, Y);
    else
      for (const int S : Used)
        Visit(Row, Offset * PerPixel + S, S, X, Y);
  };
  if (TIFFIsTiled(Tiff)) {
    uint32_t TileW = 0, TileH = 0;
    TIFFGetField(Tiff, TIFFTAG_TILEWIDTH, &TileW);
    TIFFGetField(Tiff, TIFFTAG_TILELENGTH, &TileH);
    const tmsize_t Size = TIFFTileSize(Tiff);
    if (TileW == 0 || TileH == 0 || Size <= 0) Corrupted();
    std::vector<uint8_t> Tile(static_cast<size_t>(Size));
    const tmsize_t RowBytes = TIFFTileRowSize(Tiff);
    for (const int P : Planes)
      for (uint32_t Y0 = 0; Y0 < L.Height; Y0 += TileH)
        for (uint32_t X0 = 0; X0 < L.Width; X0 += TileW) {
          if (TIFFReadTile(Tiff, Tile.data(), X0, Y0, 0, uint16_t(P)) < 0) Corrupted();
          for (uint32_t Y = Y0; Y < std::min(L.Height, Y0 + TileH); ++Y) {
            const uint8_t *Row = Tile.data() + size_t(Y - Y0) * size_t(RowBytes);
            for (uint32_t X = X0; X < std::min(L.Width, X0 + TileW); ++X)
              Pixel(Row, X - X0, P, X, Y);
          }
        }
  } else {
    std::vector<uint8_t> Row(size_t(TIFFScanlineSize(Tiff)));
    if (Row.empty()) Corrupted();
    for (const int P : Planes)
      for (uint32_t Y = 0; Y < L.Height; ++Y) {
        if (TIFFReadScanline(Tiff, Row.data(), Y, uint16_t(P)) < 0) Corrupted();
        for (uint32_t X = 0; X < L.Width; ++X)
          Pixel(Row.data(), X, P, X, Y);
      }
  }
}

// Stretches the samples of L from their lowest to their highest value: always for 32-bit
// integers (whose full range no writer fills), for floats without a stated range when they
// run outside 0..1.
void FindRange(TIFF *Tiff, TLayout &L) {
  TLayout Raw = L;
  Raw.Min = 0, Raw.Max = 1;
  const TSampleRow Samples(Raw);
  double Low = INFINITY, High = -INFINITY;
  EachSample(Tiff, L, [&](const uint8_t *Row, uint64_t Index, int S, uint32_t, uint32_t) {
    if (S == L.Alpha) return;
    const double V = Samples.Get(Row, Index);
    Low = std::min(Low, V), High = std::max(High, V);
  });
  if (!(Low <= High)) return;
  if (L.Format == SAMPLEFORMAT_IEEEFP && Low >= L.Min && High <= L.Max) return;
  L.Min = Low, L.Max = High > Low ? High : Low + 1;
}

// Grey and RGB pictures, sample by sample.
void ReadDirect(TIFF *Tiff, TLayout L, TBitmap32 &Bitmap) {
  // Alpha is a share of its nominal range, whatever range the colours are spread over.
  TLayout AlphaLayout = L;
  if (L.Format == SAMPLEFORMAT_IEEEFP) AlphaLayout.Min = 0, AlphaLayout.Max = 1;
  else if (L.Format == SAMPLEFORMAT_UINT && L.Bits == 32) AlphaLayout.Min = 0, AlphaLayout.Max = 4294967295.0;
  const TSampleRow AlphaSamples(AlphaLayout);
  if (L.Stretch) FindRange(Tiff, L);
  const TSampleRow Samples(L);
  std::fill(Bitmap.Bits(), Bitmap.Bits() + Bitmap.CellCount(), TColor32::FromChannels(0, 0, 0, 255));
  const bool MinIsWhite = L.Photometric == PHOTOMETRIC_MINISWHITE;
  // Sample S of pixel X in Row into the bitmap at (X, Y).
  auto Put = [&](const uint8_t *Row, uint64_t Index, int S, uint32_t X, uint32_t Y) {
    const double V = S == L.Alpha ? AlphaSamples.Get(Row, Index) : Samples.Get(Row, Index);
    TColor32 &C = Bitmap.ScanLine(int(Y))[X];
    const uint8_t B = To8(S < L.Colours && MinIsWhite ? 1 - V : V);
    if (S == L.Alpha) {
      C.ARGB = (C.ARGB & 0x00FFFFFFu) | uint32_t(B) << 24;
    } else if (S < L.Colours) {
      if (L.Colours == 1) C.ARGB = (C.ARGB & 0xFF000000u) | uint32_t(B) * 0x010101u;
      else {
        const int Shift = 16 - 8 * S;
        C.ARGB = (C.ARGB & ~(0xFFu << Shift)) | uint32_t(B) << Shift;
      }
    }
  };
  EachSample(Tiff, L, Put);
  if (L.Alpha < 0) return;
  TColor32 *Px = Bitmap.Bits();
  for (size_t I = 0; I < Bitmap.CellCount(); ++I)
    if (L.Associated) {
      const uint8_t A = Px[I].A();
      Px[I] = TColor32::FromChannels(Unpremultiply(Px[I].R(), A), Unpremultiply(Px[I].G(), A), Unpremultiply(Px[I].B(), A), A);
    }
}

// CIELab pictures of 8 or 16 bits in strips with samples together (a and b signed, or offset
// by half their range in the ICC form), converted to sRGB from the file's white point, D50
// where it names none.
bool ReadLab(TIFF *Tiff, const TLayout &L, TBitmap32 &Bitmap) {
  const bool Icc = L.Photometric == PHOTOMETRIC_ICCLAB;
  if ((L.Bits != 8 && L.Bits != 16) || L.Samples < 3 || L.Planar != PLANARCONFIG_CONTIG || TIFFIsTiled(Tiff) ||
      L.Format == SAMPLEFORMAT_IEEEFP)
    return false;
  std::vector<uint8_t> Row(size_t(TIFFScanlineSize(Tiff)));
  if (Row.empty()) Corrupted();
  auto Sample = [&](uint32_t X, int S) -> double {
    const size_t I = size_t(X) * L.Samples + size_t(S);
    if (L.Bits == 8) return S == 0 ? Row[I] * 100.0 / 255 : Icc ? Row[I] - 128.0 : double(int8_t(Row[I]));
    uint16_t V;
    std::memcpy(&V, Row.data() + I * 2, 2);
    return S == 0 ? V * 100.0 / 65535 : Icc ? V / 256.0 - 128 : int16_t(V) / 256.0;
  };
  float *White = nullptr;
  const bool HasWhite = TIFFGetField(Tiff, TIFFTAG_WHITEPOINT, &White) && White;
  const TLabToSrgb ToSrgb(HasWhite ? White[0] : TLabToSrgb::D50X, HasWhite ? White[1] : TLabToSrgb::D50Y);
  for (uint32_t Y = 0; Y < L.Height; ++Y) {
    if (TIFFReadScanline(Tiff, Row.data(), Y, 0) < 0) Corrupted();
    TColor32 *Out = Bitmap.ScanLine(int(Y));
    for (uint32_t X = 0; X < L.Width; ++X)
      Out[X] = ToSrgb(Sample(X, 0), Sample(X, 1), Sample(X, 2));
  }
  return true;
}

// Palette pictures of 1 to 16 bits, in strips or tiles, with their alpha sample; false
// without a colour map.
bool ReadPalette(TIFF *Tiff, const TLayout &L, TBitmap32 &Bitmap) {
  uint16_t *Red = nullptr, *Green = nullptr, *Blue = nullptr;
  if (L.Bits < 1 || L.Bits > 16 || !TIFFGetField(Tiff, TIFFTAG_COLORMAP, &Red, &Green, &Blue) || !Red || !Green || !Blue)
    return false;
  const size_t Entries = size_t(1) << L.Bits;
  // The map holds 16-bit levels; some writers store 8-bit ones (no value above 255).
  bool Eight = true;
  for (size_t I = 0; I < Entries && Eight; ++I)
    Eight = Red[I] < 256 && Green[I] < 256 && Blue[I] < 256;
  auto Level = [Eight](uint16_t V) { return uint8_t(Eight ? V : V * 255u / 65535u); };
  std::vector<uint32_t> Colours(Entries);
  for (size_t I = 0; I < Entries; ++I)
    Colours[I] = TColor32::FromChannels(Level(Red[I]), Level(Green[I]), Level(Blue[I]), 0).ARGB;
  const TSampleRow Samples(L);
  const double Last = double(Entries - 1);
  std::fill(Bitmap.Bits(), Bitmap.Bits() + Bitmap.CellCount(), TColor32::FromChannels(0, 0, 0, 255));
  EachSample(Tiff, L, [&](const uint8_t *Row, uint64_t Index, int S, uint32_t X, uint32_t Y) {
    TColor32 &C = Bitmap.ScanLine(int(Y))[X];
    if (S == 0)
      C.ARGB = (C.ARGB & 0xFF000000u) | Colours[size_t(std::lround(Samples.Get(Row, Index) * Last))];
    else if (S == L.Alpha)
      C.ARGB = (C.ARGB & 0x00FFFFFFu) | uint32_t(To8(Samples.Get(Row, Index))) << 24;
  });
  if (L.Alpha >= 0 && L.Associated) {
    TColor32 *Px = Bitmap.Bits();
    for (size_t I = 0; I < Bitmap.CellCount(); ++I) {
      const uint8_t A = Px[I].A();
      Px[I] = TColor32::FromChannels(Unpremultiply(Px[I].R(), A), Unpremultiply(Px[I].G(), A), Unpremultiply(Px[I].B(), A), A);
    }
  }
  return true;
}

// Every other kind through libtiff's conversion to premultiplied RGBA, bottom row first;
// false for a kind the conversion does not take.
bool ReadConverted(TIFF *Tiff, const TLayout &L, TBitmap32 &Bitmap) {
  char Message[1024] = "";
  TIFFRGBAImage Image;
  if (!TIFFRGBAImageOK(Tiff, Message) || !TIFFRGBAImageBegin(&Image, Tiff, 0, Message)) return false;
  const TFinally End([&Image] { TIFFRGBAImageEnd(&Image); });
  const bool HasAlpha = Image.alpha != 0;
  const bool Associated = Image.alpha == EXTRASAMPLE_ASSOCALPHA || Image.alpha == EXTRASAMPLE_UNASSALPHA;
  std::vector<uint32_t> Raster(size_t(L.Width) * L.Height);
  // Rows as stored; the orientation is applied afterwards, as for every TIFF.
  Image.req_orientation = Image.orientation;
  if (!TIFFRGBAImageGet(&Image, Raster.data(), L.Width, L.Height)) Corrupted();
  for (uint32_t Y = 0; Y < L.Height; ++Y) {
    TColor32 *Out = Bitmap.ScanLine(int(Y));
    const uint32_t *In = Raster.data() + size_t(Y) * L.Width;
    for (uint32_t X = 0; X < L.Width; ++X) {
      const uint32_t P = In[X];
      const uint8_t A = HasAlpha ? uint8_t(TIFFGetA(P)) : 255;
      uint8_t R = uint8_t(TIFFGetR(P)), G = uint8_t(TIFFGetG(P)), B = uint8_t(TIFFGetB(P));
      if (HasAlpha && Associated) R = Unpremultiply(R, A), G = Unpremultiply(G, A), B = Unpremultiply(B, A);
      Out[X] = TColor32::FromChannels(R, G, B, A);
    }
  }
  return true;
}
} // namespace

namespace {
// A one-dimensional G3 fax in strips by the program's own line decoder, for the files that
// libtiff refuses (lines without end-of-line codes among them); false when it cannot read
// every line either. No strip is larger than the file of FileSize bytes.
bool ReadFaxStrips(TIFF *Tiff, const TLayout &L, size_t FileSize, TBitmap32 &Bitmap) {
  uint32_t RowsPerStrip = L.Height;
  TIFFGetFieldDefaulted(Tiff, TIFFTAG_ROWSPERSTRIP, &RowsPerStrip);
  uint16_t FillOrder = FILLORDER_MSB2LSB;
  TIFFGetFieldDefaulted(Tiff, TIFFTAG_FILLORDER, &FillOrder);
  RowsPerStrip = std::clamp<uint32_t>(RowsPerStrip, 1, L.Height);
  const size_t Stride = (size_t(L.Width) + 7) / 8;
  std::vector<uint8_t> Lines(Stride * RowsPerStrip), Raw;
  const bool MinIsWhite = L.Photometric == PHOTOMETRIC_MINISWHITE;
  for (uint32_t First = 0, Strip = 0; First < L.Height; First += RowsPerStrip, ++Strip) {
    const tmsize_t Size = TIFFRawStripSize(Tiff, Strip);
    if (Size <= 0 || uint64_t(Size) > FileSize) return false;
    Raw.resize(size_t(Size));
    if (TIFFReadRawStrip(Tiff, Strip, Raw.data(), Size) != Size) return false;
    const uint32_t Rows = std::min(RowsPerStrip, L.Height - First);
    if (DecodeFaxLines(Raw.data(), Raw.size(), FillOrder == FILLORDER_LSB2MSB, L.Width, Rows, Lines.data(), Stride) != Rows)
      return false;
    for (uint32_t Y = 0; Y < Rows; ++Y) {
      const uint8_t *In = Lines.data() + size_t(Y) * Stride;
      TColor32 *Out = Bitmap.ScanLine(int(First + Y));
      for (uint32_t X = 0; X < L.Width; ++X) {
        const bool Set = (In[X >> 3] >> (7 - (X & 7))) & 1;
        const uint8_t Level = Set == MinIsWhite ? 0 : 255;
        Out[X] = TColor32::FromChannels(Level, Level, Level);
      }
    }
  }
  return true;
}

// A bilevel picture in strips, reduced by Factor on each side to the grey of the pixels each
// output pixel covers.
void ReadReducedBilevel(TIFF *Tiff, uint32_t Width, uint32_t Height, uint32_t Factor, TBitmap32 &Bitmap) {
  uint16_t Photometric = PHOTOMETRIC_MINISWHITE;
  TIFFGetFieldDefaulted(Tiff, TIFFTAG_PHOTOMETRIC, &Photometric);
  const uint32_t OW = (Width + Factor - 1) / Factor, OH = (Height + Factor - 1) / Factor;
  Bitmap.SetSizeUninitialised(int(OW), int(OH));
  std::vector<uint8_t> Row(size_t(TIFFScanlineSize(Tiff)));
  if (Row.empty() || Row.size() * 8 < Width) Corrupted();
  std::vector<uint32_t> Ones(OW);
  for (uint32_t OY = 0; OY < OH; ++OY) {
    std::fill(Ones.begin(), Ones.end(), 0);
    const uint32_t Y0 = OY * Factor, Y1 = std::min(Height, Y0 + Factor);
    for (uint32_t Y = Y0; Y < Y1; ++Y) {
      if (TIFFReadScanline(Tiff, Row.data(), Y, 0) < 0) Corrupted();
      for (uint32_t X = 0; X < Width; ++X)
        Ones[X / Factor] += (Row[X >> 3] >> (7 - (X & 7))) & 1;
    }
    TColor32 *Out = Bitmap.ScanLine(int(OY));
    for (uint32_t OX = 0; OX < OW; ++OX) {
      const uint32_t Cells = (std::min(Width, (OX + 1) * Factor) - OX * Factor) * (Y1 - Y0);
      uint32_t Level = (Ones[OX] * 255 + Cells / 2) / Cells;
      if (Photometric == PHOTOMETRIC_MINISWHITE) Level = 255 - Level;
      Out[OX] = TColor32::FromChannels(uint8_t(Level), uint8_t(Level), uint8_t(Level));
    }
  }
}
} // namespace

void TTiffReader::Decode(TBitmap32 &Bitmap, int, int) {
  TIFF *Tiff = FState->Tiff;
  if (FState->Reduce > 1) {
    uint32_t W = 0, H = 0;
    TIFFGetField(Tiff, TIFFTAG_IMAGEWIDTH, &W);
    TIFFGetField(Tiff, TIFFTAG_IMAGELENGTH, &H);
    ReadReducedBilevel(Tiff, W, H, FState->Reduce, Bitmap);
    ApplyOrientation(Bitmap, FInfo.Orientation);
    FInfo.Width = Bitmap.Width();
    FInfo.Height = Bitmap.Height();
    return;
  }
  TLayout L{};
  TIFFGetField(Tiff, TIFFTAG_IMAGEWIDTH, &L.Width);
  TIFFGetField(Tiff, TIFFTAG_IMAGELENGTH, &L.Height);
  TIFFGetFieldDefaulted(Tiff, TIFFTAG_BITSPERSAMPLE, &L.Bits);
  TIFFGetFieldDefaulted(Tiff, TIFFTAG_SAMPLESPERPIXEL, &L.Samples);
  TIFFGetFieldDefaulted(Tiff, TIFFTAG_SAMPLEFORMAT, &L.Format);
  TIFFGetFieldDefaulted(Tiff, TIFFTAG_PLANARCONFIG, &L.Planar);
  uint16_t Photometric = 0xFFFF;
  uint16_t Compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(Tiff, TIFFTAG_COMPRESSION, &Compression);
  // Without the tag, a fax is white on zero, as fax machines write it.
  const bool Fax = Compression == COMPRESSION_CCITTRLE || Compression == COMPRESSION_CCITTFAX3 ||
                   Compression == COMPRESSION_CCITTFAX4 || Compression == COMPRESSION_CCITTRLEW;
  if (!TIFFGetField(Tiff, TIFFTAG_PHOTOMETRIC, &Photometric))
    Photometric = L.Samples >= 3 ? PHOTOMETRIC_RGB : Fax ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
  L.Photometric = Photometric;
  uint16_t ExtraCount = 0;
  uint16_t *Extra = nullptr;
  TIFFGetField(Tiff, TIFFTAG_EXTRASAMPLES, &ExtraCount, &Extra);
  const bool Grey = Photometric == PHOTOMETRIC_MINISBLACK || Photometric == PHOTOMETRIC_MINISWHITE;
  const bool Palette = Photometric == PHOTOMETRIC_PALETTE;
  L.Colours = Grey || Palette ? 1 : 3;
  if (L.Samples > L.Colours) {
    const int Kind = ExtraCount > 0 && Extra ? Extra[0] : (L.Samples == L.Colours + 1 ? EXTRASAMPLE_ASSOCALPHA : -1);
    if (Kind == EXTRASAMPLE_ASSOCALPHA || Kind == EXTRASAMPLE_UNASSALPHA) {
      L.Alpha = L.Colours;
      L.Associated = Kind == EXTRASAMPLE_ASSOCALPHA;
    }
  }
  const bool Signed = L.Format == SAMPLEFORMAT_INT;
  if (L.Format == SAMPLEFORMAT_IEEEFP) {
    double Min = 0, Max = 1;
    if (TIFFGetField(Tiff, TIFFTAG_SMINSAMPLEVALUE, &Min) && TIFFGetField(Tiff, TIFFTAG_SMAXSAMPLEVALUE, &Max) && Max > Min)
      L.Min = Min, L.Max = Max;
    else
      L.Stretch = true;
  } else if (L.Bits == 32) {
    L.Stretch = true;
  } else if (Signed && L.Bits < 32) {
    L.Max = double((uint64_t(1) << L.Bits) - 1);
  }
  const bool IntegerBits = L.Format != SAMPLEFORMAT_IEEEFP &&
                           (Signed ? L.Bits == 8 || L.Bits == 16 || L.Bits == 32 : L.Bits >= 1 && L.Bits <= 32);
  const bool FloatBits = L.Format == SAMPLEFORMAT_IEEEFP && (L.Bits == 16 || L.Bits == 32 || L.Bits == 64);
  const bool Direct = (Grey || Photometric == PHOTOMETRIC_RGB) && L.Samples >= L.Colours && (IntegerBits || FloatBits);
  Bitmap.SetSizeUninitialised(int(L.Width), int(L.Height));
  const bool Lab = Photometric == PHOTOMETRIC_CIELAB || Photometric == PHOTOMETRIC_ICCLAB;
  uint32_t FaxOptions = 0;
  TIFFGetField(Tiff, TIFFTAG_GROUP3OPTIONS, &FaxOptions);
  const bool Fax1D = Compression == COMPRESSION_CCITTFAX3 && !(FaxOptions & GROUP3OPT_2DENCODING) && L.Bits == 1 &&
                     L.Samples == 1 && !TIFFIsTiled(Tiff) && Grey;
  if (Direct) {
    try {
      ReadDirect(Tiff, L, Bitmap);
    } catch (const EPictureError &) {
      if (!Fax1D || !ReadFaxStrips(Tiff, L, size_t(FState->Bytes.size()), Bitmap)) throw;
    }
  } else if (Lab && ReadLab(Tiff, L, Bitmap)) {
  } else if (Palette && IntegerBits && !Signed && ReadPalette(Tiff, L, Bitmap)) {
  } else if (Photometric != PHOTOMETRIC_SEPARATED && L.Format != SAMPLEFORMAT_IEEEFP && !Signed &&
             ReadConverted(Tiff, L, Bitmap)) {
  } else {
    // CMYK (with its profile, alpha and every depth), wide palettes, LogLuv and the other
    // kinds that libtiff's conversion leaves out. ImageMagick leaves the orientation as
    // stored.
    ReadWithMagick(FState->Bytes, "TIFF", Bitmap);
    if (uint32_t(Bitmap.Width()) != L.Width || uint32_t(Bitmap.Height()) != L.Height) Corrupted();
  }
  ApplyOrientation(Bitmap, FInfo.Orientation);
  FInfo.Width = Bitmap.Width();
  FInfo.Height = Bitmap.Height();
  ApplyPictureColorProfile(Bitmap, FInfo.ColorProfile);
}
