#pragma once
// Packed XML files: an XML document as one zlib stream (RFC 1950), or as plain text. The object,
// effect-style and text-effect files share this form. A reader tells the two apart by the first
// two bytes (a zlib header) and reads anything else as XML text, with or without a UTF-8
// byte-order mark. Inflation and plain reads stop at a size cap.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QIODevice;
class TNativeXml;

// The largest XML text a packed file may hold, compressed or not.
inline constexpr qint64 MaxPackedXmlSize = qint64(1) << 28;

// Inflates a zlib stream chunk by chunk; EInvalidFile beyond MaxSize or on damaged data.
QByteArray InflateZlib(QIODevice &Source, qint64 MaxSize);
// Data as one zlib stream at the default level.
QByteArray DeflateZlib(QByteArrayView Data);
// True when Head starts with a zlib header: deflate, a window of at most 32 KB and the check bits.
bool IsZlibHeader(QByteArrayView Head);
// The XML text of a packed file: inflated when it starts with a zlib header, else as stored.
// EInvalidFile when the file cannot be opened, is damaged or exceeds MaxSize.
QByteArray ReadPackedXmlText(const QString &FileName, qint64 MaxSize = MaxPackedXmlSize);
// Reads a packed file into Document (which keeps its output settings) and names its root: a
// root without a name becomes RootName; a root of another name is wrapped in a new RootName root.
// Raises what reading and parsing raise; Document is then left empty or as it was.
void ReadPackedXml(TNativeXml &Document, const QString &FileName, const QString &RootName,
                   qint64 MaxSize = MaxPackedXmlSize);
// Writes Document's text compressed (default level) through a temporary file renamed over
// FileName when complete; EInvalidFile when the file cannot be written.
void WritePackedXml(const TNativeXml &Document, const QString &FileName);
