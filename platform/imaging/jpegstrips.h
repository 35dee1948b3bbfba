#pragma once
// A large baseline JPEG decoded on the row pool, in strips of MCU rows.
//
// A scan without restart markers has no place where its entropy-coded data could be cut, so
// the workers first find one: each decodes the Huffman codes speculatively from its own start
// (an even share of the data), taking that start for the beginning of an MCU. Wrong starts
// fall into step with the true code sequence after a few symbols; a worker that decodes on past
// the end of its share and reaches an MCU start that its neighbour also reached knows that its
// neighbour's decoding is the true one from there on. Together they give the bit position and
// the DC predictors of every MCU row. Each strip is then decoded by libjpeg from a stream of
// its own: the file's tables and frame with the strip's height, one MCU row that sets the DC
// predictors, and the strip's data moved to a byte boundary, with the MCU rows above and below
// it where chroma is upsampled vertically (the rows that upsampling reads). At 1/8 and 2/8 the
// workers keep what the pixels need while they decode (each block's DC value, and the terms of
// libjpeg's reduced 2 x 2 and 4 x 4 inverse DCTs of the blocks that have them), so that the
// pixels are made from that with no second decode, upsampled and converted as libjpeg does; a
// block whose values libjpeg's vector code could compute otherwise sends the file to one
// decode. The pixels equal those of one decode of the whole file. There are several
// shares and strips a worker, so that a worker held up by other work on the machine delays the
// whole little.

#include <atomic>
#include <cstddef>
#include <cstdint>

// Decodes the JPEG file Data (Size bytes) at Scale / 8 (Scale 1..8) with libjpeg's defaults
// (accurate DCT, fancy upsampling) into Pixels: Height rows of Width x 4 bytes, blue, green,
// red, alpha, where Width x Height must be libjpeg's output size. End gets the offset behind
// the picture's last byte. false, with Pixels possibly written, when the file does not suit
// (not baseline Huffman, restart markers, a scan that is not interleaved, four components, too
// small to be worth it) or its data does not decode cleanly: the caller then decodes it as one.
// Limits lowers the sizes below which one decode is taken (for tests of small pictures).
struct TJpegStripLimits {
  int64_t MinPixels = 2000000; // below this many pixels one decode is quick enough
  size_t MinShare = 24 * 1024; // the least entropy-coded bytes a share decodes
};
bool DecodeJpegInStrips(const uint8_t *Data, size_t Size, int Scale, uint8_t *Pixels, int Width, int Height,
                        size_t &End, const TJpegStripLimits &Limits = {});

// While a scope lives, the strip decodes started on its thread give up soon after Flag is set:
// they return false, and JpegDecodeCancelled() tells the caller that this is why (the picture
// is not to be decoded as one then). Scopes do not nest.
class TJpegDecodeCancel {
public:
  explicit TJpegDecodeCancel(const std::atomic<bool> &Flag);
  ~TJpegDecodeCancel();
  TJpegDecodeCancel(const TJpegDecodeCancel &) = delete;
  TJpegDecodeCancel &operator=(const TJpegDecodeCancel &) = delete;
};
bool JpegDecodeCancelled();
