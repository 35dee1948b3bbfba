/*
 * Exercises the reading and saving of picture keywords, and the reading of the EXIF thumbnail, on
 * real files in a temporary folder. The tests put a picture there, in some cases add metadata with
 * SetTestMetadata, call the function under test and read the file again. Saves are also compared
 * with the earlier scan data, pixels or whole file, since only metadata may change.
 * WriteIptcKeywords takes the modification time the caller last saw and refuses on a mismatch,
 * while 0 lets the save through without that comparison.
 */
#include "platform/core/filetime.h"
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/pictureerror.h"
#include "platform/imaging/picturemeta.h"
#include "tests/platform/testpictures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>

namespace {

// The bytes from the first start-of-scan marker to the end: the coded picture.
QByteArray ScanData(const QByteArray &Jpeg) {
  const qsizetype Sos = Jpeg.indexOf(QByteArray("\xFF\xDA", 2));
  return Sos < 0 ? QByteArray() : Jpeg.mid(Sos);
}

// Reads the IPTC 1:90 record directly through Exiv2, so the check doesn't depend on the reader
// under test. A missing record gives a null string.
QString CharacterSet(const QString &FileName) {
  auto Image = Exiv2::ImageFactory::open(QFile::encodeName(FileName).toStdString());
  Image->readMetadata();
  auto It = Image->iptcData().findKey(Exiv2::IptcKey("Iptc.Envelope.CharacterSet"));
  return It == Image->iptcData().end() ? QString() : QString::fromStdString(It->toString());
}

class PictureMetaTest : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture for each test, so directory listings count only the files of
  // the running test.
  QTemporaryDir Dir;
  QString Path(const char *Name) const { return Dir.filePath(QString::fromLatin1(Name)); }
};

} // namespace

TEST_F(PictureMetaTest, ReadsIptcKeywordsInFileOrderXpKeywordsAndTheExifThumbnail) {
  const QString File = Path("photo.jpg");
  ASSERT_TRUE(WriteBytes(File, JpegOf(PhotoLike(320, 240))));
  const QByteArray Thumb = JpegOf(PhotoLike(40, 30), 80);
  // The keywords are deliberately unsorted, so a reader that sorted them would fail. The XP text
  // must come back as one string, with its semicolon unsplit.
  SetTestMetadata(File, {"zebra", "Apple", "sun set"}, Thumb, QStringLiteral("Gdańsk;holiday"));
  const TPictureMetadata Meta = ReadPictureMetadata(File);
  EXPECT_EQ(Meta.IptcKeywords, (QStringList{QStringLiteral("zebra"), QStringLiteral("Apple"), QStringLiteral("sun set")}));
  EXPECT_EQ(Meta.XpKeywords, QStringLiteral("Gdańsk;holiday"));
  EXPECT_TRUE(Meta.HasExifThumbnail);
  EXPECT_EQ(ReadExifThumbnail(File), Thumb);

  const QString Plain = Path("plain.jpg");
  ASSERT_TRUE(WriteBytes(Plain, JpegOf(PhotoLike(64, 64))));
  const TPictureMetadata None = ReadPictureMetadata(Plain);
  EXPECT_TRUE(None.IptcKeywords.isEmpty());
  EXPECT_TRUE(None.XpKeywords.isEmpty());
  EXPECT_FALSE(None.HasExifThumbnail);
  EXPECT_TRUE(ReadExifThumbnail(Plain).isEmpty());
}

TEST_F(PictureMetaTest, IptcTextWithoutCharacterSetIsUtf8WhenValidElseWindows1252) {
  const QString File = Path("legacy.jpg");
  ASSERT_TRUE(WriteBytes(File, JpegOf(PhotoLike(64, 48))));
  // The encoding is chosen per keyword: C3 BC is valid UTF-8 and gives ü, while E9 followed by a
  // space is not, so that keyword is read as Windows-1252, where E9, 80 and 96 are é, € and –.
  SetTestMetadata(File, {QByteArray("Z\xC3\xBC" "rich"), QByteArray("caf\xE9 \x80\x96")});
  EXPECT_EQ(ReadPictureMetadata(File).IptcKeywords,
            (QStringList{QStringLiteral("Zürich"), QStringLiteral("café €–")}));
  // 1:90 naming UTF-8 is honoured even where the bytes alone would be ambiguous.
  EXPECT_EQ(DecodeIptcText(QByteArray("\xC3\xA9"), true), QStringLiteral("é"));
  EXPECT_EQ(DecodeIptcText(QByteArray("\xC3\xA9"), false), QStringLiteral("é"));
  EXPECT_EQ(DecodeIptcText(QByteArray("\xE9"), false), QStringLiteral("é"));
}

TEST_F(PictureMetaTest, UnreadableFileRaises) {
  const QString File = Path("broken.jpg");
  ASSERT_TRUE(WriteBytes(File, QByteArray("not a picture at all")));
  EXPECT_THROW(ReadPictureMetadata(File), EPictureError);
  EXPECT_THROW(ReadPictureMetadata(Path("missing.jpg")), EPictureError);
  // Unlike ReadPictureMetadata, the thumbnail reader reports a missing file as an empty result.
  EXPECT_TRUE(ReadExifThumbnail(Path("missing.jpg")).isEmpty());
}

TEST_F(PictureMetaTest, KeywordSaveKeepsJpegScanDataAndRoundTripsThroughUtf8) {
  const QString File = Path("save.jpg");
  ASSERT_TRUE(WriteBytes(File, JpegOf(PhotoLike(400, 300))));
  SetTestMetadata(File, {QByteArray("old \xE9")});
  const QByteArray Before = ReadBytes(File);
  // The new list replaces the old one; the blank entry is dropped, but " beach " keeps its spaces.
  // The time is taken after SetTestMetadata, which rewrites the file.
  WriteIptcKeywords(File, {QStringLiteral("Łódź"), QStringLiteral("  "), QStringLiteral(" beach ")},
                    FileModifyTimeNs(File));
  EXPECT_EQ(ScanData(ReadBytes(File)), ScanData(Before));
  EXPECT_EQ(ReadPictureMetadata(File).IptcKeywords, (QStringList{QStringLiteral("Łódź"), QStringLiteral(" beach ")}));
  // ESC % G is the ISO 2022 sequence that announces UTF-8.
  EXPECT_EQ(CharacterSet(File), QStringLiteral("\x1b%G"));
  EXPECT_TRUE(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size() == 1) << "no temporary copy left";

  WriteIptcKeywords(File, {}, 0);
  EXPECT_TRUE(ReadPictureMetadata(File).IptcKeywords.isEmpty());
}

TEST_F(PictureMetaTest, KeywordSaveKeepsTiffPixels) {
  const QString File = Path("save.tif");
  // QImage equality also compares the format, so both sides are brought to RGB888.
  QImage Picture = PhotoLike(120, 80).AsQImage().convertToFormat(QImage::Format_RGB888);
  ASSERT_TRUE(Picture.save(File, "TIFF"));
  WriteIptcKeywords(File, {QStringLiteral("tiff word")}, FileModifyTimeNs(File));
  EXPECT_EQ(ReadPictureMetadata(File).IptcKeywords, QStringList{QStringLiteral("tiff word")});
  EXPECT_EQ(QImage(File).convertToFormat(QImage::Format_RGB888), Picture);
}

TEST_F(PictureMetaTest, KeywordSaveIsRefusedForOtherFormatsAndChangedFilesLeavingThemAlone) {
  const QString Png = Path("a.png");
  ASSERT_TRUE(WriteBytes(Png, PngOf(PhotoLike(16, 16))));
  EXPECT_THROW(WriteIptcKeywords(Png, {QStringLiteral("x")}, 0), EPictureError);

  const QString Jpeg = Path("b.jpg");
  ASSERT_TRUE(WriteBytes(Jpeg, JpegOf(PhotoLike(64, 64))));
  const QByteArray Before = ReadBytes(Jpeg);
  try {
    // A difference of one nanosecond is enough for refusal. The try block, unlike EXPECT_THROW,
    // lets the message be checked.
    WriteIptcKeywords(Jpeg, {QStringLiteral("x")}, FileModifyTimeNs(Jpeg) - 1);
    FAIL() << "a changed file was written";
  } catch (const EPictureError &E) {
    EXPECT_EQ(E.Message(), QStringLiteral("The picture was changed since it was read"));
  }
  EXPECT_EQ(ReadBytes(Jpeg), Before);

  const QString Broken = Path("c.jpg");
  // The explicit length is needed because of the zero byte: without it the array would end after
  // four bytes.
  const QByteArray Damaged("\xFF\xD8\xFF\xE1\x00\x02", 6);
  ASSERT_TRUE(WriteBytes(Broken, Damaged));
  EXPECT_THROW(WriteIptcKeywords(Broken, {QStringLiteral("x")}, 0), EPictureError);
  EXPECT_EQ(ReadBytes(Broken), Damaged);
  // Just the three pictures written above remain, so refused saves leave no temporary copy.
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}
