#pragma once
// Fax lines of one-dimensional modified Huffman coding (CCITT T.4), with or without end-of-line
// codes and fill bits before them: the G3 strips of TIFF files that libtiff refuses.

#include <cstddef>
#include <cstdint>

// Decodes up to Rows lines of Width pixels from Data (bits from the highest of each byte, or
// from the lowest when LsbFirst) into Out, Stride bytes a line, a set bit for a black pixel,
// the first pixel in the highest bit. Returns the number of whole lines decoded: fewer than
// Rows when the data ends, turns to return-to-control codes or holds a code that is none.
uint32_t DecodeFaxLines(const uint8_t *Data, size_t Size, bool LsbFirst, uint32_t Width, uint32_t Rows, uint8_t *Out,
                        size_t Stride);
