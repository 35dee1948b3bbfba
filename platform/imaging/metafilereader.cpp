/*
 * Loads a metafile once, derives its picture size from the device frame it records, and later
 * plays its records onto a bitmap. The loaded metafile stays a member, so decoding needs the
 * stream no more and works from it and the size in FInfo.
 */
#include "platform/imaging/metafilereader.h"

#include "platform/gfx/bitmap32.h"
#include "platform/imaging/pictureerror.h"
#include "platform/metafile/metafileplayer.h"

#include <QIODevice>

TMetafilePictureReader::TMetafilePictureReader(QIODevice *Stream) {
  if (!Stream) throw EPictureError(PictureMessages::Corrupted());
  FInfo.Format = DetectPictureFormat(Stream);
  try {
    FMetafile = std::make_unique<TMetafile>(TMetafile::FromStream(*Stream));
  } catch (const EMetafileError &) {
    throw EPictureError(PictureMessages::Corrupted());
  }
  // The frame in reference-device pixels, at that device's resolution.
  const TMetafile &M = *FMetafile;
  const TFloatRect F = M.DeviceFrame();
  // Dots per inch of the recorded device: 1920 pixels across 508 mm give 1920 * 25.4 / 508 = 96. A
  // zero measure falls back to 96, which also avoids dividing by zero.
  const double DotsX =
      M.DevicePixelsX() > 0 && M.DeviceMillimetresX() > 0 ? M.DevicePixelsX() * 25.4 / M.DeviceMillimetresX() : 96.0;
  const double DotsY =
      M.DevicePixelsY() > 0 && M.DeviceMillimetresY() > 0 ? M.DevicePixelsY() * 25.4 / M.DeviceMillimetresY() : 96.0;
  const QSize Size = VectorPictureSize((double(F.Right) - F.Left) / DotsX, (double(F.Bottom) - F.Top) / DotsY);
  FInfo.Width = Size.width();
  FInfo.Height = Size.height();
}

TMetafilePictureReader::~TMetafilePictureReader() = default;

void TMetafilePictureReader::Decode(TBitmap32 &Bitmap, int MinWidth, int MinHeight) {
  const QSize Size = ReducedVectorSize(QSize(FInfo.Width, FInfo.Height), MinWidth, MinHeight);
  Bitmap.SetSize(Size.width(), Size.height());
  // Parts of the frame that the records leave undrawn stay transparent.
  Bitmap.Clear(clTransparent32);
  PlayEnhMetaFile(Bitmap, *FMetafile, TRect{0, 0, Size.width(), Size.height()});
}
