#pragma once
// One node of an XML tree: element, attribute, character data, comment, CDATA, declaration,
// stylesheet, processing instruction or white space.
//
// An element owns its sub-nodes in document order, attributes always first. Its value is its
// character data: a value that comes right after the attributes (the usual case of a value
// element, "<Name>text</Name>") is held in the element itself and is not among Nodes(); character
// data after other sub-nodes is a character-data node. The typed value readers and writers address
// the value of a named sub-node, found with NodeByName (the first element or attribute of that
// name) and, for writers, created as a new element when missing. Names and values are kept decoded.

#include "platform/gfx/types.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <vector>

class TNativeXml;

// Node kinds; the numbers are the node types of the binary encoding.
enum TXmlElementType : uint8_t {
  xeElement = 0,
  xeAttribute = 1,
  xeCharData = 2,
  xeComment = 3,
  xeCData = 4,
  xeCondSection = 5,
  xeDeclaration = 6,
  xeStyleSheet = 7,
  xeDocType = 8,
  xeDtdElement = 9,
  xeDtdAttList = 10,
  xeDtdEntity = 11,
  xeDtdNotation = 12,
  xeInstruction = 13,
  xeWhiteSpace = 14,
  xeQuotedText = 15,
};

// Quote character of an attribute value.
enum TXmlQuoteStyle : uint8_t { qsDouble = 0, qsSingle = 1 };

// Text encodings of binary data held in a node's value.
enum TXmlBinaryEncoding : uint8_t { xbeBase64, xbeBinHex };

class TXmlNode {
public:
  explicit TXmlNode(TXmlElementType ElementType, QString Name = {}, QString Value = {});
  // A node made for Document by a reader, which then adds it with AppendParsed.
  TXmlNode(TNativeXml *Document, TXmlElementType ElementType, QString Name = {}, QString Value = {});
  ~TXmlNode();
  TXmlNode(const TXmlNode &) = delete;
  TXmlNode &operator=(const TXmlNode &) = delete;

  TXmlElementType ElementType() const { return FElementType; }
  // True for the node kinds that hold sub-nodes (element, declaration, stylesheet).
  bool IsContainer() const;
  const QString &Name() const { return FName; }
  void SetName(const QString &Name) { FName = Name; }
  // The owning node; nullptr for top-level nodes and for nodes outside a tree.
  TXmlNode *Parent() const;
  // The document the node belongs to; nullptr outside a document.
  TNativeXml *Document() const { return FDocument; }

  // Value: an element's character data (its own value, else its first character-data or CDATA
  // sub-node); any other node's own text. Setting an element's value changes that text; an
  // element without one takes a non-empty text as its own value when it has no sub-nodes besides
  // attributes, else as a character-data node appended at the end.
  const QString &Value() const;
  void SetValue(const QString &Value);
  TXmlQuoteStyle QuoteStyle() const { return FQuoteStyle; }
  void SetQuoteStyle(TXmlQuoteStyle Style) { FQuoteStyle = Style; }

  // The node's own value in typed form; the readers answer Default for a text they cannot read.
  const QString &ValueAsString() const;
  void SetValueAsString(const QString &Value) { SetValue(Value); }
  int32_t ValueAsInteger(int32_t Default = 0) const;
  void SetValueAsInteger(int32_t Value);
  int64_t ValueAsInt64(int64_t Default = 0) const;
  void SetValueAsInt64(int64_t Value);
  double ValueAsFloat(double Default = 0) const;
  void SetValueAsFloat(double Value);
  bool ValueAsBool(bool Default = false) const;
  void SetValueAsBool(bool Value);
  // The value decoded from base64 or BinHex (EXmlError on a bad text), and its encoding.
  QByteArray BinaryString(TXmlBinaryEncoding Encoding = xbeBase64) const;
  void SetBinaryString(const QByteArray &Data, TXmlBinaryEncoding Encoding = xbeBase64);

  // True when the element holds its value itself, right after its attributes.
  bool HasOwnValue() const { return FOwnValue; }

  // Sub-nodes in document order (attributes first).
  int NodeCount() const { return int(FNodes.size()); }
  TXmlNode *Nodes(int Index) const { return FNodes[size_t(Index)].get(); }
  // Takes ownership and appends; an attribute goes after the last attribute. Returns the node.
  TXmlNode *NodeAdd(std::unique_ptr<TXmlNode> Node);
  // Takes ownership and inserts at Index (clamped so that attributes stay first).
  TXmlNode *NodeInsert(int Index, std::unique_ptr<TXmlNode> Node);
  // Appends a new element of that name and returns it.
  TXmlNode *NodeNew(const QString &Name);
  TXmlNode *NodeNewAtIndex(int Index, const QString &Name);
  // Deletes the sub-node at Index and its subtree.
  void NodeDelete(int Index);
  // Removes Node from the sub-nodes and hands it to the caller; nullptr when not a sub-node.
  std::unique_ptr<TXmlNode> NodeExtract(TXmlNode *Node);
  // Position among the sub-nodes; -1 when Node is not one of them.
  int NodeIndexOf(const TXmlNode *Node) const;
  // Deletes every sub-node and the element's own value.
  void NodesClear();
  // The first element or attribute sub-node of that name; nullptr when none.
  TXmlNode *NodeByName(QStringView Name) const;
  // NodeByName, or a new element of that name appended when there is none.
  TXmlNode *NodeFindOrCreate(const QString &Name);
  // Every element or attribute sub-node of that name, in document order.
  std::vector<TXmlNode *> NodesByName(QStringView Name) const;
  // Element sub-nodes only.
  int ElementCount() const;
  TXmlNode *FirstElement() const;

  // Attributes (the first AttributeCount sub-nodes).
  int AttributeCount() const { return FAttributeCount; }
  TXmlNode *Attributes(int Index) const { return FNodes[size_t(Index)].get(); }
  TXmlNode *AttributeByName(QStringView Name) const;
  QString AttributeValueByName(QStringView Name) const;
  TXmlNode *AttributeAdd(const QString &Name, const QString &Value);
  void AttributeDelete(int Index);
  QString ReadAttributeString(QStringView Name, const QString &Default = {}) const;
  int32_t ReadAttributeInteger(QStringView Name, int32_t Default = 0) const;
  double ReadAttributeFloat(QStringView Name, double Default = 0) const;
  bool ReadAttributeBool(QStringView Name, bool Default = false) const;
  // Writers set the attribute of that name, adding it when missing.
  void WriteAttributeString(const QString &Name, const QString &Value);
  void WriteAttributeInteger(const QString &Name, int32_t Value);
  void WriteAttributeFloat(const QString &Name, double Value);
  void WriteAttributeBool(const QString &Name, bool Value);

  // Appends Node, made for this node's document, without the checks of NodeAdd (attributes still
  // go after the last attribute). For the readers while they build a tree.
  void AppendParsed(std::unique_ptr<TXmlNode> Node);
  // Adds character data read from a file: as the element's own value when nothing but attributes
  // precedes it, else as a character-data node.
  void AppendParsedText(const QString &Text);
  // Whether AppendParsedText would take its text as the element's own value (no node).
  bool TakesParsedTextAsValue() const {
    return FElementType == xeElement && !FOwnValue && int(FNodes.size()) == FAttributeCount;
  }

  // Typed values of named sub-nodes. A reader takes NodeByName(Name) and answers Default when
  // there is none or its text cannot be read. A writer finds or creates the element and sets its
  // text; when the value equals Default and the document does not write defaults
  // (TNativeXml::WriteOnDefault), it writes nothing.
  QString ReadString(QStringView Name, const QString &Default = {}) const;
  void WriteString(const QString &Name, const QString &Value, const QString &Default = {});
  int32_t ReadInteger(QStringView Name, int32_t Default = 0) const;
  void WriteInteger(const QString &Name, int32_t Value, int32_t Default = 0);
  int64_t ReadInt64(QStringView Name, int64_t Default = 0) const;
  void WriteInt64(const QString &Name, int64_t Value, int64_t Default = 0);
  double ReadFloat(QStringView Name, double Default = 0) const;
  void WriteFloat(const QString &Name, double Value, double Default = 0);
  bool ReadBool(QStringView Name, bool Default = false) const;
  void WriteBool(const QString &Name, bool Value, bool Default = false);
  // "$" and at least Digits upper-case hexadecimal digits of the 32-bit pattern; read back with
  // ReadInteger (or ReadColor), which accept that form.
  void WriteHex(const QString &Name, uint32_t Value, int Digits, uint32_t Default = 0);
  // Colours as "$" and 8 hexadecimal digits of the 32-bit value; callers resolve system colours
  // to their RGB value before writing. The reader accepts every integer form ("$" with fewer
  // digits, "0x", decimal, also unsigned decimal up to 4294967295).
  TColor ReadColor(QStringView Name, TColor Default = TColor()) const;
  void WriteColor(const QString &Name, TColor Value, TColor Default = TColor());
  // Binary data as the base64 (or BinHex) text of the named element; Default on a missing
  // element, EXmlError on a bad text.
  QByteArray ReadBinary(QStringView Name, TXmlBinaryEncoding Encoding = xbeBase64,
                        const QByteArray &Default = {}) const;
  void WriteBinary(const QString &Name, const QByteArray &Data, TXmlBinaryEncoding Encoding = xbeBase64);

private:
  friend class TNativeXml;

  TXmlNode *ValueNode() const;
  bool WritesDefaults() const;
  void SetDocumentRecursive(TNativeXml *Document);
  TXmlNode *Adopt(std::unique_ptr<TXmlNode> &Node);

  QString FName;
  QString FValue;
  std::vector<std::unique_ptr<TXmlNode>> FNodes;
  TXmlNode *FParent = nullptr;
  TNativeXml *FDocument = nullptr;
  int FAttributeCount = 0;
  TXmlElementType FElementType;
  TXmlQuoteStyle FQuoteStyle = qsDouble;
  bool FIsDocumentNode = false;
  bool FOwnValue = false;
};
