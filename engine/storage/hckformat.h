#pragma once
// The program's own lossless picture format ".hck": a 24-byte little-endian header and one
// page of byte planes (alpha, red, green, blue, grey), raw or packed with the byte codec.
// These functions are the reader and writer the raster-format registry and the picture
// plugin call; they raise ERasterError with the format's fixed messages.
//
// Everything read from a stream is checked before use: sizes are computed in 64 bits,
// lengths and page lengths are checked against the bytes the stream still holds, and planes
// against the page, so a bad file raises and never allocates from an unchecked value.

#include "engine/storage/rastererror.h"
#include "platform/gfx/bitmap32.h"

#include <array>
#include <cstdint>
#include <vector>

class QIODevice;

constexpr int HckHeaderSize = 24;

struct THckHeader {
  std::array<char, 4> Signature{'H', 'C', 'K', '\0'};
  int32_t Width = 0, Height = 0;
  int32_t PageCount = 1;
  uint8_t AlphaDepth = 8, RedDepth = 8, GreenDepth = 8, BlueDepth = 8, GreyDepth = 0;
  uint8_t Coding = 1; // 0 raw, 1 packed
  uint16_t Reserved = 0;

  // The 24 bytes as stored.
  std::array<uint8_t, HckHeaderSize> ToBytes() const;
  static THckHeader FromBytes(const uint8_t *Bytes);
  bool HasSignature() const { return Signature == std::array<char, 4>{'H', 'C', 'K', '\0'}; }
  // Bytes per pixel: (sum of the five depths + 7) div 8.
  int BytesPerPixel() const;
  // Raw page size S = width x bytes per pixel x height, in 64 bits, saturated (negative for
  // a negative width or height).
  int64_t PageSize() const;
};

// False for no stream; otherwise whether the 24 bytes at the current position begin with
// "HCK" and a zero byte. The position is left where it was.
bool HckCanRead(QIODevice *Stream);

// Reads the picture at the stream's position into Bitmap and returns the header read.
// A page size of 0 (an empty picture) leaves Bitmap untouched. When MaxWidth and MaxHeight
// ask for a smaller picture (0 < f = min(MaxWidth / width, MaxHeight / height) < 1), the
// rows are averaged into a bitmap of (Round(width f), Round(f height)), at least one pixel
// each way, as they are decoded (BoxDownsample's result), so the picture is never held at
// full size; a raw page of a seekable stream is read row by row, other pages are unpacked
// whole first. The picture cap holds for the size the bitmap gets; a page held in memory
// for a reduced load may take no more bytes than four per pixel of the cap. On failure
// Bitmap is left as it was.
THckHeader HckLoadFromStream(QIODevice *Stream, TBitmap32 &Bitmap, int MaxWidth = 0, int MaxHeight = 0,
                             int PageIndex = 0);

// Writes Bitmap at the stream's position: header (depths 8, 8, 8, 8, 0, packed, one page),
// then, unless the bitmap is empty, S, P and the P packed bytes. Returns the header written.
THckHeader HckSaveToStream(QIODevice *Stream, const TBitmap32 &Bitmap);

// The page of a written file: every pixel's alpha, red, green and blue in four planes.
std::vector<uint8_t> HckBitmapToPlanes(const TBitmap32 &Bitmap);
// Fills Bitmap (already Header.Width x Header.Height) from the PageLength bytes of a raw page
// by the header's depths; raises "Image file is corrupted" for an unsupported depth or a
// plane that runs past the page.
void HckPlanesToBitmap(const THckHeader &Header, const uint8_t *Page, int64_t PageLength, TBitmap32 &Bitmap);
// Writes S, P and the packed page; "Unable to compress" on any failure.
void HckPackPage(QIODevice *Stream, const std::vector<uint8_t> &Page);
// Reads S and P and returns the unpacked page of PageLength bytes (the header's S). A
// recorded S other than PageLength, a length the packed bytes cannot unpack to, or a block
// the codec refuses gives "Unable to decompress"; a P that is negative or runs past the
// Available bytes of the page gives "Image file is corrupted". Nothing is allocated for the
// page before those checks pass.
std::vector<uint8_t> HckUnpackPage(QIODevice *Stream, int32_t PageLength, int64_t Available);
