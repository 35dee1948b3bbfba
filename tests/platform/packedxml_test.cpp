/*
 * Checks that XML documents are read from files whether stored as a zlib stream or as plain text,
 * and that they are written back compressed. File tests go through a fixture that puts raw bytes
 * into a temporary folder and hands the path to the reader, so damaged and odd input can be built
 * byte by byte. Header detection is tested on bytes alone, without the fixture.
 */
#include "platform/xml/packedxml.h"

#include "platform/xml/nativexml.h"
#include "platform/xml/xmlerror.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class PackedXmlTest : public ::testing::Test {
protected:
  QTemporaryDir Dir;
  // Opening for writing truncates, so a loop may reuse one name. The destructor of f flushes and
  // closes the file on return, before the caller reads the path. The check is EXPECT because
  // ASSERT needs a function returning void.
  QString Write(const char *Name, const QByteArray &Bytes) {
    const QString path = Dir.filePath(QString::fromLatin1(Name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
    return path;
  }
};

TEST(PackedXml, ZlibHeaderIsToldFromXmlText) {
  // The two bytes, read as a big-endian number, must divide by 31: 0x78DA is 30938 = 31 x 998,
  // while 0x789D is 30877 and leaves 1. A lone "x" is 0x78, a right first byte, but too short to
  // judge.
  const struct {
    QByteArray Head;
    bool Zlib;
  } cases[] = {
      {DeflateZlib("<a/>").left(2), true},
      {QByteArray("\x78\x01", 2), true},
      {QByteArray("\x78\xDA", 2), true},
      {QByteArray("\x78\x9D", 2), false}, // check bits wrong
      {QByteArray("\x88\x1D", 2), false}, // window beyond 32 KB
      {QByteArray("<?"), false},
      {QByteArray("\xEF\xBB"), false},
      {QByteArray(" <"), false},
      {QByteArray("x"), false},
  };
  for (const auto &c : cases) EXPECT_EQ(IsZlibHeader(c.Head), c.Zlib) << c.Head.toHex().toStdString();
}

TEST_F(PackedXmlTest, CompressedAndPlainFilesGiveTheSameText) {
  const QByteArray text = "<?xml version=\"1.0\"?>\n<NowyShape><ClassName>TdtpStarShape</ClassName></NowyShape>";
  for (const QByteArray &bytes : {DeflateZlib(text), text, QByteArray("\xEF\xBB\xBF") + text}) {
    const QString path = Write("a.qbw", bytes);
    TNativeXml doc;
    ReadPackedXml(doc, path, QStringLiteral("NowyShape"));
    ASSERT_TRUE(doc.Root());
    EXPECT_EQ(doc.Root()->Name(), QStringLiteral("NowyShape"));
    EXPECT_EQ(doc.Root()->ReadString(u"ClassName"), QStringLiteral("TdtpStarShape"));
  }
}

// A root of the expected name stays, a nameless one takes that name, and one of another name
// becomes the first child of a new root.
TEST_F(PackedXmlTest, TheRootIsNamedOrWrapped) {
  const struct {
    const char *Text;
    const char *Outer;
    const char *Inner; // name of the root's first element
  } cases[] = {
      {"<Stylik><Effect/></Stylik>", "Stylik", "Effect"},
      {"<><Effect/></>", "Stylik", "Effect"},
      {"<Effect><ClassName>X</ClassName></Effect>", "Stylik", "Effect"},
      {"<?xml version=\"1.0\"?><Shape/>", "Stylik", "Shape"},
  };
  for (const auto &c : cases) {
    const QString path = Write("s.vsl", DeflateZlib(c.Text));
    TNativeXml doc;
    ReadPackedXml(doc, path, QStringLiteral("Stylik"));
    ASSERT_TRUE(doc.Root()) << c.Text;
    EXPECT_EQ(doc.Root()->Name(), QString::fromLatin1(c.Outer)) << c.Text;
    ASSERT_TRUE(doc.Root()->FirstElement()) << c.Text;
    EXPECT_EQ(doc.Root()->FirstElement()->Name(), QString::fromLatin1(c.Inner)) << c.Text;
  }
}

TEST_F(PackedXmlTest, BadFilesRaiseAndLargeOnesStopAtTheCap) {
  TNativeXml doc;
  EXPECT_THROW(ReadPackedXml(doc, Dir.filePath(QStringLiteral("missing.qbw")), QStringLiteral("NowyShape")), EInvalidFile);
  QByteArray damaged = DeflateZlib(QByteArray(5000, 'a'));
  // Only the middle byte changes, so the header still marks the file as zlib and the failure comes
  // from inflating.
  damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
  EXPECT_THROW(ReadPackedXml(doc, Write("d.qbw", damaged), QStringLiteral("NowyShape")), EInvalidFile);
  EXPECT_THROW(ReadPackedXml(doc, Write("t.qbw", DeflateZlib("<a/>").left(6)), QStringLiteral("NowyShape")), EInvalidFile);
  EXPECT_THROW(ReadPackedXml(doc, Write("p.qbw", "<a><b></a>"), QStringLiteral("NowyShape")), EXmlParseError);
  EXPECT_THROW(ReadPackedXml(doc, Write("e.qbw", ""), QStringLiteral("NowyShape")), EInvalidFile);
  // 65543 bytes: over the 4096 cap and under the 131072 one. Deflated, the run of x is far smaller
  // than 4096, so the cap has to count inflated bytes.
  const QByteArray big = "<a>" + QByteArray(1 << 16, 'x') + "</a>";
  EXPECT_THROW(ReadPackedXmlText(Write("bomb.qbw", DeflateZlib(big)), 1 << 12), EInvalidFile);
  EXPECT_THROW(ReadPackedXmlText(Write("big.qbw", big), 1 << 12), EInvalidFile);
  EXPECT_EQ(ReadPackedXmlText(Write("ok.qbw", DeflateZlib(big)), 1 << 17), big);
}

TEST_F(PackedXmlTest, WrittenFilesAreOneZlibStreamAndReadBack) {
  TNativeXml doc(QStringLiteral("NowyShape"));
  doc.Root()->WriteString(QStringLiteral("ClassName"), QStringLiteral("TdtpEllipseShape"));
  const QString path = Dir.filePath(QStringLiteral("o.qbw"));
  WritePackedXml(doc, path);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(IsZlibHeader(f.peek(2)));
  TNativeXml back;
  ReadPackedXml(back, path, QStringLiteral("NowyShape"));
  EXPECT_EQ(back.Root()->ReadString(u"ClassName"), QStringLiteral("TdtpEllipseShape"));
  // A missing parent folder is reported, not created.
  EXPECT_THROW(WritePackedXml(doc, Dir.filePath(QStringLiteral("no/such/folder/o.qbw"))), EInvalidFile);
}

} // namespace
