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
// element left open at the end, text outside the document element, nesting deeper than
// XmlMaxDepth levels, and more than XmlMaxNodes nodes.

#include "platform/xml/xmlnode.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>
#include <vector>

class TNativeXml;
class TXmlNode;

// Deepest element nesting that the readers of both encodings accept.
constexpr int XmlMaxDepth = 512;
// Most nodes (attributes included) a document read in either encoding may hold: some fifty
// times the largest real page, and bounding the tree's memory to a few hundred megabytes.
constexpr uint32_t XmlMaxNodes = uint32_t(1) << 21;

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
