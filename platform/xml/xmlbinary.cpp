#include "platform/xml/xmlbinary.h"

#include "platform/core/inflatebound.h"
#include "platform/xml/nativexml.h"
#include "platform/xml/xmlerror.h"
#include "platform/xml/xmloutbuffer.h"
#include "platform/xml/xmltext.h"
#include "platform/xml/xmlvalues.h"

#include <QHash>
#include <algorithm>
#include <cstring>
#include <string>
#include <libdeflate.h>
#include <zlib.h>

namespace {

constexpr char Signature[4] = {'$', 'B', 'X', 'M'};
constexpr uint32_t Version = 2;
constexpr uint32_t NodeEndOfDocument = 16;
constexpr uint32_t SymbolStyleString = 1;
// Inflated payloads beyond this size are refused before any allocation. The parsed nodes take
// some twenty bytes of memory per payload byte, so the stated size is also bounded by the
// packed size (the zlib stream, which must end the data) times MaxDeflateRatio.
constexpr uint64_t MaxPlainSize = uint64_t(256) << 20;

[[noreturn]] void Fail(const QString &Reason) {
  throw EBinaryXmlError(QStringLiteral("Invalid binary XML: ") + Reason);
}

// ---- writer ---------------------------------------------------------------------------------

struct TSymbol {
  QString Text;
  int Count = 0;
  int First = 0;
  uint32_t Id = 0; // table id (1..P); 0 for a string written inline
};

// First pass: counts every non-empty string in the order the second pass will write it.
class TCounter {
public:
  void Cardinal(uint32_t) {}
  void Symbol(const QString &Text) {
    if (Text.isEmpty()) return;
    auto It = FIndex.constFind(Text);
    int Index;
    if (It == FIndex.constEnd()) {
      Index = int(FSymbols.size());
      FIndex.insert(Text, Index);
      FSymbols.push_back({Text, 0, Index, 0});
    } else {
      Index = *It;
    }
    ++FSymbols[size_t(Index)].Count;
    FUses.push_back(Index);
  }

  QHash<QString, int> FIndex;
  std::vector<TSymbol> FSymbols;
  std::vector<int> FUses;
};

class TEmitter {
public:
  TEmitter(std::vector<TSymbol> &Symbols, const std::vector<int> &Uses) : FSymbols(Symbols), FUses(Uses) {}

  void Cardinal(uint32_t Value) {
    while (Value >= 0x80) {
      FOut.Byte(char(0x80 | (Value & 0x7F)));
      Value >>= 7;
    }
    FOut.Byte(char(Value));
  }
  // An inline or table symbol: style, byte length, UTF-8 bytes.
  void Bytes(const QString &Text) {
    Cardinal(SymbolStyleString);
    if (IsAscii(Text)) {
      Cardinal(uint32_t(Text.size()));
      FOut.Utf8(Text);
      return;
    }
    const QByteArray Data = Text.toUtf8();
    Cardinal(uint32_t(Data.size()));
    FOut.Append(Data);
  }
  void Symbol(const QString &Text) {
    if (Text.isEmpty()) {
      Cardinal(1);
      return;
    }
    const TSymbol &S = FSymbols[size_t(FUses[FNext++])];
    if (S.Id > 0) {
      Cardinal(S.Id + 1);
    } else {
      Cardinal(0);
      Bytes(S.Text);
    }
  }

  TXmlOutBuffer FOut;

private:
  static bool IsAscii(const QString &Text) {
    for (const QChar C : Text)
      if (C.unicode() >= 0x80) return false;
    return true;
  }

  std::vector<TSymbol> &FSymbols;
  const std::vector<int> &FUses;
  size_t FNext = 0;
};

template <class TSink> void WalkNode(const TXmlNode *Node, TSink &Sink);

// An element's own value is written as a character-data node right after the attributes.
template <class TSink> void WalkContainer(const TXmlNode *Node, TSink &Sink) {
  const bool Own = Node->HasOwnValue();
  int ValueIndex = Own ? Node->AttributeCount() : -1;
  for (int i = Node->AttributeCount(); !Own && i < Node->NodeCount(); ++i) {
    // The index names character data only: a CDATA section is never the value's node.
    if (Node->Nodes(i)->ElementType() == xeCharData) {
      ValueIndex = i;
      break;
    }
  }
  Sink.Cardinal(uint32_t(Node->NodeCount() + (Own ? 1 : 0)));
  Sink.Cardinal(uint32_t(Node->AttributeCount()));
  Sink.Cardinal(uint32_t(ValueIndex + 1));
}

template <class TSink> void WalkNode(const TXmlNode *Node, TSink &Sink) {
  const TXmlElementType Type = Node->ElementType();
  Sink.Cardinal(Type);
  switch (Type) {
  case xeElement:
  case xeDtdElement:
  case xeDtdAttList:
  case xeDtdEntity:
  case xeDtdNotation:
    WalkContainer(Node, Sink);
    Sink.Symbol(Node->Name());
    Sink.Cardinal(0); // closing style: default
    break;
  case xeAttribute:
    Sink.Symbol(Node->Name());
    Sink.Symbol(Node->Value());
    Sink.Cardinal(Node->QuoteStyle());
    return;
  case xeDeclaration:
  case xeStyleSheet:
    WalkContainer(Node, Sink);
    break;
  case xeDocType:
    WalkContainer(Node, Sink);
    Sink.Symbol(Node->Name());
    Sink.Symbol(Node->Value());
    Sink.Symbol(QString());
    Sink.Cardinal(0);
    Sink.Symbol(QString());
    Sink.Cardinal(0);
    break;
  case xeQuotedText:
    Sink.Symbol(Node->Value());
    Sink.Cardinal(Node->QuoteStyle());
    return;
  default: // character data, comment, CDATA, conditional section, instruction, white space
    Sink.Symbol(Node->Value());
    return;
  }
  for (int i = 0; i < Node->NodeCount(); ++i) {
    if (i == Node->AttributeCount() && Node->HasOwnValue()) {
      Sink.Cardinal(xeCharData);
      Sink.Symbol(Node->Value());
    }
    WalkNode(Node->Nodes(i), Sink);
  }
  if (Node->NodeCount() == Node->AttributeCount() && Node->HasOwnValue()) {
    Sink.Cardinal(xeCharData);
    Sink.Symbol(Node->Value());
  }
}

// ---- reader ---------------------------------------------------------------------------------

class TReader {
public:
  TReader(TNativeXml &Document) : FDocument(&Document), FPreserve(Document.XmlFormat() == xfPreserve) {}

  std::vector<std::unique_ptr<TXmlNode>> Run(QByteArrayView Data) {
    FP = reinterpret_cast<const uint8_t *>(Data.data());
    FEnd = FP + Data.size();
    if (Data.size() < 4 || std::memcmp(FP, Signature, 4) != 0) Fail(QStringLiteral("no signature"));
    FP += 4;
    const uint32_t V = Cardinal();
    if (V > Version) Fail(QStringLiteral("version %1 is not supported").arg(V));
    Need(5);
    const std::string_view Coder(reinterpret_cast<const char *>(FP), 4);
    FP += 4;
    if (*FP++ != 0x0A) Fail(QStringLiteral("bad header"));
    if (Coder == "zlib") {
      Inflate();
    } else if (Coder != "none") {
      Fail(QStringLiteral("unknown coder"));
    }
    return Payload();
  }

private:
  void Need(uint64_t Count) const {
    if (Count > uint64_t(FEnd - FP)) Fail(QStringLiteral("truncated data"));
  }

  uint32_t Cardinal() {
    uint32_t Value = 0;
    for (int i = 0; i < 5; ++i) {
      Need(1);
      const uint8_t B = *FP++;
      if (i == 4 && (B & 0x80)) Fail(QStringLiteral("cardinal longer than 5 bytes"));
      if (i == 4 && (B & 0x70)) Fail(QStringLiteral("cardinal beyond 32 bits"));
      Value |= uint32_t(B & 0x7F) << (7 * i);
      if (!(B & 0x80)) break;
    }
    return Value;
  }

  void Inflate() {
    const uint32_t PlainSize = Cardinal();
    const uint64_t Packed = uint64_t(FEnd - FP);
    if (PlainSize > MaxPlainSize || PlainSize > Packed * MaxDeflateRatio + 64)
      Fail(QStringLiteral("stated size beyond the data"));
    FPlain.resize(qsizetype(PlainSize));
    // The whole payload at once, into a buffer of the stated size: it must fill it exactly.
    libdeflate_decompressor *D = libdeflate_alloc_decompressor();
    if (!D) Fail(QStringLiteral("inflate failed"));
    size_t In = 0, Out = 0;
    const libdeflate_result Result =
        libdeflate_zlib_decompress_ex(D, FP, size_t(Packed), FPlain.data(), size_t(PlainSize), &In, &Out);
    libdeflate_free_decompressor(D);
    if (Result != LIBDEFLATE_SUCCESS || Out != PlainSize) Fail(QStringLiteral("compressed data is damaged"));
    // The ratio holds for the bytes the inflate read: bytes after the zlib stream would let a
    // small stream state a huge payload.
    if (In != Packed) Fail(QStringLiteral("data after the compressed payload"));
    FP = reinterpret_cast<const uint8_t *>(FPlain.constData());
    FEnd = FP + FPlain.size();
  }

  void InlineSymbol() {
    Cardinal(); // style
    const uint32_t Length = Cardinal();
    Need(Length);
    FSymbols.push_back(XmlFromUtf8(reinterpret_cast<const char *>(FP), qsizetype(Length)));
    FP += Length;
  }

  const QString &Symbol() {
    const uint32_t C = Cardinal();
    if (C == 0) {
      InlineSymbol();
      return FSymbols.back();
    }
    if (C - 1 >= FSymbols.size()) Fail(QStringLiteral("symbol reference out of range"));
    return FSymbols[C - 1];
  }

  TXmlQuoteStyle Quote() { return Cardinal() == 1 ? qsSingle : qsDouble; }

  std::vector<std::unique_ptr<TXmlNode>> Payload() {
    const uint32_t Count = Cardinal();
    // Every symbol takes at least two bytes (style and length).
    if (Count > uint64_t(FEnd - FP) / 2) Fail(QStringLiteral("symbol count beyond the data"));
    FSymbols.reserve(size_t(Count) + 1);
    FSymbols.emplace_back();
    for (uint32_t i = 0; i < Count; ++i) InlineSymbol();

    std::vector<std::unique_ptr<TXmlNode>> Top;
    for (;;) {
      bool End = false;
      FParent = nullptr;
      auto Node = ReadNode(0, true, End);
      if (End) break;
      // As in the text form, no text stands outside the document element.
      if (Node && (Node->ElementType() == xeCharData || Node->ElementType() == xeCData))
        Fail(QStringLiteral("text outside the document element"));
      if (Node) Top.push_back(std::move(Node));
    }
    return Top;
  }

  struct TCounts {
    uint32_t Nodes, Direct;
  };

  TCounts ContainerCounts() {
    const uint32_t Nodes = Cardinal();
    const uint32_t Direct = Cardinal();
    const uint32_t ValueIndex = Cardinal();
    // Every sub-node takes at least two bytes (type and one more cardinal).
    if (Nodes > uint64_t(FEnd - FP) / 2) Fail(QStringLiteral("sub-node count beyond the data"));
    if (Direct > Nodes || ValueIndex > Nodes) Fail(QStringLiteral("bad sub-node counts"));
    return {Nodes, Direct};
  }

  void SubNodes(TXmlNode *Parent, uint32_t Count, int Depth) {
    if (Depth >= XmlMaxDepth) Fail(QStringLiteral("elements nested too deeply"));
    for (uint32_t i = 0; i < Count; ++i) {
      bool End = false;
      FParent = Parent;
      auto Child = ReadNode(Depth, false, End);
      if (End) Fail(QStringLiteral("end of document inside an element"));
      if (!Child || !Parent) continue;
      // Attributes come first; refusing late ones also keeps building the tree linear.
      if (Child->ElementType() == xeAttribute &&
          (Parent->NodeCount() > Parent->AttributeCount() || Parent->HasOwnValue()))
        Fail(QStringLiteral("attribute after other sub-nodes"));
      Parent->AppendParsed(std::move(Child));
    }
  }

  std::unique_ptr<TXmlNode> New(TXmlElementType Type, const QString &Name = QString(), const QString &Value = QString()) {
    return std::make_unique<TXmlNode>(FDocument, Type, Name, Value);
  }

  std::unique_ptr<TXmlNode> ReadNode(int Depth, bool TopLevel, bool &End) {
    const uint32_t Type = Cardinal();
    // Dropped nodes count too: each costs reading time. Character data that becomes its
    // element's value makes no node, as in the text form.
    const bool Value = Type == xeCharData && FParent && FParent->TakesParsedTextAsValue();
    if (Type != NodeEndOfDocument && !Value && ++FNodeCount > XmlMaxNodes)
      Fail(QStringLiteral("more nodes than a document may hold"));
    std::unique_ptr<TXmlNode> Node;
    switch (Type) {
    case xeElement:
    case xeDtdElement:
    case xeDtdAttList:
    case xeDtdEntity:
    case xeDtdNotation: {
      const TCounts Counts = ContainerCounts();
      const QString &Name = Symbol();
      Cardinal(); // closing style
      // An element whose name the text form cannot hold could not be written as text again
      // (a nameless one can: "<>").
      if (Type == xeElement && !XmlTextHoldsName(Name, false)) Fail(QStringLiteral("malformed element name"));
      if (Type == xeElement) Node = New(xeElement, Name);
      SubNodes(Node.get(), Counts.Nodes, Depth + 1);
      break;
    }
    case xeAttribute: {
      if (TopLevel) Fail(QStringLiteral("attribute at the top level"));
      const QString Name = Symbol();
      if (Name.isEmpty()) Fail(QStringLiteral("attribute without a name"));
      if (!XmlTextHoldsName(Name, true)) Fail(QStringLiteral("malformed attribute name"));
      Node = New(xeAttribute, Name, Symbol());
      Node->SetQuoteStyle(Quote());
      break;
    }
    case xeCharData:
      if (TopLevel) Fail(QStringLiteral("text at the top level"));
      // Character data becomes the element's own value where it can, without a node.
      if (FParent && FParent->ElementType() == xeElement)
        FParent->AppendParsedText(Symbol());
      else
        Symbol();
      break;
    case xeCData:
      if (TopLevel) Fail(QStringLiteral("text at the top level"));
      Node = New(xeCData, QString(), Symbol());
      if (!XmlTextHoldsMarkup(xeCData, Node->Value())) Fail(QStringLiteral("CDATA section holding its end"));
      break;
    case xeComment:
    case xeInstruction:
      Node = New(TXmlElementType(Type), QString(), Symbol());
      if (!XmlTextHoldsMarkup(TXmlElementType(Type), Node->Value()))
        Fail(QStringLiteral("comment or instruction the text form cannot hold"));
      break;
    case xeWhiteSpace: {
      const QString &Value = Symbol();
      if (FPreserve && !TopLevel) Node = New(xeWhiteSpace, QString(), Value);
      break;
    }
    case xeCondSection:
      Symbol();
      break;
    case xeDeclaration:
    case xeStyleSheet: {
      const TCounts Counts = ContainerCounts();
      Node = New(TXmlElementType(Type));
      SubNodes(Node.get(), Counts.Nodes, Depth + 1);
      break;
    }
    case xeDocType: {
      const TCounts Counts = ContainerCounts();
      Symbol(); // name
      Symbol(); // external id
      Symbol();
      Quote(); // system literal
      Symbol();
      Quote(); // public id literal
      SubNodes(nullptr, Counts.Nodes, Depth + 1);
      break;
    }
    case xeQuotedText:
      Symbol();
      Quote();
      break;
    case NodeEndOfDocument:
      End = true;
      break;
    default:
      Fail(QStringLiteral("unknown node type %1").arg(Type));
    }
    return Node;
  }

  TNativeXml *FDocument;
  bool FPreserve;
  const uint8_t *FP = nullptr;
  const uint8_t *FEnd = nullptr;
  QByteArray FPlain;
  std::vector<QString> FSymbols;
  uint32_t FNodeCount = 0;
  // The container whose sub-nodes are being read; nullptr for dropped parts and the top level.
  TXmlNode *FParent = nullptr;
};

} // namespace

bool TXmlBinaryReader::IsBinary(QByteArrayView Data) {
  return Data.size() >= 4 && std::memcmp(Data.data(), Signature, 4) == 0;
}

std::vector<std::unique_ptr<TXmlNode>> TXmlBinaryReader::Read(QByteArrayView Data, TNativeXml &Document) {
  return TReader(Document).Run(Data);
}

namespace {

// The "none" form packed with the coder "zlib": the plain size, then the payload deflated.
// Payloads the reader would refuse packed (beyond its size bound or its packing ratio) stay
// unpacked.
QByteArray Packed(const QByteArray &Plain, qsizetype HeaderSize) {
  const QByteArrayView Payload = QByteArrayView(Plain).sliced(HeaderSize);
  if (uint64_t(Payload.size()) > MaxPlainSize)
    return Plain;
  uLongf Size = compressBound(uLong(Payload.size()));
  QByteArray Deflated(qsizetype(Size), Qt::Uninitialized);
  if (compress2(reinterpret_cast<Bytef *>(Deflated.data()), &Size, reinterpret_cast<const Bytef *>(Payload.data()),
                uLong(Payload.size()), Z_DEFAULT_COMPRESSION) != Z_OK ||
      uint64_t(Payload.size()) > uint64_t(Size) * MaxDeflateRatio + 64)
    return Plain;
  Deflated.truncate(qsizetype(Size));
  TXmlOutBuffer Out;
  Out.Append(Plain.constData(), size_t(HeaderSize) - 5);
  Out.Append("zlib\n", 5);
  for (uint32_t V = uint32_t(Payload.size());; V >>= 7) {
    const char B = char(V & 0x7F);
    if (V < 0x80) {
      Out.Append(&B, 1);
      break;
    }
    const char More = char(B | 0x80);
    Out.Append(&More, 1);
  }
  Out.Append(Deflated);
  return Out.Take();
}

} // namespace

QByteArray TXmlBinaryWriter::Write(const TNativeXml &Document) {
  TCounter Counter;
  for (int i = 0; i < Document.RootNodeCount(); ++i) WalkNode(Document.RootNodes(i), Counter);

  // The table: strings used at least twice, most used first, ties in order of first use.
  std::vector<TSymbol *> Table;
  for (TSymbol &S : Counter.FSymbols)
    if (S.Count >= 2) Table.push_back(&S);
  std::stable_sort(Table.begin(), Table.end(), [](const TSymbol *A, const TSymbol *B) { return A->Count > B->Count; });

  TEmitter Out(Counter.FSymbols, Counter.FUses);
  Out.FOut.Append(Signature, 4);
  Out.Cardinal(Version);
  Out.FOut.Append("none\n", 5);
  const qsizetype HeaderSize = qsizetype(Out.FOut.Size());
  Out.Cardinal(uint32_t(Table.size()));
  for (size_t i = 0; i < Table.size(); ++i) {
    Table[i]->Id = uint32_t(i + 1);
    Out.Bytes(Table[i]->Text);
  }
  for (int i = 0; i < Document.RootNodeCount(); ++i) WalkNode(Document.RootNodes(i), Out);
  Out.Cardinal(NodeEndOfDocument);
  QByteArray Plain = Out.FOut.Take();
  return Document.BinaryMethod() == bmZlib ? Packed(Plain, HeaderSize) : Plain;
}
