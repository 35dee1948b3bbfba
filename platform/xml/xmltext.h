#pragma once
// The text encoding of XML documents: a tolerant reader and the writer.
//
// The reader accepts UTF-8 with or without a byte-order mark and, beyond strict XML, element and
// attribute names of any characters other than white space, "/", ">" and "=" (names may begin
// with a digit, and element names may be empty), unknown entities and a lone "&" (kept as they stand), and several
// top-level elements. It knows the five predefined entities and character references, CDATA
// sections, comments, processing instructions and the declaration; a DOCTYPE (with its internal
// subset) is skipped. Line ends are not normalised. It refuses, with EXmlParseError naming line
// and column: unterminated markup, a malformed attribute, a mismatched or unexpected end tag, an
// element left open at the end, text outside the document element, an element nested
// XmlMaxDepth levels deep, and more than XmlMaxNodes nodes.

#include "platform/xml/xmlnode.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>
#include <vector>

class TNativeXml;
class TXmlNode;

// Elements nested this deep are refused by the readers of both encodings (the document
// element is at depth 1), and never written.
constexpr int XmlMaxDepth = 512;
// Most nodes a document read in either encoding may hold: elements, attributes and other
// markup, not the text an element holds as its value. The largest page the editor makes, 50,000
// photos with a shadow, a border and a colour correction (some 270 elements each), fits with a
// quarter to spare; the tree then takes some two gigabytes.
constexpr uint32_t XmlMaxNodes = uint32_t(1) << 24;

// Raises EXmlError when the readers would refuse Document's tree for its number of nodes or the
// depth of its elements: the writers of both encodings call it before they write anything.
void XmlCheckWritable(const TNativeXml &Document);

// Whether the reader reads Name back as the one name of an element (Attribute false) or
// attribute: no white space, "/" or ">" (nor "=" in an attribute's, which must not be
// empty), and no element name beginning with "!" or "?" (those start other markup).
bool XmlTextHoldsName(const QString &Name, bool Attribute);
// Whether the text form writes a comment, processing instruction or CDATA section of this value
// so that it reads back as the same node: no "-->", "?>" or "]]>" inside, and no instruction
// that would read as a declaration or style sheet.
bool XmlTextHoldsMarkup(TXmlElementType Type, const QString &Value);

class TXmlTextReader {
public:
  // Parses Data into the top-level nodes of a tree made for Document.
  static std::vector<std::unique_ptr<TXmlNode>> Read(QByteArrayView Data, TNativeXml &Document);
};

class TXmlTextWriter {
public:
  // The document as UTF-8 text in the layout that TNativeXml describes.
  static QByteArray Write(const TNativeXml &Document);
};

// Writes a document whose document element gets its child elements one at a time, so that a
// long run of them need not be held in the tree at once: the text is the one TXmlTextWriter
// gives for the whole tree. The document element (its attributes kept) must have no content
// of its own; each child is written by Add and may be dropped afterwards. The node and depth
// bounds of XmlCheckWritable hold for the whole text; every error is EXmlError.
class TXmlChildWriter {
public:
  explicit TXmlChildWriter(const TNativeXml &Document);
  ~TXmlChildWriter();
  TXmlChildWriter(const TXmlChildWriter &) = delete;
  TXmlChildWriter &operator=(const TXmlChildWriter &) = delete;
  void Add(const TXmlNode &Child);
  // The bytes written so far, and room for More bytes beyond them (for a caller that can tell
  // how large the text grows).
  size_t Size() const;
  void Reserve(size_t More);
  // The text; the writer is done.
  QByteArray Finish();

private:
  struct TState;
  std::unique_ptr<TState> F;
};
