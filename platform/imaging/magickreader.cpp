#include "platform/imaging/magickreader.h"

#include "platform/gfx/bitmap32.h"
#include "platform/imaging/colormanagement.h"
#include "platform/imaging/orientation.h"
#include "platform/imaging/pictureerror.h"
#include "platform/imaging/psdmerged.h"

#include <QIODevice>
#include <algorithm>
#include <cstring>
#include <mutex>

#include <Magick++.h>

namespace {
void StartMagick() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    Magick::InitializeMagick(nullptr);
    // Pixels never spill into temporary files: what does not fit in memory is refused.
    Magick::ResourceLimits::disk(0);
  });
  // The cap may change between reads. ImageMagick keeps the lower of these and the system's
  // policy, which can only lower them further.
  const int64_t Cap = PictureMaxPixels();
  Magick::ResourceLimits::width(MagickCore::MagickSizeType(std::min<int64_t>(Cap, 65536)));
  Magick::ResourceLimits::height(MagickCore::MagickSizeType(std::min<int64_t>(Cap, 65536)));
  // Room for a second picture of the largest size (a PSD's layers beside its merged picture).
  Magick::ResourceLimits::area(MagickCore::MagickSizeType(Cap) * 2);
}

// Runs an ImageMagick step; its errors become the picture error (resource limits as "too
// large"), its warnings are ignored.
template <typename F> void Guarded(F &&Step) {
  try {
    Step();
  } catch (const Magick::ErrorResourceLimit &) {
    throw EPictureError(PictureMessages::TooLarge());
  } catch (const Magick::Error &E) {
    // The library's own width and height limits are reported as image errors.
    if (std::strstr(E.what(), "exceeds limit")) throw EPictureError(PictureMessages::TooLarge());
    throw EPictureError(PictureMessages::Corrupted());
  } catch (const Magick::Warning &) {
  } catch (const std::exception &) {
    throw EPictureError(PictureMessages::Corrupted());
  }
}

// True when the image carries an ICC profile of its own colour space (CMYK or Lab).
bool HasProfileOf(const Magick::Image &Image, Magick::ColorspaceType Space) {
  const Magick::Blob Icc = Image.iccColorProfile();
  if (Icc.length() < 20) return false;
  const char *Signature = static_cast<const char *>(Icc.data()) + 16;
  if (Space == Magick::CMYKColorspace) return std::memcmp(Signature, "CMYK", 4) == 0;
  if (Space == Magick::LabColorspace) return std::memcmp(Signature, "Lab ", 4) == 0;
  return false;
}

Magick::Image NewImage(TPictureFormat Format) {
  Magick::Image Image;
  Image.quiet(true);
  Image.subRange(1);
  Image.magick(MagickCoderName(Format));
  // A headerless fax does not say its width: the standard line of 1728 pixels.
  if (Format == TPictureFormat::pfFax) Image.size(Magick::Geometry(1728, 0));
  return Image;
}
} // namespace

const char *MagickCoderName(TPictureFormat Format) {
  switch (Format) {
  case TPictureFormat::pfPsd:
    return "PSD";
  case TPictureFormat::pfFax:
    return "FAX";
  default:
    return nullptr;
  }
}

TMagickReader::~TMagickReader() = default;

TMagickReader::TMagickReader(QIODevice *Stream, TPictureFormat Format) {
  if (!Stream || !MagickCoderName(Format)) throw EPictureError(PictureMessages::Corrupted());
  FBytes = ReadPictureBytes(Stream, MaxBytes);
  StartMagick();
  size_t Width = 0, Height = 0;
  try {
    Guarded([&] {
      Magick::Image Image = NewImage(Format);
      Image.ping(Magick::Blob(FBytes.constData(), size_t(FBytes.size())));
      Width = Image.columns(), Height = Image.rows();
    });
  } catch (const EPictureError &E) {
    // ImageMagick refuses some valid PSD files (indexed colour among them): their merged
    // picture is read directly, here, as it checks the size first.
    if (Format != TPictureFormat::pfPsd || E.Message() == PictureMessages::TooLarge()) throw;
    FMerged = std::make_unique<TBitmap32>();
    if (!ReadPsdMergedPicture(FBytes, *FMerged)) {
      // ImageMagick refuses every multichannel file of fewer than three channels; those of
      // more than 8 bits are not read here either.
      const auto *H = reinterpret_cast<const uint8_t *>(FBytes.constData());
      if (FBytes.size() >= 26 && H[24] == 0 && H[25] == 7 && H[12] == 0 && H[13] >= 1 && H[13] <= 2 &&
          !(H[22] == 0 && H[23] == 8))
        throw EPictureError(PictureMessages::UnsupportedKind(PictureFormatName(Format)));
      throw;
    }
    Width = size_t(FMerged->Width()), Height = size_t(FMerged->Height());
  }
  // A fax's ping gives the height of a whole page: only its width is known.
  if (Format == TPictureFormat::pfFax) Height = 1;
  CheckPictureSize(int64_t(std::min<size_t>(Width, INT64_MAX)), int64_t(std::min<size_t>(Height, INT64_MAX)));
  FInfo.Format = Format;
  // A PSD follows the orientation its EXIF or XMP data records, as JPEG and TIFF do.
  if (Format == TPictureFormat::pfPsd) FInfo.Orientation = ReadPsdOrientation(FBytes);
  if (OrientationSwapsSides(FInfo.Orientation)) std::swap(Width, Height);
  FInfo.Width = int(Width);
  // A fax's height is known only once its lines are decoded.
  FInfo.Height = Format == TPictureFormat::pfFax ? 0 : int(Height);
}

void TMagickReader::Decode(TBitmap32 &Bitmap, int, int) {
  if (FMerged) {
    Bitmap = std::move(*FMerged);
    FMerged.reset();
  } else {
    ReadWithMagick(FBytes, MagickCoderName(FInfo.Format), Bitmap);
    if (FInfo.Format == TPictureFormat::pfPsd) ApplyPsdSpotChannels(FBytes, Bitmap);
  }
  ApplyOrientation(Bitmap, FInfo.Orientation);
  FInfo.Width = Bitmap.Width();
  FInfo.Height = Bitmap.Height();
}

void ReadWithMagick(const QByteArray &Bytes, const char *Coder, TBitmap32 &Bitmap, QByteArray *Profile) {
  StartMagick();
  Magick::Image Image;
  Image.quiet(true);
  Image.subRange(1);
  Image.magick(Coder);
  if (std::strcmp(Coder, "FAX") == 0) Image.size(Magick::Geometry(1728, 0));
  // The EXIF directory of a TIFF serves no pixel; a damaged one (image editors write them)
  // would refuse the picture.
  if (std::strcmp(Coder, "TIFF") == 0) Image.defineValue("tiff", "exif-properties", "false");
  Guarded([&] { Image.read(Magick::Blob(Bytes.constData(), size_t(Bytes.size()))); });
  const size_t Width = Image.columns(), Height = Image.rows();
  if (Width == 0 || Height == 0) throw EPictureError(PictureMessages::Corrupted());
  CheckPictureSize(int64_t(Width), int64_t(Height));
  const Magick::ColorspaceType Space = Image.colorSpace();
  if (Space != Magick::sRGBColorspace && Space != Magick::GRAYColorspace) {
    // CMYK, Lab and the rest become sRGB: through the picture's own profile when it has one
    // for its colour space, else by ImageMagick's transform.
    Guarded([&] {
      if (HasProfileOf(Image, Space)) {
        const QByteArray Srgb = SrgbProfileBytes();
        Image.profile("ICC", Magick::Blob(Srgb.constData(), size_t(Srgb.size())));
      }
      if (Image.colorSpace() != Magick::sRGBColorspace) Image.colorSpace(Magick::sRGBColorspace);
    });
  } else if (Profile) {
    const Magick::Blob Icc = Image.iccColorProfile();
    if (Icc.length() > 0) *Profile = QByteArray(static_cast<const char *>(Icc.data()), qsizetype(Icc.length()));
  }
  Bitmap.SetSizeUninitialised(int(Width), int(Height));
  // TColor32 lies in memory as blue, green, red, alpha.
  Guarded([&] { Image.write(0, 0, Width, Height, "BGRA", Magick::CharPixel, Bitmap.Bits()); });
}
