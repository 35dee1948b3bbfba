#pragma once
// The binary encoding of XML documents (version 2): a header "$BXM", the version, the coder
// ("none" or "zlib") and a payload of a symbol table and the nodes in pre-order, all numbers as
// 7-bit-group cardinals.
//
// The writer uses the document's binary method: the coder "none", or with bmZlib the coder
// "zlib" (the plain size, then the payload deflated), falling back to "none" for a payload the
// reader would refuse packed. Its symbol table holds the strings used at least twice, most
// used first (ties in order of first use); a string used once is written inline where it is
// used; the empty string is always the reference 1. Every symbol has the style 1 (string).
// Elements get the closing style 0 and the value index of their first character-data sub-node
// (a CDATA sub-node is never named by it).
//
// The reader accepts both coders and refuses, with EBinaryXmlError: a bad signature, version or
// coder, a cardinal longer than 5 bytes or beyond 32 bits, symbol lengths beyond the remaining
// bytes, symbol references outside the table, sub-node counts beyond what the remaining bytes
// could hold (every node takes at least two bytes), unknown node types (17 and above), an end of
// document inside an element, attributes or text at the top level, an attribute after other
// sub-nodes of its element, nesting deeper than
// XmlMaxDepth, more than XmlMaxNodes nodes, a zlib payload whose inflated size differs from the
// size it states (or exceeds 256 MiB, or 32 times the zlib stream's size), bytes after the zlib
// stream, and data that ends before the end-of-document node. Bytes after that node are ignored. The tree keeps elements, attributes,
// character data, CDATA, comments, declarations, stylesheets and processing instructions, and
// white space only with xfPreserve (never at the top level); document types with their DTD
// parts, conditional sections and quoted texts are read and dropped.

#include <QByteArray>
#include <QByteArrayView>
#include <memory>
#include <vector>

class TNativeXml;
class TXmlNode;

class TXmlBinaryReader {
public:
  // True when Data begins with the signature "$BXM".
  static bool IsBinary(QByteArrayView Data);
  // Parses Data into the top-level nodes of a tree made for Document.
  static std::vector<std::unique_ptr<TXmlNode>> Read(QByteArrayView Data, TNativeXml &Document);
};

class TXmlBinaryWriter {
public:
  static QByteArray Write(const TNativeXml &Document);
};
