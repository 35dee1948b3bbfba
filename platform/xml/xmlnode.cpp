/*
 * Implements the tree operations of an XML node on one vector of owned sub-nodes, in which the
 * first FAttributeCount entries are the attributes. NodeAdd and NodeInsert place a node through
 * Adopt, which sets its parent and document, while a reader's AppendParsed skips the document
 * step. The typed readers and writers turn text into values with the conversion functions and
 * reach the text through Value and SetValue. Code that changes the vector must keep the count in
 * step, because the value search, the attribute lookups and the insert positions all start from
 * it.
 */
#include "platform/xml/xmlnode.h"

#include "platform/xml/nativexml.h"
#include "platform/xml/xmlvalues.h"

#include <algorithm>
#include <cstdint>

namespace {
// Value returns a reference, so the answer for an element without text must be an object that
// outlives the call.
const QString EmptyString;
}

// The document stays null until Adopt sets it when the node is put into a tree.
TXmlNode::TXmlNode(TXmlElementType ElementType, QString Name, QString Value)
    : FName(std::move(Name)), FValue(std::move(Value)), FElementType(ElementType) {}

TXmlNode::TXmlNode(TNativeXml *Document, TXmlElementType ElementType, QString Name, QString Value)
    : FName(std::move(Name)), FValue(std::move(Value)), FDocument(Document), FElementType(ElementType) {}

TXmlNode::~TXmlNode() = default;

bool TXmlNode::IsContainer() const {
  return FElementType == xeElement || FElementType == xeDeclaration || FElementType == xeStyleSheet;
}

// Top-level nodes do have an FParent, the internal node marked FIsDocumentNode, but callers see
// nullptr for it. NodeIndexOf compares FParent directly, so it works for that internal node too.
TXmlNode *TXmlNode::Parent() const { return FParent && !FParent->FIsDocumentNode ? FParent : nullptr; }

// Starts behind the attributes and takes the first text or CDATA; comments, elements and white
// space before it are passed over, and later text is not joined to it.
TXmlNode *TXmlNode::ValueNode() const {
  for (size_t i = size_t(FAttributeCount); i < FNodes.size(); ++i) {
    const TXmlElementType T = FNodes[i]->FElementType;
    if (T == xeCharData || T == xeCData) return FNodes[i].get();
  }
  return nullptr;
}

const QString &TXmlNode::Value() const {
  // An own value wins even when it is empty, so later text nodes are not consulted once FOwnValue
  // is set.
  if (FElementType != xeElement || FOwnValue) return FValue;
  const TXmlNode *Node = ValueNode();
  return Node ? Node->FValue : EmptyString;
}

void TXmlNode::SetValue(const QString &Value) {
  if (FElementType != xeElement || FOwnValue) {
    FValue = Value;
  } else if (TXmlNode *Node = ValueNode()) {
    // Writes into the existing node, so a CDATA sub-node stays CDATA and keeps its position.
    Node->FValue = Value;
  } else if (!Value.isEmpty()) {
    if (int(FNodes.size()) == FAttributeCount) {
      FValue = Value;
      FOwnValue = true;
    } else {
      // For an element that holds just a comment, setting "x" appends a text node after the
      // comment; an own value would count as text standing before it.
      NodeAdd(std::make_unique<TXmlNode>(xeCharData, QString(), Value));
    }
  }
}

// For "<a>x<b/>y</a>" the text x becomes the own value, b is appended as a sub-node, and y, now
// that FOwnValue is set, becomes a character-data node after b.
void TXmlNode::AppendParsedText(const QString &Text) {
  if (TakesParsedTextAsValue()) {
    FValue = Text;
    FOwnValue = true;
  } else {
    AppendParsed(std::make_unique<TXmlNode>(FDocument, xeCharData, QString(), Text));
  }
}

const QString &TXmlNode::ValueAsString() const { return Value(); }

// Default is returned whenever the conversion fails, so a caller cannot tell a bad text from a
// stored value equal to Default.
int32_t TXmlNode::ValueAsInteger(int32_t Default) const {
  int32_t V = 0;
  return XmlStringToInt32(Value(), V) ? V : Default;
}
void TXmlNode::SetValueAsInteger(int32_t Value) { SetValue(XmlIntToString(Value)); }

int64_t TXmlNode::ValueAsInt64(int64_t Default) const {
  int64_t V = 0;
  return XmlStringToInt64(Value(), V) ? V : Default;
}
void TXmlNode::SetValueAsInt64(int64_t Value) { SetValue(XmlIntToString(Value)); }

double TXmlNode::ValueAsFloat(double Default) const {
  double V = 0;
  return XmlStringToFloat(Value(), V) ? V : Default;
}
void TXmlNode::SetValueAsFloat(double Value) { SetValue(XmlFloatToString(Value)); }

bool TXmlNode::ValueAsBool(bool Default) const {
  bool V = false;
  return XmlStringToBool(Value(), V) ? V : Default;
}
void TXmlNode::SetValueAsBool(bool Value) { SetValue(XmlBoolToString(Value)); }

QByteArray TXmlNode::BinaryString(TXmlBinaryEncoding Encoding) const {
  return Encoding == xbeBinHex ? XmlDecodeBinHex(Value()) : XmlDecodeBase64(Value());
}
void TXmlNode::SetBinaryString(const QByteArray &Data, TXmlBinaryEncoding Encoding) {
  SetValue(Encoding == xbeBinHex ? XmlEncodeBinHex(Data) : XmlEncodeBase64(Data));
}

void TXmlNode::SetDocumentRecursive(TNativeXml *Document) {
  // Stopping here relies on a subtree sharing one document, so a match at its root means there is
  // nothing to change below.
  if (FDocument == Document) return;
  FDocument = Document;
  for (auto &Child : FNodes) Child->SetDocumentRecursive(Document);
}

// Takes the pointer by reference without consuming it: the caller must still move Node into the
// vector. The returned raw pointer stays valid, since that move transfers ownership and not the
// object.
TXmlNode *TXmlNode::Adopt(std::unique_ptr<TXmlNode> &Node) {
  Node->FParent = this;
  Node->SetDocumentRecursive(FDocument);
  return Node.get();
}

// Does not set the document, so Node must have been made for the same one; this spares a walk of
// the subtree for each node read.
void TXmlNode::AppendParsed(std::unique_ptr<TXmlNode> Node) {
  Node->FParent = this;
  if (Node->FElementType == xeAttribute) {
    FNodes.insert(FNodes.begin() + FAttributeCount, std::move(Node));
    ++FAttributeCount;
    return;
  }
  FNodes.push_back(std::move(Node));
}

TXmlNode *TXmlNode::NodeAdd(std::unique_ptr<TXmlNode> Node) {
  if (!Node) return nullptr;
  return NodeInsert(int(FNodes.size()), std::move(Node));
}

// With 2 attributes and 3 other sub-nodes, an attribute given Index 4 lands at 2, behind the last
// attribute, and an element given Index 0 also lands at 2, before the other sub-nodes.
TXmlNode *TXmlNode::NodeInsert(int Index, std::unique_ptr<TXmlNode> Node) {
  if (!Node) return nullptr;
  const bool IsAttribute = Node->FElementType == xeAttribute;
  if (IsAttribute)
    Index = std::clamp(Index, 0, FAttributeCount);
  else
    Index = std::clamp(Index, FAttributeCount, int(FNodes.size()));
  TXmlNode *Result = Adopt(Node);
  FNodes.insert(FNodes.begin() + Index, std::move(Node));
  if (IsAttribute) ++FAttributeCount;
  return Result;
}

TXmlNode *TXmlNode::NodeNew(const QString &Name) { return NodeAdd(std::make_unique<TXmlNode>(xeElement, Name)); }

// Index counts the attributes too: with 2 attributes, 2 is the first place an element can take.
TXmlNode *TXmlNode::NodeNewAtIndex(int Index, const QString &Name) {
  return NodeInsert(Index, std::make_unique<TXmlNode>(xeElement, Name));
}

void TXmlNode::NodeDelete(int Index) {
  if (Index < 0 || Index >= int(FNodes.size())) return;
  // The type must be read before the erase, which destroys the node.
  if (FNodes[size_t(Index)]->FElementType == xeAttribute) --FAttributeCount;
  FNodes.erase(FNodes.begin() + Index);
}

// The node is moved out first, so the erase removes just an empty slot. Parent and document are
// then cleared through the whole subtree, leaving it ready to be added to another tree.
std::unique_ptr<TXmlNode> TXmlNode::NodeExtract(TXmlNode *Node) {
  const int Index = NodeIndexOf(Node);
  if (Index < 0) return nullptr;
  std::unique_ptr<TXmlNode> Result = std::move(FNodes[size_t(Index)]);
  FNodes.erase(FNodes.begin() + Index);
  if (Result->FElementType == xeAttribute) --FAttributeCount;
  Result->FParent = nullptr;
  Result->SetDocumentRecursive(nullptr);
  return Result;
}

int TXmlNode::NodeIndexOf(const TXmlNode *Node) const {
  if (!Node || Node->FParent != this) return -1;
  for (size_t i = 0; i < FNodes.size(); ++i)
    if (FNodes[i].get() == Node) return int(i);
  return -1;
}

void TXmlNode::NodesClear() {
  FNodes.clear();
  FAttributeCount = 0;
  // FValue is cleared just for an element's own value; in other node kinds it is the node's text
  // and stays.
  if (FOwnValue) {
    FValue.clear();
    FOwnValue = false;
  }
}

// The match is case-sensitive. As attributes come first, an attribute hides an element of the same
// name.
TXmlNode *TXmlNode::NodeByName(QStringView Name) const {
  for (const auto &Child : FNodes)
    if ((Child->FElementType == xeElement || Child->FElementType == xeAttribute) && Child->FName == Name)
      return Child.get();
  return nullptr;
}

// May return an attribute of that name, in which case the named writers set the attribute's value
// and create no element.
TXmlNode *TXmlNode::NodeFindOrCreate(const QString &Name) {
  if (TXmlNode *Node = NodeByName(Name)) return Node;
  return NodeNew(Name);
}

// The pointers remain owned by this node and dangle once their sub-nodes are deleted.
std::vector<TXmlNode *> TXmlNode::NodesByName(QStringView Name) const {
  std::vector<TXmlNode *> Result;
  for (const auto &Child : FNodes)
    if ((Child->FElementType == xeElement || Child->FElementType == xeAttribute) && Child->FName == Name)
      Result.push_back(Child.get());
  return Result;
}

int TXmlNode::ElementCount() const {
  return int(std::count_if(FNodes.begin(), FNodes.end(),
                           [](const auto &Child) { return Child->FElementType == xeElement; }));
}

TXmlNode *TXmlNode::FirstElement() const {
  for (const auto &Child : FNodes)
    if (Child->FElementType == xeElement) return Child.get();
  return nullptr;
}

TXmlNode *TXmlNode::AttributeByName(QStringView Name) const {
  for (int i = 0; i < FAttributeCount; ++i)
    if (FNodes[size_t(i)]->FName == Name) return FNodes[size_t(i)].get();
  return nullptr;
}

QString TXmlNode::AttributeValueByName(QStringView Name) const {
  const TXmlNode *Attribute = AttributeByName(Name);
  return Attribute ? Attribute->FValue : QString();
}

// Does not look for an existing attribute of that name; with duplicates, AttributeByName finds the
// first. WriteAttributeString looks first.
TXmlNode *TXmlNode::AttributeAdd(const QString &Name, const QString &Value) {
  return NodeAdd(std::make_unique<TXmlNode>(xeAttribute, Name, Value));
}

void TXmlNode::AttributeDelete(int Index) {
  // The bound is the attribute count, so an index that falls on another sub-node is ignored.
  if (Index >= 0 && Index < FAttributeCount) NodeDelete(Index);
}

// Default stands in for a missing attribute; one that is present but empty yields the empty text.
QString TXmlNode::ReadAttributeString(QStringView Name, const QString &Default) const {
  const TXmlNode *Attribute = AttributeByName(Name);
  return Attribute ? Attribute->FValue : Default;
}

int32_t TXmlNode::ReadAttributeInteger(QStringView Name, int32_t Default) const {
  const TXmlNode *Attribute = AttributeByName(Name);
  return Attribute ? Attribute->ValueAsInteger(Default) : Default;
}

double TXmlNode::ReadAttributeFloat(QStringView Name, double Default) const {
  const TXmlNode *Attribute = AttributeByName(Name);
  return Attribute ? Attribute->ValueAsFloat(Default) : Default;
}

bool TXmlNode::ReadAttributeBool(QStringView Name, bool Default) const {
  const TXmlNode *Attribute = AttributeByName(Name);
  return Attribute ? Attribute->ValueAsBool(Default) : Default;
}

void TXmlNode::WriteAttributeString(const QString &Name, const QString &Value) {
  if (TXmlNode *Attribute = AttributeByName(Name))
    Attribute->FValue = Value;
  else
    AttributeAdd(Name, Value);
}

void TXmlNode::WriteAttributeInteger(const QString &Name, int32_t Value) {
  WriteAttributeString(Name, XmlIntToString(Value));
}
void TXmlNode::WriteAttributeFloat(const QString &Name, double Value) {
  WriteAttributeString(Name, XmlFloatToString(Value));
}
void TXmlNode::WriteAttributeBool(const QString &Name, bool Value) {
  WriteAttributeString(Name, XmlBoolToString(Value));
}

// A node outside a document has no setting to ask, so it writes defaults.
bool TXmlNode::WritesDefaults() const { return !FDocument || FDocument->WriteOnDefault(); }

QString TXmlNode::ReadString(QStringView Name, const QString &Default) const {
  const TXmlNode *Node = NodeByName(Name);
  return Node ? Node->Value() : Default;
}

void TXmlNode::WriteString(const QString &Name, const QString &Value, const QString &Default) {
  if (Value == Default && !WritesDefaults()) return;
  NodeFindOrCreate(Name)->SetValue(Value);
}

int32_t TXmlNode::ReadInteger(QStringView Name, int32_t Default) const {
  const TXmlNode *Node = NodeByName(Name);
  return Node ? Node->ValueAsInteger(Default) : Default;
}

void TXmlNode::WriteInteger(const QString &Name, int32_t Value, int32_t Default) {
  if (Value == Default && !WritesDefaults()) return;
  NodeFindOrCreate(Name)->SetValue(XmlIntToString(Value));
}

int64_t TXmlNode::ReadInt64(QStringView Name, int64_t Default) const {
  const TXmlNode *Node = NodeByName(Name);
  return Node ? Node->ValueAsInt64(Default) : Default;
}

void TXmlNode::WriteInt64(const QString &Name, int64_t Value, int64_t Default) {
  if (Value == Default && !WritesDefaults()) return;
  NodeFindOrCreate(Name)->SetValue(XmlIntToString(Value));
}

double TXmlNode::ReadFloat(QStringView Name, double Default) const {
  const TXmlNode *Node = NodeByName(Name);
  return Node ? Node->ValueAsFloat(Default) : Default;
}

// The comparison with Default is exact, so a value that differs in the last bit is written.
void TXmlNode::WriteFloat(const QString &Name, double Value, double Default) {
  if (Value == Default && !WritesDefaults()) return;
  NodeFindOrCreate(Name)->SetValue(XmlFloatToString(Value));
}

bool TXmlNode::ReadBool(QStringView Name, bool Default) const {
  const TXmlNode *Node = NodeByName(Name);
  return Node ? Node->ValueAsBool(Default) : Default;
}

void TXmlNode::WriteBool(const QString &Name, bool Value, bool Default) {
  if (Value == Default && !WritesDefaults()) return;
  NodeFindOrCreate(Name)->SetValue(XmlBoolToString(Value));
}

void TXmlNode::WriteHex(const QString &Name, uint32_t Value, int Digits, uint32_t Default) {
  if (Value == Default && !WritesDefaults()) return;
  NodeFindOrCreate(Name)->SetValue(XmlHexToString(Value, Digits));
}

TColor TXmlNode::ReadColor(QStringView Name, TColor Default) const {
  const TXmlNode *Node = NodeByName(Name);
  if (!Node) return Default;
  // Besides the integer forms, a colour may be an unsigned decimal of the 32-bit value.
  int64_t V = 0;
  // The 64-bit parse lets both signed and unsigned 32-bit forms through; anything outside that
  // joint range gives Default.
  if (!XmlStringToInt64(Node->Value(), V) || V < INT32_MIN || V > int64_t(UINT32_MAX)) return Default;
  // The cast keeps the 32-bit pattern, so -1 and 4294967295 give the same colour.
  return TColor(uint32_t(V));
}

// Eight digits cover all 32 bits: the value 255 is written as "$000000FF".
void TXmlNode::WriteColor(const QString &Name, TColor Value, TColor Default) {
  WriteHex(Name, Value.Value, 8, Default.Value);
}

// Default covers just the missing node; an empty value is passed to the decoder.
QByteArray TXmlNode::ReadBinary(QStringView Name, TXmlBinaryEncoding Encoding, const QByteArray &Default) const {
  const TXmlNode *Node = NodeByName(Name);
  return Node ? Node->BinaryString(Encoding) : Default;
}

// Has no default to compare with, so the element is created even for empty Data.
void TXmlNode::WriteBinary(const QString &Name, const QByteArray &Data, TXmlBinaryEncoding Encoding) {
  NodeFindOrCreate(Name)->SetBinaryString(Data, Encoding);
}
