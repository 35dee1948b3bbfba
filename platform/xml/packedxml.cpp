/*
 * Reads and writes XML files that may be zlib-compressed. ReadPackedXmlText looks at the first two
 * bytes and either inflates the file or reads it as it is; ReadPackedXml parses that text and
 * makes sure the root has the wanted name. WritePackedXml goes the other way and always
 * compresses.
 */
#include "platform/xml/packedxml.h"

#include "platform/core/exception.h"
#include "platform/core/finally.h"
#include "platform/core/savefile.h"
#include "platform/xml/nativexml.h"

#include <QFile>
#include <zlib.h>

QByteArray InflateZlib(QIODevice &Source, qint64 MaxSize) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw EInvalidFile(QStringLiteral("Compressed data is damaged"));
  // Frees the zlib state on every way out, the exceptions below included.
  TFinally end([&z] { inflateEnd(&z); });
  QByteArray out;
  char in[65536], chunk[65536];
  int result = Z_OK;
  while (result != Z_STREAM_END) {
    const qint64 got = Source.read(in, sizeof(in));
    // A source that ends or fails early leaves the loop without Z_STREAM_END, which the test after
    // it reports as damage.
    if (got <= 0) break;
    z.next_in = reinterpret_cast<Bytef *>(in);
    z.avail_in = uInt(got);
    // One input block can inflate to many output chunks, so the block is fed until it is used up
    // or the stream ends.
    while (z.avail_in > 0 && result != Z_STREAM_END) {
      z.next_out = reinterpret_cast<Bytef *>(chunk);
      z.avail_out = sizeof(chunk);
      result = inflate(&z, Z_NO_FLUSH);
      if (result != Z_OK && result != Z_STREAM_END) throw EInvalidFile(QStringLiteral("Compressed data is damaged"));
      const qint64 produced = qint64(sizeof(chunk) - z.avail_out);
      // Tested before appending, so the result never grows beyond MaxSize; exactly MaxSize bytes
      // still pass.
      if (out.size() + produced > MaxSize) throw EInvalidFile(QStringLiteral("Compressed data is too large"));
      out.append(chunk, produced);
    }
  }
  if (result != Z_STREAM_END) throw EInvalidFile(QStringLiteral("Compressed data is damaged"));
  return out;
}

QByteArray DeflateZlib(QByteArrayView Data) {
  // The worst-case size, so that compress2 has room enough; it then sets size to the bytes really
  // used, and the rest is cut off.
  uLongf size = compressBound(uLong(Data.size()));
  QByteArray packed(qsizetype(size), Qt::Uninitialized);
  if (compress2(reinterpret_cast<Bytef *>(packed.data()), &size, reinterpret_cast<const Bytef *>(Data.data()),
                uLong(Data.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    throw EInvalidFile(QStringLiteral("Cannot compress data"));
  packed.truncate(qsizetype(size));
  return packed;
}

bool IsZlibHeader(QByteArrayView Head) {
  if (Head.size() < 2) return false;
  const unsigned cmf = uint8_t(Head[0]), flg = uint8_t(Head[1]);
  // The bytes 0x78 0x9C pass: the low half of 0x78 is 8, the high half 7, and 0x789C = 30876 = 31
  // * 996. Text starting with "<" (0x3C) fails on its low half, 12.
  return (cmf & 0x0F) == Z_DEFLATED && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0;
}

QByteArray ReadPackedXmlText(const QString &FileName, qint64 MaxSize) {
  QFile f(FileName);
  if (!f.open(QIODevice::ReadOnly)) throw EInvalidFile(QStringLiteral("Cannot open file %1").arg(FileName));
  // peek leaves the position at the start, so InflateZlib still gets the header.
  if (IsZlibHeader(f.peek(2))) return InflateZlib(f, MaxSize);
  if (f.size() > MaxSize) throw EInvalidFile(QStringLiteral("File is too large"));
  QByteArray text = f.readAll();
  if (f.error() != QFileDevice::NoError) throw EInvalidFile(QStringLiteral("Cannot read file %1").arg(FileName));
  return text;
}

void ReadPackedXml(TNativeXml &Document, const QString &FileName, const QString &RootName, qint64 MaxSize) {
  Document.ReadFromString(ReadPackedXmlText(FileName, MaxSize));
  TXmlNode *root = Document.Root();
  if (!root) throw EInvalidFile(QStringLiteral("File holds no XML element"));
  if (root->Name().isEmpty()) {
    root->SetName(RootName);
  } else if (root->Name() != RootName) {
    int index = 0;
    while (Document.RootNodes(index) != root) ++index;
    // A node has one owner, so the root is taken out of the document before the new element
    // receives it. With RootName "b", a root <a/> becomes <b><a/></b>.
    std::unique_ptr<TXmlNode> inner = Document.RootNodeExtract(index);
    auto outer = std::make_unique<TXmlNode>(xeElement, RootName);
    outer->NodeAdd(std::move(inner));
    Document.RootNodeAdd(std::move(outer));
  }
}

void WritePackedXml(const TNativeXml &Document, const QString &FileName) {
  // Done before the file is opened, so a document that cannot be written raises here and leaves
  // the old file alone.
  const QByteArray packed = DeflateZlib(Document.WriteToString());
  QSaveFile f(FileName);
  if (!f.open(QIODevice::WriteOnly) || f.write(packed) != packed.size() || !CommitSaveFile(f))
    throw EInvalidFile(QStringLiteral("Cannot write file %1").arg(FileName));
}
