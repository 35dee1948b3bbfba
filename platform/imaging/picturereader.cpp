#include "platform/imaging/picturereader.h"

#include "platform/gfx/bitmap32.h"
#include "platform/imaging/jp2codec.h"
#include "platform/imaging/jpegcodec.h"
#include "platform/imaging/pictureerror.h"
#include "platform/imaging/pngcodec.h"
#include "platform/imaging/qtpicturereader.h"

#include <QIODevice>

std::unique_ptr<TPictureReader> TPictureReader::Open(QIODevice *Stream) {
  if (!Stream || !Stream->isReadable()) throw EPictureError(PictureMessages::Corrupted());
  const TPictureFormat Format = DetectPictureFormat(Stream);
  switch (Format) {
  case TPictureFormat::pfJpeg:
    return std::make_unique<TJpegReader>(Stream);
  case TPictureFormat::pfPng:
    return std::make_unique<TPngReader>(Stream);
  case TPictureFormat::pfJp2:
  case TPictureFormat::pfJ2k:
    return std::make_unique<TJp2Reader>(Stream);
  case TPictureFormat::pfUnknown:
  case TPictureFormat::pfBmp:
  case TPictureFormat::pfGif:
  case TPictureFormat::pfIco:
  case TPictureFormat::pfTiff:
  case TPictureFormat::pfWebp:
  case TPictureFormat::pfPnm:
  case TPictureFormat::pfTga:
  case TPictureFormat::pfWbmp:
    return std::make_unique<TQtPictureReader>(Stream);
  default:
    throw EPictureError(PictureMessages::Unsupported(PictureFormatName(Format)));
  }
}

void LoadPicture(QIODevice *Stream, TBitmap32 &Bitmap) { TPictureReader::Open(Stream)->Read(Bitmap); }
