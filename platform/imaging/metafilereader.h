#pragma once
// Enhanced and Windows metafiles as pictures: the records are played by the metafile player onto a
// transparent bitmap the size of the picture frame at VectorPictureDpi (or the smaller size
// asked for).

#include "platform/imaging/picturereader.h"

#include <memory>

class QIODevice;
class TBitmap32;
class TMetafile;

class TMetafilePictureReader : public TPictureReader {
public:
  // Loads the metafile (at most TMetafile::MaxBytes) and measures its frame; raises
  // EPictureError.
  explicit TMetafilePictureReader(QIODevice *Stream);
  ~TMetafilePictureReader() override;
  void Decode(TBitmap32 &Bitmap, int MinWidth, int MinHeight) override;

private:
  std::unique_ptr<TMetafile> FMetafile;
};
