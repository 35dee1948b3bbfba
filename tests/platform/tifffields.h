#pragma once
// The fields of every TIFF the tests write with libtiff: size, samples, photometric
// interpretation, samples of a pixel together.

#include <tiffio.h>

#include <cstdint>

inline void SetTiffFields(TIFF *T, uint32_t W, uint32_t H, uint16_t Bits, uint16_t Samples, uint16_t Photometric) {
  TIFFSetField(T, TIFFTAG_IMAGEWIDTH, W);
  TIFFSetField(T, TIFFTAG_IMAGELENGTH, H);
  TIFFSetField(T, TIFFTAG_BITSPERSAMPLE, Bits);
  TIFFSetField(T, TIFFTAG_SAMPLESPERPIXEL, Samples);
  TIFFSetField(T, TIFFTAG_PHOTOMETRIC, Photometric);
  TIFFSetField(T, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
}
