#pragma once
// JPEG 2000 through OpenJPEG: a reader of JP2 files and bare codestreams that can skip
// resolution levels for reduced reads, and a lossless JP2 writer.

#include "platform/imaging/picturereader.h"

#include <QString>
#include <memory>

class QIODevice;
class TBitmap32;

// The largest number of resolution levels R (0 <= R < Levels) to discard so that
// ceil(Width / 2^R) x ceil(Height / 2^R) still covers MinWidth x MinHeight; 0 when
// MinWidth or MinHeight is not positive.
int ChooseJp2Reduction(int Width, int Height, int Levels, int MinWidth, int MinHeight);

// Why a JPEG 2000 picture is refused, in the program's own words.
namespace Jp2Messages {
inline QString Truncated() { return QStringLiteral("The JPEG 2000 code stream is truncated"); }
inline QString Unsupported() { return QStringLiteral("The JPEG 2000 picture uses a feature that is not supported"); }
inline QString BadHeader() { return QStringLiteral("The JPEG 2000 header is damaged"); }
} // namespace Jp2Messages

// The fixed message for a JPEG 2000 refusal whose first OpenJPEG error was LibraryMessage
// (empty when the library told none): a cut code stream, an unsupported feature, a damaged
// header, a picture too large for memory; otherwise a damaged header when the header could not
// be read (InHeader) and "Picture data is corrupted" when the pixels could not.
QString Jp2RefusalMessage(const QString &LibraryMessage, bool InHeader);

class TJp2Reader : public TPictureReader {
public:
  // Reads the header at the stream's position; raises EPictureError (a refusal by the library
  // with Jp2RefusalMessage).
  explicit TJp2Reader(QIODevice *Stream);
  ~TJp2Reader() override;
  void Decode(TBitmap32 &Bitmap, int MinWidth, int MinHeight) override;
  int LastReduction() const { return FLastReduction; }

  struct TState;

private:
  std::unique_ptr<TState> FState;
  int FLastReduction = 0;
};

// Writes the bitmap losslessly as a JP2 file (RGB, or RGBA when Alpha is set) at the
// stream's position, with a capture resolution box of Dpi pixels per inch when Dpi is
// positive. Raises EPictureError "Unable to write picture" on failure.
void WriteJp2(QIODevice *Stream, const TBitmap32 &Bitmap, bool Alpha, int Dpi = 0);
