#pragma once
// Byte streams and small pictures stored inside XML: one child element, named by the caller,
// holding "SourceSize" (bytes before packing), "CompressedSize" (packed bytes) and "Buffer" (the
// packed bytes as base64). Packing is the byte codec's PackBuffer chain; a picture's stream form
// is first regrouped into byte planes (3 for a Windows bitmap file, 4 for a 32-bit one) so that it
// packs better. Used for a metafile shape's "BrushBitmap" and the document's "DefaultBgrImage".

#include "platform/core/exception.h"
#include "platform/gfx/bitmap32.h"

#include <QImage>
#include <QString>

#include <memory>

class QIODevice;
class TXmlNode;

// Packs the whole of Stream (from its start) into the element Name of Node, which is created when
// missing and otherwise overwritten. Nothing for a missing node or stream, an empty name or an
// empty stream. The stream itself is not changed.
void WriteXmlStream(TXmlNode *Node, const QString &Name, QIODevice *Stream);

// Unpacks the element Name of Node into Stream (a QBuffer or a file: its whole content is
// replaced) and leaves it at position 0; true when bytes came back. The stream is left as it was
// (false) when the element is missing, a size is 0 or less, or the stored data does not hold
// together: no "Buffer", a "CompressedSize" beyond the buffer, bad base64, or packed bytes that do
// not unpack to exactly "SourceSize" bytes.
bool ReadXmlStream(const TXmlNode *Node, const QString &Name, QIODevice *Stream);

// Stores the picture as a Windows bitmap file regrouped into 3 planes. Nothing for a missing
// bitmap or node or an empty name.
void WriteXmlBitmap(TXmlNode *Node, const QString &Name, const QImage *Bitmap);

// Reads a picture stored by WriteXmlBitmap into Bitmap (created when it holds none). No picture
// stored leaves Bitmap untouched; bytes that are no valid bitmap raise EInvalidFile
// ("Bitmap image is not valid") and leave it untouched too.
void ReadXmlBitmap(const TXmlNode *Node, const QString &Name, std::unique_ptr<QImage> &Bitmap);

// The same for a 32-bit bitmap file regrouped into 4 planes, read with its alpha channel.
void ReadXmlBitmap32(const TXmlNode *Node, const QString &Name, std::unique_ptr<TBitmap32> &Bitmap);
