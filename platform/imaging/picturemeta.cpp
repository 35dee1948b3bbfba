/*
 * Reads keywords and the thumbnail of a picture file through exiv2, and replaces its IPTC
 * keywords. Every access goes through OpenImage, which sets up the library once and loads the
 * metadata; the public functions turn exiv2's exceptions into EPictureError or an empty result.
 * Writing never edits the original in place: a copy beside it is changed and then renamed over it.
 */
#include "platform/imaging/picturemeta.h"

#include "platform/core/filetime.h"
#include "platform/imaging/pictureerror.h"
#include "platform/imaging/pictureformat.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <exiv2/exiv2.hpp>

#include <cstdio>
#include <mutex>

namespace {

// The IPTC character set that names UTF-8 (ISO 2022 escape).
const std::string IptcUtf8 = "\x1b%G";

// Must run before any other exiv2 call; call_once makes threads that arrive together wait until
// the set-up is done.
void InitExiv2() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    // XMP parsing is not thread-safe until initialised; warnings go nowhere.
    Exiv2::XmpParser::initialize();
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  });
}

std::string LocalPath(const QString &FileName) { return QFile::encodeName(FileName).toStdString(); }

// Windows-1252 for the bytes 0x80 .. 0x9F; the rest agrees with Latin-1. Undefined bytes
// keep their Latin-1 control code.
constexpr char16_t Cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Each byte gives exactly one character and none is refused, which makes this fit as the last
// resort: 0x80 becomes the euro sign, 0xE9 stays U+00E9.
QString DecodeCp1252(const QByteArray &Bytes) {
  QString Text;
  Text.reserve(Bytes.size());
  for (const char C : Bytes) {
    const auto B = uint8_t(C);
    Text += (B >= 0x80 && B < 0xA0) ? QChar(Cp1252High[B - 0x80]) : QChar(char16_t(B));
  }
  return Text;
}

// The little-endian order is what DecodeUcs2 expects if exiv2 holds the value as 16-bit numbers.
QByteArray ValueBytes(const Exiv2::Metadatum &Datum) {
  QByteArray Bytes(qsizetype(Datum.size()), Qt::Uninitialized);
  if (!Bytes.isEmpty())
    Datum.copy(reinterpret_cast<Exiv2::byte *>(Bytes.data()), Exiv2::littleEndian);
  return Bytes;
}

// Joins byte pairs, low byte first: 0x41 0x00 gives "A". It stops at the first zero unit, and an
// odd last byte is dropped.
QString DecodeUcs2(const QByteArray &Bytes) {
  QString Text;
  for (qsizetype I = 0; I + 1 < Bytes.size(); I += 2) {
    const char16_t C = char16_t(uint8_t(Bytes[I]) | (uint8_t(Bytes[I + 1]) << 8));
    if (C == 0)
      break;
    Text += QChar(C);
  }
  return Text;
}

Exiv2::Image::AutoPtr OpenImage(const QString &FileName) {
  InitExiv2();
  Exiv2::Image::AutoPtr Image = Exiv2::ImageFactory::open(LocalPath(FileName));
  if (!Image.get())
    throw EPictureError(PictureMessages::Corrupted());
  // Until this call the image's IPTC and EXIF containers do not hold the file's data.
  Image->readMetadata();
  return Image;
}

} // namespace

QString DecodeIptcText(const QByteArray &Bytes, bool Utf8) {
  if (Utf8)
    return QString::fromUtf8(Bytes);
  // UTF-8 is tried first because Windows-1252 accepts any bytes and would hide it. The bytes 63 61
  // 66 E9 73 are not valid UTF-8 and so come out as "cafés" from the fallback.
  QStringDecoder Decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString Text = Decoder.decode(Bytes);
  if (!Decoder.hasError())
    return Text;
  return DecodeCp1252(Bytes);
}

TPictureMetadata ReadPictureMetadata(const QString &FileName) {
  TPictureMetadata Result;
  try {
    Exiv2::Image::AutoPtr Image = OpenImage(FileName);
    const Exiv2::IptcData &Iptc = Image->iptcData();
    bool Utf8 = false;
    // Looked up before the keywords, because the answer decides how each of them is decoded.
    const auto CharSet = Iptc.findKey(Exiv2::IptcKey("Iptc.Envelope.CharacterSet"));
    if (CharSet != Iptc.end())
      Utf8 = ValueBytes(*CharSet).toStdString() == IptcUtf8;
    for (const Exiv2::Iptcdatum &Datum : Iptc)
      if (Datum.record() == Exiv2::IptcDataSets::application2 && Datum.tag() == Exiv2::IptcDataSets::Keywords)
        Result.IptcKeywords.append(DecodeIptcText(ValueBytes(Datum), Utf8));
    const Exiv2::ExifData &Exif = Image->exifData();
    const auto Xp = Exif.findKey(Exiv2::ExifKey("Exif.Image.XPKeywords"));
    if (Xp != Exif.end())
      Result.XpKeywords = DecodeUcs2(ValueBytes(*Xp));
    Result.HasExifThumbnail = Exiv2::ExifThumbC(Exif).copy().size_ > 0;
  } catch (const Exiv2::AnyError &) {
    throw EPictureError(PictureMessages::Corrupted());
  } catch (const std::bad_alloc &) {
    throw EPictureError(PictureMessages::Corrupted());
  }
  return Result;
}

QByteArray ReadExifThumbnail(const QString &FileName) {
  try {
    Exiv2::Image::AutoPtr Image = OpenImage(FileName);
    const Exiv2::DataBuf Buffer = Exiv2::ExifThumbC(Image->exifData()).copy();
    // The constructor copies the bytes, which it must, as Buffer frees its own on return.
    return QByteArray(reinterpret_cast<const char *>(Buffer.pData_), qsizetype(Buffer.size_));
  } catch (const std::exception &) {
    return {};
  }
}

void WriteIptcKeywords(const QString &FileName, const QStringList &Keywords, int64_t ExpectedModify) {
  TPictureFormat Format = TPictureFormat::pfUnknown;
  {
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly))
      throw EPictureError(PictureMessages::WriteFailed());
    Format = DetectPictureFormat(&File);
  }
  if (Format != TPictureFormat::pfJpeg && Format != TPictureFormat::pfTiff)
    throw EPictureError(QStringLiteral("Keywords can be saved only in JPEG and TIFF pictures"));
  // Tested before the work and again just before the rename, so a change made while the copy was
  // being edited is noticed too.
  const auto Changed = [&] { return ExpectedModify != 0 && FileModifyTimeNs(FileName) != ExpectedModify; };
  if (Changed())
    throw EPictureError(QStringLiteral("The picture was changed since it was read"));

  // The copy lies beside the file, so the rename stays on one file system.
  const QFileInfo Info(FileName);
  // For "a.jpg" the name is ".a.jpg." with the X's replaced by random letters. Until the end the
  // object owns the file and deletes it on every throw.
  QTemporaryFile Copy(Info.absolutePath() + QStringLiteral("/.") + Info.fileName() + QStringLiteral(".XXXXXX"));
  {
    QFile Source(FileName);
    if (!Copy.open() || !Source.open(QIODevice::ReadOnly))
      throw EPictureError(PictureMessages::WriteFailed());
    while (!Source.atEnd()) {
      const QByteArray Block = Source.read(1 << 20);
      // An empty block before the end of the source means a failed read, not a finished copy.
      if (Block.isEmpty() || Copy.write(Block) != Block.size())
        throw EPictureError(PictureMessages::WriteFailed());
    }
    if (!Copy.flush())
      throw EPictureError(PictureMessages::WriteFailed());
    // Closing keeps the file and its name, by which exiv2 opens it next.
    Copy.close();
  }
  try {
    Exiv2::Image::AutoPtr Image = OpenImage(Copy.fileName());
    Exiv2::IptcData &Iptc = Image->iptcData();
    for (auto It = Iptc.begin(); It != Iptc.end();) {
      // erase returns the following entry, so only the other branch advances.
      if (It->record() == Exiv2::IptcDataSets::application2 && It->tag() == Exiv2::IptcDataSets::Keywords)
        It = Iptc.erase(It);
      else
        ++It;
    }
    bool Any = false;
    for (const QString &Keyword : Keywords) {
      if (Keyword.trimmed().isEmpty())
        continue;
      Exiv2::StringValue Value(Keyword.toUtf8().toStdString());
      Iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &Value);
      Any = true;
    }
    // The character set is removed first so that the emptiness test below sees only real records:
    // a file that held nothing but keywords, given an empty list, ends without a lone character
    // set entry.
    const auto CharSet = Iptc.findKey(Exiv2::IptcKey("Iptc.Envelope.CharacterSet"));
    if (CharSet != Iptc.end())
      Iptc.erase(CharSet);
    if (Any || !Iptc.empty())
      Iptc["Iptc.Envelope.CharacterSet"] = IptcUtf8;
    Image->writeMetadata();
  } catch (const Exiv2::AnyError &) {
    throw EPictureError(PictureMessages::WriteFailed());
  }
  // A temporary file is created for its owner only, so the original's permissions are carried
  // over.
  QFile::setPermissions(Copy.fileName(), QFile::permissions(FileName));
  if (Changed())
    throw EPictureError(QStringLiteral("The picture was changed since it was read"));
  // std::rename replaces an existing file, which QFile::rename refuses to do.
  if (std::rename(QFile::encodeName(Copy.fileName()).constData(), QFile::encodeName(FileName).constData()) != 0)
    throw EPictureError(PictureMessages::WriteFailed());
  // The copy's old name no longer belongs to it, so nothing may be deleted under that name.
  Copy.setAutoRemove(false);
}
