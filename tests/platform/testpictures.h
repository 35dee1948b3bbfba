#pragma once
// Pictures made in code for the tests of keywords, thumbnails and the image index.

#include <QByteArray>
#include <QString>
#include <QStringList>

class TBitmap32;

// A photo-like picture: smooth gradients with fine noise from a fixed start value.
TBitmap32 PhotoLike(int Width, int Height, unsigned Start = 1);
QByteArray JpegOf(const TBitmap32 &Bitmap, int Quality = 90);
QByteArray PngOf(const TBitmap32 &Bitmap);
// Bytes appended after the end of the picture, so that it is exactly Size bytes long.
QByteArray PaddedTo(QByteArray Bytes, qsizetype Size);
bool WriteBytes(const QString &FileName, const QByteArray &Bytes);
QByteArray ReadBytes(const QString &FileName);

// Through exiv2: IPTC 2:25 keywords as raw bytes (no 1:90), an EXIF thumbnail and XP keywords.
void SetTestMetadata(const QString &FileName, const QList<QByteArray> &IptcKeywords,
                     const QByteArray &ExifThumbnail = {}, const QString &XpKeywords = {});
