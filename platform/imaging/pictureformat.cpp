/*
 * Tells picture formats apart by fixed byte patterns at the start of the data, and answers simple
 * questions about the formats found. The tests run in sequence and the first match wins, so longer
 * and more specific patterns stand before looser ones. The stream form only peeks and passes the
 * bytes to the memory form, which leaves the stream ready for the reader chosen from the answer.
 */
#include "platform/imaging/pictureformat.h"

#include <QIODevice>
#include <cstring>

namespace {
// The length is tested before memcmp runs, so data that ends inside the pattern is a mismatch and
// is not read past its end.
bool At(const char *Data, qint64 Size, qint64 Offset, const char *Magic, qint64 Length) {
  return Offset + Length <= Size && std::memcmp(Data + Offset, Magic, size_t(Length)) == 0;
}
// Takes the length from the array, less its closing zero, so zero bytes inside a pattern count:
// "II*\x00" compares four bytes, where strlen would stop at three.
template <size_t N> bool At(const char *Data, qint64 Size, qint64 Offset, const char (&Magic)[N]) {
  return At(Data, Size, Offset, Magic, qint64(N - 1));
}
} // namespace

TPictureFormat DetectPictureFormat(const char *D, qint64 N) {
  // Three bytes settle an ordinary JPEG. The looser two-byte test stands last in this function,
  // after the other signatures have had their turn.
  if (At(D, N, 0, "\xFF\xD8\xFF")) return TPictureFormat::pfJpeg;
  // A JFIF or EXIF file whose first marker bytes are damaged; the decoder steps over them.
  if (At(D, N, 0, "\xFF\xD8") && (At(D, N, 6, "JFIF") || At(D, N, 6, "Exif"))) return TPictureFormat::pfJpeg;
  if (At(D, N, 0, "\x89PNG\r\n\x1A\n")) return TPictureFormat::pfPng;
  if (At(D, N, 0, "\x00\x00\x00\x0CjP  \r\n\x87\n")) return TPictureFormat::pfJp2;
  if (At(D, N, 0, "\xFF\x4F\xFF\x51")) return TPictureFormat::pfJ2k;
  if (At(D, N, 0, "GIF87a") || At(D, N, 0, "GIF89a")) return TPictureFormat::pfGif;
  if (At(D, N, 0, "RIFF") && At(D, N, 8, "WEBP")) return TPictureFormat::pfWebp;
  if (At(D, N, 0, "8BPS")) return TPictureFormat::pfPsd;
  if (At(D, N, 0, "%PDF")) return TPictureFormat::pfPdf;
  if (At(D, N, 0, "%!PS") || At(D, N, 0, "\xC5\xD0\xD3\xC6")) return TPictureFormat::pfPostScript;
  if (At(D, N, 0, "\xD7\xCD\xC6\x9A") || At(D, N, 0, "\x01\x00\x09\x00\x00\x03") ||
      At(D, N, 0, "\x02\x00\x09\x00\x00\x03"))
    return TPictureFormat::pfWmf;
  // Both patterns must match, so fewer than 44 bytes are never taken for an EMF.
  if (At(D, N, 0, "\x01\x00\x00\x00") && At(D, N, 40, " EMF")) return TPictureFormat::pfEmf;
  if (At(D, N, 128, "DICM")) return TPictureFormat::pfDicom;
  if (At(D, N, 6, "HEAPCCDR") || At(D, N, 0, "FUJIFILMCCD-RAW") || At(D, N, 0, "FOVb") || At(D, N, 0, "\x00MRM"))
    return TPictureFormat::pfCameraRaw;
  if (At(D, N, 0, "II\xBC")) return TPictureFormat::pfJpegXr;
  if (At(D, N, 0, "II*\x00") || At(D, N, 0, "MM\x00*") || At(D, N, 0, "II+\x00") || At(D, N, 0, "MM\x00+") || At(D, N, 0, "IIRO") || At(D, N, 0, "IIRS") ||
      At(D, N, 0, "IIU\x00"))
    return TPictureFormat::pfTiff;
  if (At(D, N, 0, "BM") && N >= 18) return TPictureFormat::pfBmp;
  // Icons and cursors: a count of at least one image and a zero reserved byte in the first
  // directory entry (TGA files may begin with the same four bytes, but not with these).
  if ((At(D, N, 0, "\x00\x00\x01\x00") || At(D, N, 0, "\x00\x00\x02\x00")) && N >= 22 && (D[4] != 0 || D[5] != 0) &&
      D[9] == 0)
    return TPictureFormat::pfIco;
  // The character after the digit must be a blank or a comment sign: "P6" with a line feed passes,
  // while "P65" and "P7" do not.
  if (N >= 3 && D[0] == 'P' && D[1] >= '1' && D[1] <= '6' &&
      (D[2] == ' ' || D[2] == '\n' || D[2] == '\r' || D[2] == '\t' || D[2] == '#'))
    return TPictureFormat::pfPnm;
  // PCX: manufacturer 10, version 0..5, encoding 0 (raw) or 1 (run-length); DCX: its page table's signature.
  if (N >= 128 && D[0] == 0x0A && uint8_t(D[1]) <= 5 && uint8_t(D[2]) <= 1) return TPictureFormat::pfPcx;
  if (At(D, N, 0, "\xB1\x68\xDE\x3A")) return TPictureFormat::pfDcx;
  // A start of image followed by stray bytes, which the decoder skips up to the next marker.
  if (At(D, N, 0, "\xFF\xD8")) return TPictureFormat::pfJpeg;
  // Formats without a signature end here too; OpenReader goes on to try them by other means.
  return TPictureFormat::pfUnknown;
}

// The farthest pattern, at offset 128, ends at byte 132, so 160 bytes cover each test. A new
// pattern beyond that needs a longer peek. A shorter stream just yields fewer bytes.
TPictureFormat DetectPictureFormat(QIODevice *Stream) {
  if (!Stream) return TPictureFormat::pfUnknown;
  const QByteArray Head = Stream->peek(160);
  return DetectPictureFormat(Head.constData(), Head.size());
}

// These names go into error messages, and OpenReader compares a message built from the pfCameraRaw
// name to choose its fallback, so that text is more than a label.
QString PictureFormatName(TPictureFormat F) {
  switch (F) {
  case TPictureFormat::pfUnknown:
    return QString();
  case TPictureFormat::pfJpeg:
    return QStringLiteral("JPEG");
  case TPictureFormat::pfPng:
    return QStringLiteral("PNG");
  case TPictureFormat::pfJp2:
    return QStringLiteral("JP2");
  case TPictureFormat::pfJ2k:
    return QStringLiteral("J2K");
  case TPictureFormat::pfBmp:
    return QStringLiteral("BMP");
  case TPictureFormat::pfGif:
    return QStringLiteral("GIF");
  case TPictureFormat::pfIco:
    return QStringLiteral("ICO");
  case TPictureFormat::pfTiff:
    return QStringLiteral("TIFF");
  case TPictureFormat::pfWebp:
    return QStringLiteral("WEBP");
  case TPictureFormat::pfPnm:
    return QStringLiteral("PNM");
  case TPictureFormat::pfTga:
    return QStringLiteral("TGA");
  case TPictureFormat::pfWbmp:
    return QStringLiteral("WBMP");
  case TPictureFormat::pfFax:
    return QStringLiteral("FAX");
  case TPictureFormat::pfPcx:
    return QStringLiteral("PCX");
  case TPictureFormat::pfDcx:
    return QStringLiteral("DCX");
  case TPictureFormat::pfPsd:
    return QStringLiteral("PSD");
  case TPictureFormat::pfPdf:
    return QStringLiteral("PDF");
  case TPictureFormat::pfPostScript:
    return QStringLiteral("PS");
  case TPictureFormat::pfWmf:
    return QStringLiteral("WMF");
  case TPictureFormat::pfEmf:
    return QStringLiteral("EMF");
  case TPictureFormat::pfDicom:
    return QStringLiteral("DICOM");
  case TPictureFormat::pfCameraRaw:
    return QStringLiteral("RAW");
  case TPictureFormat::pfJpegXr:
    return QStringLiteral("JPEG XR");
  }
  return QString();
}

// A format added to the enumeration counts as undecodable until it is listed here; keep this in
// step with OpenReader.
bool CanDecodePictureFormat(TPictureFormat F) {
  switch (F) {
  case TPictureFormat::pfJpeg:
  case TPictureFormat::pfPng:
  case TPictureFormat::pfJp2:
  case TPictureFormat::pfJ2k:
  case TPictureFormat::pfBmp:
  case TPictureFormat::pfGif:
  case TPictureFormat::pfIco:
  case TPictureFormat::pfTiff:
  case TPictureFormat::pfWebp:
  case TPictureFormat::pfPnm:
  case TPictureFormat::pfTga:
  case TPictureFormat::pfWbmp:
  case TPictureFormat::pfPcx:
  case TPictureFormat::pfDcx:
  case TPictureFormat::pfPsd:
  case TPictureFormat::pfPdf:
  case TPictureFormat::pfPostScript:
  case TPictureFormat::pfEmf:
  case TPictureFormat::pfWmf:
  case TPictureFormat::pfFax:
  case TPictureFormat::pfDicom:
  case TPictureFormat::pfCameraRaw:
  case TPictureFormat::pfJpegXr:
    return true;
  default:
    return false;
  }
}

// The zero first byte gives eight zero bits and the second must add at least three and then a one:
// 0x1F is 00011111 and makes eleven, 0x20 would make only ten. A second byte of zero is refused
// because it holds no one.
bool MayBeG3Fax(const char *D, qint64 N) { return N >= 8 && D[0] == 0 && uint8_t(D[1]) >= 1 && uint8_t(D[1]) <= 0x1F; }
