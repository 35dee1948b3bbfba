#pragma once
// Reading pictures of every supported format into 32-bit bitmaps. A reader is opened on a
// stream, reads only the header first (so callers learn the size before any pixel memory
// is taken), and then decodes once, optionally at a reduced size.

#include "platform/imaging/pictureformat.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QSize>

#include <cstdint>
#include <memory>

class QIODevice;
class TBitmap32;

struct TPictureInfo {
  TPictureFormat Format = TPictureFormat::pfUnknown;
  // Size of the upright picture (after the stored orientation is applied).
  int Width = 0;
  int Height = 0;
  // EXIF orientation applied while decoding (1 = stored upright).
  int Orientation = 1;
  // The embedded ICC profile (JPEG and PNG from the header, the others once read); empty for
  // none. With colour management on, Read converts the pixels to sRGB by it.
  QByteArray ColorProfile;
  // Set by Read for a picture shown only as far as its damaged or cut data decodes
  // (PictureMessages::Incomplete); empty for a whole picture.
  QString Warning;
};

class TPictureReader {
public:
  virtual ~TPictureReader() = default;

  // Recognises the format from the content at the stream's current position, reads the
  // header and checks the pixel cap (GIF checks it in Read, for the size it decodes to). Raises EPictureError ("Unknown picture format",
  // "Unsupported picture format: %1", "Picture is too large", "Picture data is corrupted").
  // Memory that cannot be had, here and in Read, is "Picture is too large".
  // The stream must stay open and unchanged while the reader lives; it is not owned.
  static std::unique_ptr<TPictureReader> Open(QIODevice *Stream);

  const TPictureInfo &Info() const { return FInfo; }

  // Decodes the picture upright into Bitmap (resized; pixels not premultiplied). When
  // MinWidth and MinHeight are positive, a format that can decode at a reduced size (JPEG
  // through DCT scaling, JPEG 2000 through resolution levels) decodes at the smallest such
  // size that is still at least MinWidth x MinHeight (upright); the caller resamples the
  // rest of the way. GIF resamples its rows while decoding (see TGifReader). Other formats
  // decode at full size. Callable once; raises EPictureError
  // on corrupt or truncated data, leaving Bitmap in an unspecified state.
  void Read(TBitmap32 &Bitmap, int MinWidth = 0, int MinHeight = 0);

protected:
  // The format's decoding, run by Read.
  virtual void Decode(TBitmap32 &Bitmap, int MinWidth, int MinHeight) = 0;

  TPictureInfo FInfo;
};

// Decodes the whole picture at full size; raises as TPictureReader does.
void LoadPicture(QIODevice *Stream, TBitmap32 &Bitmap);

// Helpers of the readers that need the whole file in memory or render vector pictures.

// The rest of the stream; more than MaxBytes raises EPictureError "Picture is too large".
QByteArray ReadPictureBytes(QIODevice *Stream, qint64 MaxBytes);

// Runs a decoding program with an argument vector (its output discarded, GS_OPTIONS left out
// of its environment), in Folder when one is given; raises EPictureError "Picture data is
// corrupted" when it cannot start, fails, crashes or takes longer than TimeoutMs (it is then
// killed).
void RunPictureProgram(const QString &Program, const QStringList &Arguments, const QString &Folder, int TimeoutMs);

// Makes a decoded picture whose alpha is zero everywhere opaque: writers that leave the alpha
// bits at zero mean an opaque picture, not an invisible one.
void OpaqueWhenAlphaIsZero(TBitmap32 &Bitmap);

// Whether a picture of Width x Height whose data ended after Rows whole rows is shown as far as
// it decoded (with the incomplete-picture warning) rather than refused: always up to 4
// megapixels, above that once an eighth of its rows came, so that a small file stating a
// huge size is not held as a nearly empty picture.
bool ShowsCutPicture(int64_t Width, int64_t Height, int64_t Rows);

// Vector pictures (PDF pages, metafiles) are rendered at this resolution unless a smaller size
// is asked for.
constexpr int VectorPictureDpi = 300;
// The pixel size of a vector picture of the given size in inches at VectorPictureDpi (each
// side at least 1), checked against the pixel cap; raises EPictureError.
QSize VectorPictureSize(double WidthInches, double HeightInches);
// The size a vector picture of Natural size is rendered at for a read asking for at least
// MinWidth x MinHeight: Natural scaled down, aspect kept, until one side meets its minimum;
// Natural itself when nothing smaller is asked.
QSize ReducedVectorSize(QSize Natural, int MinWidth, int MinHeight);
