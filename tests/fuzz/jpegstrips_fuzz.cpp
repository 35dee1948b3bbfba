// Fuzz target comparing the strip decode of baseline JPEGs with one libjpeg decode of the whole
// file, in libFuzzer's form, with the size limits lowered so that small files take the strips.
// The first input byte picks the scale (1..8) and the worker count; the rest is the file.
// Whenever the strips report success, their pixels must equal the whole decode's, and the whole
// decode must not have warned of damaged data (the strips leave such files to one decode, which
// tells of them).
#include "platform/core/rowpool.h"
#include "platform/imaging/jpegstrips.h"

#include <cstdio> // before jpeglib.h, which uses FILE
#include <jpeglib.h>
#include <jerror.h> // after jpeglib.h, whose configuration its codes depend on

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct TError {
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;
  bool DataWarning;
};

void ErrorExit(j_common_ptr Info) { std::longjmp(reinterpret_cast<TError *>(Info->err)->Jump, 1); }
// Notes the warnings about the picture's data, not those about metadata alone.
void Silent(j_common_ptr Info, int Level) {
  const int Code = Info->err->msg_code;
  if (Level == -1 && Code != JWRN_JFIF_MAJOR && Code != JWRN_ADOBE_XFORM && Code != JWRN_BOGUS_ICC)
    reinterpret_cast<TError *>(Info->err)->DataWarning = true;
}

enum class TWhole { Refused, Clean, Warned };

// One decode at Scale / 8 into blue, green, red, alpha rows; Warned when libjpeg warned of
// damaged data (its repair of such data need not match a strip's).
TWhole DecodeWhole(const uint8_t *Data, size_t Size, int Scale, std::vector<uint8_t> &Pixels, int &Width,
                   int &Height) {
  jpeg_decompress_struct Info;
  TError Error;
  Info.err = jpeg_std_error(&Error.Pub);
  Error.Pub.error_exit = ErrorExit;
  Error.Pub.emit_message = Silent;
  Error.DataWarning = false;
  if (setjmp(Error.Jump)) {
    jpeg_destroy_decompress(&Info);
    return TWhole::Refused;
  }
  jpeg_create_decompress(&Info);
  jpeg_mem_src(&Info, Data, static_cast<unsigned long>(Size));
  if (jpeg_read_header(&Info, TRUE) != JPEG_HEADER_OK || int64_t(Info.image_width) * Info.image_height > 4000000) {
    jpeg_destroy_decompress(&Info);
    return TWhole::Refused;
  }
  Info.out_color_space = JCS_EXT_BGRA;
  Info.scale_num = unsigned(Scale);
  Info.scale_denom = 8;
  jpeg_start_decompress(&Info);
  Width = int(Info.output_width);
  Height = int(Info.output_height);
  Pixels.assign(size_t(Width) * size_t(Height) * 4, 0);
  while (Info.output_scanline < Info.output_height) {
    JSAMPROW Row = Pixels.data() + size_t(Info.output_scanline) * size_t(Width) * 4;
    jpeg_read_scanlines(&Info, &Row, 1);
  }
  jpeg_finish_decompress(&Info);
  const bool Warned = Error.DataWarning;
  jpeg_destroy_decompress(&Info);
  return Warned ? TWhole::Warned : TWhole::Clean;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 2) return 0;
  const int Scale = 1 + Data[0] % 8;
  TRowPool::Instance().SetWorkerCount(2 + (Data[0] >> 3) % 7);
  std::vector<uint8_t> Whole;
  int Width = 0, Height = 0;
  const TWhole Result = DecodeWhole(Data + 1, Size - 1, Scale, Whole, Width, Height);
  if (Result != TWhole::Clean) {
    // Still decoded in strips at the size the header gives, for memory errors, and for damage
    // the strips would not leave to one decode.
    std::vector<uint8_t> Pixels(size_t(Width) * size_t(Height) * 4 + 4);
    size_t End = 0;
    if (Width > 0 && Height > 0 &&
        DecodeJpegInStrips(Data + 1, Size - 1, Scale, Pixels.data(), Width, Height, End, {1, 64}) &&
        Result == TWhole::Warned) {
      std::fprintf(stderr, "strip decode accepts data that one decode warns about\n");
      std::abort();
    }
    return 0;
  }
  std::vector<uint8_t> Strips(Whole.size(), 0);
  size_t End = 0;
  if (DecodeJpegInStrips(Data + 1, Size - 1, Scale, Strips.data(), Width, Height, End, {1, 64}) &&
      !std::equal(Strips.begin(), Strips.end(), Whole.begin())) {
    std::fprintf(stderr, "strip decode differs from one decode\n");
    std::abort();
  }
  return 0;
}
