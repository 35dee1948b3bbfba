#include "platform/imaging/psdmerged.h"

#include "platform/gfx/bitmap32.h"
#include "platform/imaging/colormanagement.h"
#include "platform/imaging/orientation.h"
#include "platform/imaging/pictureerror.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {
class TCursor {
public:
  TCursor(const QByteArray &Bytes) : FData(reinterpret_cast<const uint8_t *>(Bytes.constData())), FSize(size_t(Bytes.size())) {}
  bool Has(size_t N) const { return FAt <= FSize && FSize - FAt >= N; }
  uint64_t Get(int Bytes) {
    if (!Has(size_t(Bytes))) throw 0;
    uint64_t V = 0;
    for (int I = 0; I < Bytes; ++I)
      V = V << 8 | FData[FAt++];
    return V;
  }
  void Skip(uint64_t N) {
    if (!Has(size_t(N)) || N > FSize) throw 0;
    FAt += size_t(N);
  }
  const uint8_t *Here() const { return FData + FAt; }
  size_t At() const { return FAt; }

private:
  const uint8_t *FData;
  size_t FSize, FAt = 0;
};

// One channel's rows of PackBits data into Into (Width bytes a row).
void Unpack(TCursor &C, const std::vector<uint64_t> &Counts, size_t First, uint32_t Width, uint32_t Height, uint8_t *Into) {
  for (uint32_t Y = 0; Y < Height; ++Y) {
    const uint64_t Count = Counts[First + Y];
    if (!C.Has(size_t(Count))) throw 0;
    const uint8_t *P = C.Here(), *End = P + Count;
    uint8_t *Out = Into + size_t(Y) * Width, *OutEnd = Out + Width;
    while (P < End && Out < OutEnd) {
      const int N = int8_t(*P++);
      if (N >= 0) {
        for (int K = 0; K <= N && P < End && Out < OutEnd; ++K)
          *Out++ = *P++;
      } else if (N != -128 && P < End) {
        const uint8_t V = *P++;
        for (int K = 0; K < 1 - N && Out < OutEnd; ++K)
          *Out++ = V;
      }
    }
    C.Skip(Count);
  }
}
} // namespace


namespace {
struct TSpot {
  uint8_t R, G, B;
};

// The header, palette, spot colours and merged channels of a PSD/PSB file.
struct TPsd {
  uint32_t Width = 0, Height = 0;
  int Channels = 0, Depth = 0, Mode = 0;
  std::vector<uint8_t> Palette;
  int Transparent = -1;
  // The colour of each channel beyond the colour ones (alpha channels: none).
  std::vector<std::optional<TSpot>> Extra;
  std::vector<uint8_t> Planes; // 8-bit channels, one after the other
};

int ColourChannels(int Mode) { return Mode == 3 ? 3 : Mode == 4 ? 4 : 1; }
// The format allows 56 channels.
constexpr int MaxChannels = 56;

// The display information of the extra channels (resource 1077): spot channels in RGB or in
// Lab, read against D65 (so that the Lab the writers give of the sRGB primaries, as of the
// cyan and magenta inks of a multichannel file, gives those primaries).
void ReadDisplayInfo(TCursor R, uint64_t Size, std::vector<std::optional<TSpot>> &Extra) {
  const size_t End = R.At() + size_t(Size);
  R.Get(4); // version
  while (R.At() + 13 <= End) {
    const int Space = int(R.Get(2));
    const uint64_t C0 = R.Get(2), C1 = R.Get(2), C2 = R.Get(2);
    R.Get(2);
    R.Get(2); // opacity
    const int Kind = int(R.Get(1));
    if (Kind == 2 && Space == 0) {
      Extra.push_back(TSpot{uint8_t(C0 >> 8), uint8_t(C1 >> 8), uint8_t(C2 >> 8)});
    } else if (Kind == 2 && Space == 7) {
      static const TLabToSrgb ToSrgb(TLabToSrgb::D65X, TLabToSrgb::D65Y);
      const TColor32 C = ToSrgb(double(C0) / 100, int16_t(C1) / 100.0, int16_t(C2) / 100.0);
      Extra.push_back(TSpot{C.R(), C.G(), C.B()});
    } else {
      Extra.push_back(std::nullopt);
    }
  }
}

// Paper printed with an ink of the colour at the amount a stored (inverted) sample gives.
TColor32 PrintInk(TColor32 Paper, const TSpot &Ink, uint8_t Stored) {
  const int A = 255 - Stored;
  if (A == 0) return Paper;
  auto Mix = [A](int C, int S) { return uint8_t((C * (255 - A + A * S / 255) + 127) / 255); };
  return TColor32::FromChannels(Mix(Paper.R(), Ink.R), Mix(Paper.G(), Ink.G), Mix(Paper.B(), Ink.B), Paper.A());
}

// Reads the file up to its merged channels; Wanted channels of them (at most the file's).
// False for another kind of file; throws 0 for damaged data.
bool ReadPsd(const QByteArray &Bytes, TPsd &P, int Wanted) {
  TCursor C(Bytes);
  if (C.Get(4) != 0x38425053) return false; // "8BPS"
  const int Version = int(C.Get(2));
  if (Version != 1 && Version != 2) return false;
  C.Skip(6);
  P.Channels = int(C.Get(2));
  P.Height = uint32_t(C.Get(4)), P.Width = uint32_t(C.Get(4));
  P.Depth = int(C.Get(2)), P.Mode = int(C.Get(2));
  if (P.Depth != 8 || ((P.Mode < 1 || P.Mode > 4) && P.Mode != 7) || P.Channels < ColourChannels(P.Mode) ||
      P.Channels > MaxChannels)
    return false;
  CheckPictureSize(P.Width, P.Height);
  const uint64_t ModeData = C.Get(4);
  if (P.Mode == 2) {
    if (ModeData < 768) return false;
    if (!C.Has(768)) throw 0;
    P.Palette.assign(C.Here(), C.Here() + 768);
  }
  C.Skip(ModeData);
  const uint64_t ResourcesLength = C.Get(4);
  {
    TCursor R = C;
    const size_t End = C.At() + size_t(ResourcesLength);
    C.Skip(ResourcesLength);
    // A damaged resource ends the resources, not the picture.
    try {
      while (R.At() + 12 <= End && R.Get(4) == 0x3842494D) { // "8BIM"
        const int Id = int(R.Get(2));
        const uint64_t NameLength = R.Get(1);
        R.Skip(NameLength + ((NameLength + 1) & 1));
        const uint64_t Size = R.Get(4);
        if (Id == 1047 && Size >= 2) P.Transparent = int(TCursor(R).Get(2));
        if (Id == 1077) ReadDisplayInfo(R, Size, P.Extra);
        R.Skip(Size + (Size & 1));
      }
    } catch (int) {
    }
  }
  C.Skip(C.Get(Version == 2 ? 8 : 4)); // layers and masks
  const int Compression = int(C.Get(2));
  const int Used = std::min(P.Channels, Wanted);
  const size_t Plane = size_t(P.Width) * P.Height;
  if (Compression == 0) {
    if (!C.Has(Plane * size_t(Used))) throw 0;
    P.Planes.assign(C.Here(), C.Here() + Plane * size_t(Used));
  } else if (Compression == 1) {
    // The row lengths of every channel, then the rows: both must be in the file, and the rows
    // of the channels used must be able to fill them (a run of two bytes gives at most 128).
    const int CountBytes = Version == 2 ? 4 : 2;
    if (!C.Has(size_t(P.Channels) * P.Height * size_t(CountBytes))) throw 0;
    std::vector<uint64_t> Counts(size_t(P.Channels) * P.Height);
    for (uint64_t &N : Counts)
      N = C.Get(CountBytes);
    uint64_t Coded = 0;
    for (size_t I = 0; I < size_t(Used) * P.Height; ++I)
      Coded += Counts[I];
    if (!C.Has(size_t(Coded)) || Coded * 64 < Plane * size_t(Used)) throw 0;
    P.Planes.assign(Plane * size_t(Used), 0);
    for (int K = 0; K < Used; ++K)
      Unpack(C, Counts, size_t(K) * P.Height, P.Width, P.Height, P.Planes.data() + size_t(K) * Plane);
  } else {
    return false;
  }
  return true;
}
} // namespace

bool ReadPsdMergedPicture(const QByteArray &Bytes, TBitmap32 &Bitmap) {
  try {
    TPsd P;
    // The colour channels and one of alpha; further (spot) channels are left out.
    if (!ReadPsd(Bytes, P, 4) || P.Mode == 4) return false;
    const int Colours = ColourChannels(P.Mode);
    const int Used = int(P.Planes.size() / (size_t(P.Width) * P.Height));
    const size_t Plane = size_t(P.Width) * P.Height;
    Bitmap.SetSizeUninitialised(int(P.Width), int(P.Height));
    TColor32 *Out = Bitmap.Bits();
    const uint8_t *Q = P.Planes.data();
    if (P.Mode == 7) {
      // Multichannel: every channel is an ink on white paper, in its display colour; without
      // one, a single ink is black, two are cyan and magenta.
      const TSpot Defaults[2][2] = {{{0, 0, 0}, {0, 0, 0}}, {{0, 255, 255}, {255, 0, 255}}};
      const bool Listed = int(P.Extra.size()) == P.Channels;
      std::fill(Out, Out + Plane, TColor32::FromChannels(255, 255, 255));
      for (int K = 0; K < std::min(Used, 2); ++K) {
        const TSpot Ink = Listed && P.Extra[size_t(K)] ? *P.Extra[size_t(K)] : Defaults[std::min(Used, 2) - 1][K];
        for (size_t I = 0; I < Plane; ++I)
          Out[I] = PrintInk(Out[I], Ink, Q[size_t(K) * Plane + I]);
      }
      return true;
    }
    const bool Alpha = P.Mode != 2 && Used > Colours;
    for (size_t I = 0; I < Plane; ++I) {
      const uint8_t A = Alpha ? Q[size_t(Colours) * Plane + I] : 255;
      if (P.Mode == 2) {
        const uint8_t V = Q[I];
        Out[I] = TColor32::FromChannels(P.Palette[V], P.Palette[256 + V], P.Palette[512 + V], V == P.Transparent ? 0 : 255);
      } else if (P.Mode == 1) {
        Out[I] = TColor32::FromChannels(Q[I], Q[I], Q[I], A);
      } else {
        Out[I] = TColor32::FromChannels(Q[I], Q[Plane + I], Q[2 * Plane + I], A);
      }
    }
    return true;
  } catch (int) {
    return false;
  }
}

void ApplyPsdSpotChannels(const QByteArray &Bytes, TBitmap32 &Bitmap) {
  try {
    TPsd P;
    if (!ReadPsd(Bytes, P, 0)) return;
    const int Colours = ColourChannels(P.Mode);
    bool Any = false;
    for (const auto &S : P.Extra)
      Any = Any || S.has_value();
    if (!Any || P.Channels <= Colours || int(P.Width) != Bitmap.Width() || int(P.Height) != Bitmap.Height()) return;
    const int Used = std::min(P.Channels, Colours + int(P.Extra.size()));
    if (!ReadPsd(Bytes, P, Used)) return;
    const size_t Plane = size_t(P.Width) * P.Height;
    TColor32 *Out = Bitmap.Bits();
    // Each spot ink darkens the picture towards its colour by its amount (stored inverted).
    for (int K = Colours; K < Used; ++K) {
      const auto &Spot = P.Extra[size_t(K - Colours)];
      if (!Spot) continue;
      const uint8_t *Ink = P.Planes.data() + size_t(K) * Plane;
      for (size_t I = 0; I < Plane; ++I)
        Out[I] = PrintInk(Out[I], *Spot, Ink[I]);
    }
  } catch (int) {
  }
}

int ReadPsdOrientation(const QByteArray &Bytes) {
  try {
    TCursor C(Bytes);
    if (C.Get(4) != 0x38425053) return 1; // "8BPS"
    C.Skip(22);
    C.Skip(C.Get(4)); // mode data
    const uint64_t Length = C.Get(4);
    if (!C.Has(size_t(Length))) return 1;
    const size_t End = C.At() + size_t(Length);
    int FromXmp = 1;
    while (C.At() + 12 <= End && C.Get(4) == 0x3842494D) { // "8BIM"
      const int Id = int(C.Get(2));
      const uint64_t NameLength = C.Get(1);
      C.Skip(NameLength + ((NameLength + 1) & 1));
      const uint64_t Size = C.Get(4);
      if (!C.Has(size_t(Size))) return FromXmp;
      const QByteArray Data(reinterpret_cast<const char *>(C.Here()), qsizetype(Size));
      if (Id == 1058) { // EXIF data: a TIFF structure
        const QByteArray Payload = QByteArray("Exif\0\0", 6) + Data;
        return ReadExifOrientation(reinterpret_cast<const uint8_t *>(Payload.constData()), size_t(Payload.size()));
      }
      if (Id == 1060) { // XMP: tiff:Orientation as an attribute or an element
        static const QRegularExpression Tag(QStringLiteral("tiff:Orientation\\s*(?:=\\s*[\"']|>)\\s*([1-8])\\b"));
        const QRegularExpressionMatch M = Tag.match(QString::fromUtf8(Data));
        if (M.hasMatch()) FromXmp = M.captured(1).toInt();
      }
      C.Skip(Size + (Size & 1));
    }
    return FromXmp;
  } catch (int) {
    return 1;
  }
}
