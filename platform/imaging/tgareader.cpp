#include "platform/imaging/tgareader.h"

#include "platform/gfx/bitmap32.h"
#include "platform/imaging/pictureerror.h"

#include <QIODevice>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {
constexpr int HeaderSize = 18, FooterSize = 26;

uint32_t U16(const uint8_t *P) { return uint32_t(P[0]) | uint32_t(P[1]) << 8; }
uint32_t U32(const uint8_t *P) { return U16(P) | U16(P + 2) << 16; }

[[noreturn]] void Corrupted() { throw EPictureError(PictureMessages::Corrupted()); }

struct THeader {
  int IdLength, MapType, ImageType, MapFirst, MapLength, MapBits, Width, Height, Bits, Descriptor;
  bool Rle() const { return ImageType >= 9; }
  int Kind() const { return ImageType & 7; } // 1 mapped, 2 true colour, 3 grey
  int AlphaBits() const { return Descriptor & 15; }
};

THeader ReadHeader(const uint8_t *B) {
  return THeader{B[0], B[1], B[2], int(U16(B + 3)), int(U16(B + 5)), B[7], int(U16(B + 12)), int(U16(B + 14)),
                 B[16], B[17]};
}

bool ValidMapBits(int Bits) { return Bits == 15 || Bits == 16 || Bits == 24 || Bits == 32; }

// The header fields every TGA of the kinds read here has.
bool Plausible(const THeader &H) {
  if (H.MapType > 1 || H.Width == 0 || H.Height == 0) return false;
  if (H.MapType == 1 && (!ValidMapBits(H.MapBits) || H.MapLength == 0)) return false;
  switch (H.ImageType) {
  case 1:
  case 9:
    return H.MapType == 1 && (H.Bits == 8 || H.Bits == 16);
  case 2:
  case 10:
    return H.Bits == 15 || H.Bits == 16 || H.Bits == 24 || H.Bits == 32;
  case 3:
  case 11:
    return H.Bits == 8 || H.Bits == 16;
  default:
    return false;
  }
}

// A 15- or 16-bit value: five bits each of red, green and blue, the top bit alpha.
TColor32 Colour16(uint32_t V, bool UseAlpha) {
  auto Five = [](uint32_t C) { return uint8_t((C << 3) | (C >> 2)); };
  return TColor32::FromChannels(Five((V >> 10) & 31), Five((V >> 5) & 31), Five(V & 31),
                                UseAlpha ? ((V & 0x8000) ? 255 : 0) : 255);
}

// A colour of Bits bits stored little-endian at P (map entries and true-colour pixels).
TColor32 Colour(const uint8_t *P, int Bits, bool UseAlpha) {
  switch (Bits) {
  case 15:
  case 16:
    return Colour16(U16(P), UseAlpha && Bits == 16);
  case 24:
    return TColor32::FromChannels(P[2], P[1], P[0]);
  default:
    return TColor32::FromChannels(P[2], P[1], P[0], UseAlpha ? P[3] : 255);
  }
}

TColor32 Unpremultiplied(TColor32 C) {
  const uint32_t A = C.A();
  if (A == 0 || A == 255) return A == 0 ? TColor32::FromChannels(0, 0, 0, 0) : C;
  auto Un = [A](uint32_t V) { return uint8_t(std::min<uint32_t>(255, (V * 255 + A / 2) / A)); };
  return TColor32::FromChannels(Un(C.R()), Un(C.G()), Un(C.B()), uint8_t(A));
}
} // namespace

bool MayBeTga(const char *Data, qint64 Size) {
  if (Size < HeaderSize) return false;
  const THeader H = ReadHeader(reinterpret_cast<const uint8_t *>(Data));
  return Plausible(H);
}

TTgaReader::TTgaReader(QIODevice *Stream) {
  if (!Stream) Corrupted();
  FBytes = ReadPictureBytes(Stream, MaxBytes);
  if (FBytes.size() < HeaderSize) Corrupted();
  const THeader H = ReadHeader(reinterpret_cast<const uint8_t *>(FBytes.constData()));
  if (!Plausible(H)) Corrupted();
  if (H.Descriptor & 0xC0) throw EPictureError(PictureMessages::Unsupported(QStringLiteral("TGA")));
  CheckPictureSize(H.Width, H.Height);
  FInfo.Format = TPictureFormat::pfTga;
  FInfo.Width = H.Width;
  FInfo.Height = H.Height;
}

void TTgaReader::Decode(TBitmap32 &Bitmap, int, int) {
  const auto *B = reinterpret_cast<const uint8_t *>(FBytes.constData());
  const int64_t Size = FBytes.size();
  const THeader H = ReadHeader(B);

  // The 2.0 extension area may say that the alpha bits hold data to ignore (1, 2) or
  // premultiplied alpha (4). Its "no alpha" (0) is what writers leave in an area they fill
  // with zeros, also beside alpha they mean, as other readers take it.
  int AlphaKind = 3;
  if (Size >= HeaderSize + FooterSize && std::memcmp(B + Size - 18, "TRUEVISION-XFILE.", 18) == 0) {
    const int64_t Extension = U32(B + Size - FooterSize);
    if (Extension >= HeaderSize && Extension + 495 <= Size - FooterSize && U16(B + Extension) >= 495)
      AlphaKind = B[Extension + 494];
  }
  // 32-bit pixels carry alpha in their fourth byte also when the descriptor declares no
  // alpha bits, as many writers leave it (all zero then means opaque, below).
  const bool AlphaMeant = AlphaKind != 1 && AlphaKind != 2;
  const bool UseAlpha = (H.AlphaBits() > 0 || (H.Kind() == 2 && H.Bits == 32)) && AlphaMeant;
  const bool Premultiplied = UseAlpha && AlphaKind == 4;
  // A 16-bit colour has room for one alpha bit: the top bit counts when the descriptor declares
  // exactly one. Another count (such as 8) does not describe it and leaves its meaning unknown
  // (readers split on such files between the bit and its inverse): the colours are shown opaque.
  const bool Alpha16 = H.AlphaBits() == 1;

  // A 32-bit colour map carries alpha unless the extension area says otherwise.
  const bool MapAlpha = AlphaMeant && (H.MapBits == 32 || (UseAlpha && (H.MapBits != 16 || Alpha16)));
  int64_t At = HeaderSize + H.IdLength;
  std::vector<TColor32> Map;
  if (H.MapType == 1) {
    const int EntryBytes = (H.MapBits + 7) / 8;
    if (At + int64_t(H.MapLength) * EntryBytes > Size) Corrupted();
    Map.resize(size_t(H.MapLength));
    for (int I = 0; I < H.MapLength; ++I)
      Map[size_t(I)] = Colour(B + At + int64_t(I) * EntryBytes, H.MapBits, MapAlpha);
    At += int64_t(H.MapLength) * EntryBytes;
  }

  const int PixelBytes = (H.Bits + 7) / 8;
  auto Decode = [&](const uint8_t *P) -> TColor32 {
    switch (H.Kind()) {
    case 1: {
      const int64_t Index = int64_t(PixelBytes == 1 ? P[0] : U16(P)) - H.MapFirst;
      if (Index < 0 || Index >= int64_t(Map.size())) Corrupted();
      return Map[size_t(Index)];
    }
    case 3:
      return TColor32::FromChannels(P[0], P[0], P[0], PixelBytes == 2 && UseAlpha ? P[1] : 255);
    default:
      return Colour(P, H.Bits, UseAlpha && (H.Bits != 16 || Alpha16));
    }
  };

  // The data must be there before the bitmap is made: raw pixels whole, and run-length
  // packets at least one per 128 pixels.
  const int64_t Count = int64_t(H.Width) * H.Height;
  const int64_t Least = H.Rle() ? (Count + 127) / 128 * (1 + PixelBytes) : Count * PixelBytes;
  if (Size - At < Least) Corrupted();
  Bitmap.SetSizeUninitialised(H.Width, H.Height);
  const bool RightToLeft = H.Descriptor & 0x10, TopDown = H.Descriptor & 0x20;
  int64_t Done = 0;
  auto Put = [&](TColor32 C) {
    const int X = int(Done % H.Width), Y = int(Done / H.Width);
    Bitmap.ScanLine(TopDown ? Y : H.Height - 1 - Y)[RightToLeft ? H.Width - 1 - X : X] =
        Premultiplied ? Unpremultiplied(C) : C;
    ++Done;
  };
  if (!H.Rle()) {
    for (; Done < Count; At += PixelBytes)
      Put(Decode(B + At));
  } else {
    // Packets may run on across rows, as many writers make them.
    while (Done < Count) {
      if (At >= Size) Corrupted();
      const uint8_t Packet = B[At++];
      const int64_t Run = std::min<int64_t>((Packet & 0x7F) + 1, Count - Done);
      if (Packet & 0x80) {
        if (At + PixelBytes > Size) Corrupted();
        const TColor32 C = Decode(B + At);
        At += PixelBytes;
        for (int64_t I = 0; I < Run; ++I)
          Put(C);
      } else {
        if (At + Run * PixelBytes > Size) Corrupted();
        for (int64_t I = 0; I < Run; ++I, At += PixelBytes)
          Put(Decode(B + At));
      }
    }
  }
  if (UseAlpha || MapAlpha) OpaqueWhenAlphaIsZero(Bitmap);
}
