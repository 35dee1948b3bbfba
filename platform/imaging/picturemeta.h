#pragma once
// Keywords and embedded thumbnails of picture files through exiv2: the IPTC keywords
// (record 2, dataset 25) in file order, the EXIF XP keywords and the EXIF thumbnail, and
// the IPTC keywords written back without touching the picture data.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

struct TPictureMetadata {
  // IPTC 2:25 in file order. Texts are decoded by the IPTC character set (1:90) when it
  // names UTF-8, else as UTF-8 when they are valid UTF-8, else as Windows-1252.
  QStringList IptcKeywords;
  // The EXIF XP keywords (UCS-2), or empty.
  QString XpKeywords;
  bool HasExifThumbnail = false;
};

// Reads the parameters of the file only (no pixels). Raises EPictureError "Picture data is
// corrupted" when exiv2 cannot read the file.
TPictureMetadata ReadPictureMetadata(const QString &FileName);

// The EXIF thumbnail (JPEG bytes) of the file; empty when it has none or cannot be read.
QByteArray ReadExifThumbnail(const QString &FileName);

// Replaces the IPTC keywords of a JPEG or TIFF file: every 2:25 record is removed and one
// is added per keyword that is not blank after trimming (as given, in UTF-8, with 1:90 set
// to UTF-8). The picture data is not re-encoded. The work is done on a copy beside the
// file, renamed over it once complete, so a failure leaves the file as it was. Raises
// EPictureError: "Keywords can be saved only in JPEG and TIFF pictures", "The picture was
// changed since it was read" (when the file's last-write time, UTC nanoseconds, is no
// longer ExpectedModify; 0 skips that test), "Unable to write picture".
void WriteIptcKeywords(const QString &FileName, const QStringList &Keywords, int64_t ExpectedModify);

// Decodes IPTC text bytes as ReadPictureMetadata does, Utf8 telling whether 1:90 names UTF-8.
QString DecodeIptcText(const QByteArray &Bytes, bool Utf8);
