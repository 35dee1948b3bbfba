#pragma once
// What the image index keeps of one picture file: whether a file counts as a picture, its
// keyword text and its stored thumbnail.

#include "platform/imaging/pictureformat.h"

#include <QByteArray>
#include <QString>

// Files of at most this many bytes, and files with an EXIF thumbnail, store no thumbnail:
// the view reads them directly.
inline constexpr qint64 StoredThumbMaxSkippedBytes = 100000;
inline constexpr int StoredThumbWidth = 60;

// True when the extension belongs to a registered raster format that loads pictures.
bool IsPictureFile(const QString &FileName);

// JPEG, TIFF or PSD when the content is of that format and the extension agrees; the
// formats that carry keywords. pfUnknown otherwise.
TPictureFormat KeywordFormatOf(const QString &FileName);

struct TIndexedContent {
  QString Keywords;     // joined by JoinKeywords: the IPTC keywords, then the XP keywords text
  QByteArray Thumb;     // PNG (with alpha) or JPEG, StoredThumbWidth wide; or empty
  bool HasExifThumbnail = false;
};

// Keywords and thumbnail of a file by the index's rules; never raises (an unreadable file
// gives empty keywords and no thumbnail).
TIndexedContent ReadIndexedContent(const QString &FileName);

// The picture read reduced (at least 60 x 60), resampled StoredThumbWidth wide with the
// aspect kept, as PNG when any pixel is not opaque, else as JPEG. Empty when the file
// cannot be read.
QByteArray MakeStoredThumbnail(const QString &FileName);
