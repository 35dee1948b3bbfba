#pragma once
// An XML document: the top-level nodes (normally the declaration, then the document element),
// the output settings, and loading and saving in the text and the binary encoding.
//
// Loading recognises the binary encoding by its signature "$BXM" and reads anything else as
// text XML (UTF-8). A load that fails raises EXmlParseError or EBinaryXmlError and leaves the
// document as it was.
//
// Text layout written (XmlFormat xfReadable or xfPreserve): every top-level node is followed by
// an end of line; an element whose content (besides attributes) is only elements, comments,
// processing instructions or declarations puts each of them on a new line indented by
// IndentString once per depth, and its end tag on a line of its own; any other element (one with
// a value, mixed content, or white-space nodes kept from a preserving read) writes its content as
// it is, adding nothing. An element without content (an empty value counts as none) is
// "<Name/>".
// xfCompact adds no white space at all. Reading keeps white-space runs between nodes as
// xeWhiteSpace nodes only with xfPreserve (and never at the top level); a white-space run that
// is an element's whole content is its value. So saving, loading and saving again gives the same
// bytes in every format.

#include "platform/xml/xmlnode.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>
#include <memory>

enum TXmlFormat : uint8_t { xfCompact, xfReadable, xfPreserve };
enum TXmlEolStyle : uint8_t { esLF, esCRLF };
// How binary saves code their payload: unpacked (coder "none") or deflated (coder "zlib").
enum TXmlBinaryMethod : uint8_t { bmNone, bmZlib };

class TNativeXml {
public:
  // An empty document without nodes.
  TNativeXml();
  // A document with the declaration (version "1.0", encoding "UTF-8") and a root element of that
  // name; an empty name gives a root element with an empty name.
  explicit TNativeXml(const QString &RootName);
  ~TNativeXml();
  TNativeXml(const TNativeXml &) = delete;
  TNativeXml &operator=(const TNativeXml &) = delete;

  // Deletes every node.
  void Clear();
  // The document element: the first element among the top-level nodes; nullptr when none.
  TXmlNode *Root() const;
  // The declaration among the top-level nodes; nullptr when none.
  TXmlNode *Declaration() const;
  // The top-level nodes.
  int RootNodeCount() const { return FRootNodes->NodeCount(); }
  TXmlNode *RootNodes(int Index) const { return FRootNodes->Nodes(Index); }
  TXmlNode *RootNodeAdd(std::unique_ptr<TXmlNode> Node) { return FRootNodes->NodeAdd(std::move(Node)); }
  void RootNodeDelete(int Index) { FRootNodes->NodeDelete(Index); }
  // Removes the top-level node at Index and hands it to the caller.
  std::unique_ptr<TXmlNode> RootNodeExtract(int Index) { return FRootNodes->NodeExtract(FRootNodes->Nodes(Index)); }

  TXmlFormat XmlFormat() const { return FXmlFormat; }
  void SetXmlFormat(TXmlFormat Format) { FXmlFormat = Format; }
  TXmlEolStyle EolStyle() const { return FEolStyle; }
  void SetEolStyle(TXmlEolStyle Style) { FEolStyle = Style; }
  const QString &IndentString() const { return FIndentString; }
  void SetIndentString(const QString &Indent) { FIndentString = Indent; }
  TXmlBinaryMethod BinaryMethod() const { return FBinaryMethod; }
  void SetBinaryMethod(TXmlBinaryMethod Method) { FBinaryMethod = Method; }
  // When false, the typed value writers skip values equal to their default. True by default.
  bool WriteOnDefault() const { return FWriteOnDefault; }
  void SetWriteOnDefault(bool Value) { FWriteOnDefault = Value; }

  // Loading, either encoding.
  void LoadFromStream(QIODevice &Stream);
  void LoadFromFile(const QString &FileName);
  void ReadFromString(QByteArrayView Data);

  // Saving as text XML in UTF-8. Both encodings raise EXmlError, writing nothing, for a tree the
  // readers would refuse (XmlCheckWritable).
  void SaveToStream(QIODevice &Stream) const;
  // Writes to a temporary file beside FileName and renames it over FileName when complete.
  void SaveToFile(const QString &FileName) const;
  QByteArray WriteToString() const;

  // Saving in the binary encoding (version 2, coded by BinaryMethod).
  void SaveToBinaryStream(QIODevice &Stream) const;
  void SaveToBinaryFile(const QString &FileName) const;
  QByteArray WriteToBinaryString() const;

private:
  static std::unique_ptr<TXmlNode> NewDocumentNode(TNativeXml *Document);

  std::unique_ptr<TXmlNode> FRootNodes;
  QString FIndentString = QStringLiteral("  ");
  TXmlFormat FXmlFormat = xfReadable;
  TXmlEolStyle FEolStyle = esLF;
  TXmlBinaryMethod FBinaryMethod = bmNone;
  bool FWriteOnDefault = true;
};
