#include "platform/xml/nativexml.h"
#include "platform/xml/xmlerror.h"
#include "platform/xml/xmltext.h"
#include "xml_helpers.h"
#include "xmlbinarykit.h"

#include <gtest/gtest.h>

#include <random>

namespace {

QString S(const char *Text) { return QString::fromUtf8(Text); }

QByteArray Bytes(std::initializer_list<int> List) {
  QByteArray Out;
  for (int V : List) Out.append(char(V));
  return Out;
}

const QByteArray Header = Bytes({0x24, 0x42, 0x58, 0x4D, 0x02, 'n', 'o', 'n', 'e', 0x0A});

// Root "r" with the attribute id="x", two <x>1</x> and two <y/>: "x" is used three times, "1"
// and "y" twice each ("1" first), "r" and "id" once.
TEST(XmlBinary, LayoutOfATinyDocument) {
  TNativeXml Xml;
  TXmlNode *R = Xml.RootNodeAdd(std::make_unique<TXmlNode>(xeElement, S("r")));
  R->AttributeAdd(S("id"), S("x"));
  R->NodeNew(S("x"))->SetValue(S("1"));
  R->NodeNew(S("x"))->SetValue(S("1"));
  R->NodeNew(S("y"));
  R->NodeNew(S("y"));
  const QByteArray Expected = Header + Bytes({
      0x03,                                   // three symbols, most used first
      0x01, 0x01, 'x',                        // id 1 "x" (3 uses)
      0x01, 0x01, '1',                        // id 2 "1" (2 uses, first used before "y")
      0x01, 0x01, 'y',                        // id 3 "y" (2 uses)
      0x00, 0x05, 0x01, 0x00,                 // element: 5 sub-nodes, 1 attribute, no value
      0x00, 0x01, 0x01, 'r', 0x00,            // inline name "r", closing style 0
      0x01, 0x00, 0x01, 0x02, 'i', 'd', 0x02, 0x00, // attribute: inline "id", value id 1, double quotes
      0x00, 0x01, 0x00, 0x01, 0x02, 0x00,     // <x>: 1 sub-node, value at sub-node 0, name id 1
      0x02, 0x03,                             //   character data "1" (id 2)
      0x00, 0x01, 0x00, 0x01, 0x02, 0x00, 0x02, 0x03,
      0x00, 0x00, 0x00, 0x00, 0x04, 0x00,     // <y/>: name id 3
      0x00, 0x00, 0x00, 0x00, 0x04, 0x00,
      0x10,                                   // end of document
  });
  EXPECT_EQ(Xml.WriteToBinaryString().toHex(' '), Expected.toHex(' '));

  TNativeXml Back;
  Back.ReadFromString(Expected);
  EXPECT_TRUE(SameDocument(Xml, Back));
}

// The value index of an element names its first character-data sub-node, never a CDATA one.
TEST(XmlBinary, ValueIndexNamesCharacterDataOnly) {
  const struct {
    const char *Why;
    std::vector<TXmlElementType> Kinds;
    int Index; // the written value index + 1
  } Rows[] = {
      {"CDATA alone", {xeCData}, 0},
      {"CDATA before character data", {xeCData, xeCharData}, 2},
      {"comment before character data", {xeComment, xeCharData}, 2},
  };
  for (const auto &Row : Rows) {
    SCOPED_TRACE(Row.Why);
    TNativeXml Xml;
    TXmlNode *R = Xml.RootNodeAdd(std::make_unique<TXmlNode>(xeElement, S("r")));
    char Letter = 'a';
    for (TXmlElementType K : Row.Kinds)
      R->NodeAdd(std::make_unique<TXmlNode>(K, QString(), QString(QLatin1Char(Letter++))));
    const QByteArray Binary = Xml.WriteToBinaryString();
    // No symbol table (every string is used once), then the element's three counts.
    EXPECT_EQ(Binary.mid(Header.size(), 5).toHex(' '),
              Bytes({0x00, 0x00, int(Row.Kinds.size()), 0x00, Row.Index}).toHex(' '));
    TNativeXml Back;
    Back.ReadFromString(Binary);
    EXPECT_TRUE(SameDocument(Xml, Back));
  }
}

TEST(XmlBinary, DeclarationEmptyStringsAndCardinals) {
  TNativeXml Xml(S("PageK"));
  // A value of 200 bytes needs a two-byte length cardinal (C8 01).
  Xml.Root()->WriteString(S("Long"), QString(200, u'a'));
  Xml.Root()->WriteString(S("Nothing"), QString());
  const QByteArray Binary = Xml.WriteToBinaryString();
  EXPECT_TRUE(Binary.startsWith(Header + Bytes({0x00})));
  EXPECT_TRUE(Binary.contains(Bytes({0x00, 0x01, 0xC8, 0x01, 'a', 'a'})));
  // The declaration: type 6, two attributes, each written inline.
  EXPECT_TRUE(Binary.contains(Bytes({0x06, 0x02, 0x02, 0x00, 0x01, 0x00, 0x01, 0x07, 'v', 'e', 'r', 's'})));
  TNativeXml Back;
  Back.ReadFromString(Binary);
  EXPECT_TRUE(SameDocument(Xml, Back));
  EXPECT_EQ(Back.Root()->ReadString(u"Long").size(), 200);
}

// Saving, loading and saving again gives the same bytes; the tree equals the one saved and
// writes the same text as the original.
TEST(XmlBinary, RoundTripIsByteIdentical) {
  TNativeXml Xml(S("PageK"));
  FillPage(Xml, 20, 16);
  Xml.Root()->NodeAdd(std::make_unique<TXmlNode>(xeComment, QString(), S("c")));
  Xml.Root()->NodeNew(S("Cdata"))->NodeAdd(std::make_unique<TXmlNode>(xeCData, QString(), S("<raw>")));
  Xml.Root()->NodeNew(S("Shape"))->AttributeAdd(S("q"), S("'"))->SetQuoteStyle(qsSingle);
  const QByteArray First = Xml.WriteToBinaryString();
  TNativeXml Loaded;
  Loaded.ReadFromString(First);
  EXPECT_EQ(Loaded.WriteToBinaryString(), First);
  EXPECT_TRUE(SameDocument(Xml, Loaded));
  EXPECT_EQ(Loaded.WriteToString(), Xml.WriteToString());
  EXPECT_EQ(Loaded.Root()->NodeByName(u"PageGuides")->NodeByName(u"0")->ReadFloat(u"SPX", -1), 0);
  EXPECT_EQ(Loaded.Root()->NodeByName(u"PageGuides")->NodeByName(u"1")->ReadFloat(u"SPX"), 10.5);

  // Text and zlib-coded binary are read by the same call.
  TNativeXml FromText, FromZlib;
  FromText.ReadFromString(Xml.WriteToString());
  EXPECT_TRUE(SameDocument(Xml, FromText));
  FromZlib.ReadFromString(ToZlib(First));
  EXPECT_TRUE(SameDocument(Xml, FromZlib));

  // The zlib method writes that coder, and reads back to the same document; a payload packing
  // beyond what the reader accepts stays unpacked.
  Xml.SetBinaryMethod(bmZlib);
  const QByteArray Packed = Xml.WriteToBinaryString();
  EXPECT_TRUE(Packed.startsWith(QByteArray("$BXM\x02zlib\n", 10)));
  EXPECT_LT(Packed.size(), First.size());
  TNativeXml FromPacked;
  FromPacked.ReadFromString(Packed);
  EXPECT_TRUE(SameDocument(Xml, FromPacked));
  EXPECT_EQ(FromPacked.WriteToBinaryString(), First);
  TNativeXml Big(S("PageK"));
  Big.SetBinaryMethod(bmZlib);
  Big.Root()->SetValue(QString(1 << 20, QLatin1Char('a')));
  const QByteArray Flat = Big.WriteToBinaryString();
  EXPECT_TRUE(Flat.startsWith(QByteArray("$BXM\x02none\n", 10)));
  TNativeXml FromFlat;
  FromFlat.ReadFromString(Flat);
  EXPECT_TRUE(SameDocument(Big, FromFlat));
}

TEST(XmlBinary, WhiteSpaceNodesOnlyWhenPreserving) {
  TNativeXml Text;
  Text.SetXmlFormat(xfPreserve);
  Text.ReadFromString(QByteArray("<r>\n  <a>1</a>\n</r>"));
  const QByteArray Binary = Text.WriteToBinaryString();
  TNativeXml Kept, Dropped;
  Kept.SetXmlFormat(xfPreserve);
  Kept.ReadFromString(Binary);
  EXPECT_TRUE(SameDocument(Text, Kept));
  Dropped.ReadFromString(Binary);
  EXPECT_EQ(Dropped.Root()->NodeCount(), 1);
  EXPECT_EQ(Dropped.Root()->ReadInteger(u"a"), 1);
}

struct TRefusal {
  const char *Why;
  QByteArray Data;
};

TEST(XmlBinary, ReaderRefusals) {
  const QByteArray Tail = Bytes({0x10});
  QByteArray Deep = Header + Bytes({0x00});
  for (int i = 0; i < 600; ++i) Deep += Bytes({0x00, 0x01, 0x00, 0x00, 0x01, 0x00});
  QByteArray Zlib = ToZlib(Header + Bytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 'r', 0x00, 0x10}));
  QByteArray ZlibWrongSize = Zlib;
  ZlibWrongSize[10] = char(ZlibWrongSize[10] + 1);
  // 16 MiB of one letter pack into some 16 KB.
  TNativeXml Big(S("PageK"));
  Big.Root()->SetValue(QString(16 << 20, QLatin1Char('a')));
  const QByteArray Bomb = ToZlib(Big.WriteToBinaryString());
  ASSERT_LT(Bomb.size(), 64 << 10);
  // Names the text form would read as something else.
  auto Named = [](const char *Element, const char *Attribute) {
    TNativeXml Xml(S("r"));
    TXmlNode *Node = Xml.Root()->NodeNew(S(Element));
    if (Attribute) Node->AttributeAdd(S(Attribute), S("v"));
    return Xml.WriteToBinaryString();
  };
  // Markup whose value holds what would end it in the text form.
  auto Holding = [](TXmlElementType Type, const char *Value) {
    TNativeXml Xml(S("r"));
    Xml.Root()->NodeAdd(std::make_unique<TXmlNode>(Type, QString(), S(Value)));
    return Xml.WriteToBinaryString();
  };
  const TRefusal Rows[] = {
      {"comment holding its end", Holding(xeComment, "a-->b")},
      {"instruction holding its end", Holding(xeInstruction, "pi a?>b")},
      {"instruction read as a declaration", Holding(xeInstruction, "xml version='1.0'")},
      {"CDATA holding its end", Holding(xeCData, "a]]>b")},
      {"element name with a space", Named("a b", nullptr)},
      {"element name with a slash", Named("a/b", nullptr)},
      {"element name starting a comment", Named("!--x", nullptr)},
      {"element name starting an instruction", Named("?x", nullptr)},
      {"attribute name with an equals sign", Named("e", "a=b")},
      {"attribute name with a line end", Named("e", "a\nb")},
      {"attribute name with a closing bracket", Named("e", "a>")},
      {"version 3", QByteArray("$BXM") + Bytes({0x03}) + QByteArray("none\n") + Bytes({0x00, 0x10})},
      {"unknown coder", QByteArray("$BXM") + Bytes({0x02}) + QByteArray("lzma\n") + Bytes({0x00, 0x10})},
      {"bad header end", QByteArray("$BXM") + Bytes({0x02}) + QByteArray("none ") + Bytes({0x00, 0x10})},
      {"six-byte cardinal", Header + Bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x00}) + Tail},
      {"cardinal beyond 32 bits", Header + Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x7F}) + Tail},
      {"node type 17", Header + Bytes({0x00, 0x11})},
      {"huge symbol count", Header + Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x01, 0x00})},
      {"symbol length beyond the data", Header + Bytes({0x01, 0x01, 0xFF, 0x7F, 'x'})},
      {"symbol reference out of range", Header + Bytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x10})},
      {"huge sub-node count", Header + Bytes({0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00, 0x00, 0x01, 0x00})},
      {"attribute count above sub-nodes", Header + Bytes({0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x10})},
      {"end of document inside an element", Header + Bytes({0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x10, 0x10})},
      {"no end of document", Header + Bytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00})},
      {"text at the top level", Header + Bytes({0x00, 0x02, 0x01, 0x10})},
      // Nameless attributes could not be written as text again.
      {"attribute without a name",
       Header + Bytes({0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x01, 'r', 0x00, 0x01, 0x01, 0x01, 0x00, 0x10})},
      {"attribute at the top level", Header + Bytes({0x00, 0x01, 0x01, 0x01, 0x00, 0x10})},
      {"attribute after text", Header + Bytes({0x00, 0x00, 0x02, 0x01, 0x01, 0x01, 0x00, 0x02, 0x01,
                                               0x01, 0x01, 0x01, 0x00, 0x10})},
      {"nesting too deep", Deep},
      {"zlib size differs", ZlibWrongSize},
      {"zlib huge stated size", QByteArray("$BXM") + Bytes({0x02}) + QByteArray("zlib\n") +
                                    Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x78, 0x9C, 0x03, 0x00})},
      {"zlib damaged", Zlib.left(Zlib.size() - 3) + Bytes({0x00, 0x00, 0x00})},
      {"zlib bomb", Bomb},
      {"zlib with a byte after its stream", Zlib + Bytes({0x00})},
      // Trailing bytes would make up the packing ratio of the bomb.
      {"zlib bomb padded behind its stream", Bomb + QByteArray((16 << 20) / 30, 'x')},
  };
  for (const auto &Row : Rows) {
    TNativeXml Xml(S("keep"));
    EXPECT_THROW(Xml.ReadFromString(Row.Data), EBinaryXmlError) << Row.Why;
    EXPECT_EQ(Xml.Root()->Name(), S("keep")) << Row.Why;
  }
  TNativeXml Ok;
  Ok.ReadFromString(Zlib);
  EXPECT_EQ(Ok.Root()->Name(), S("r"));
  // Names beyond strict XML that the text form holds still load.
  // A nameless element, which text holds as "<>", loads from both forms.
  for (const QByteArray &Loose : {Named("1a=b", "x<y"), Named("e!", "?a"), Named("", "a"),
                                  Header + Bytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x10})}) {
    EXPECT_NO_THROW(Ok.ReadFromString(Loose));
    TNativeXml Back;
    EXPECT_NO_THROW(Back.ReadFromString(Ok.WriteToString()));
    EXPECT_EQ(Back.WriteToBinaryString(), Ok.WriteToBinaryString());
  }
}

// A root "r" holding Children empty elements "e", in the binary form and as text.
QByteArray ManyElements(uint32_t Children) {
  QByteArray Out = Header + Bytes({0x01, 0x01, 0x01, 'e', 0x00});
  AppendCardinal(Out, Children);
  Out += Bytes({0x00, 0x00, 0x00, 0x01, 0x01, 'r', 0x00});
  const QByteArray Child = Bytes({0x00, 0x00, 0x00, 0x00, 0x02, 0x00});
  Out.reserve(Out.size() + qsizetype(Children) * Child.size() + 1);
  for (uint32_t i = 0; i < Children; ++i) Out += Child;
  return Out + Bytes({0x10});
}
QByteArray ManyElementsText(uint32_t Children) {
  QByteArray Out("<r>");
  Out.reserve(qsizetype(Children) * 4 + 8);
  for (uint32_t i = 0; i < Children; ++i) Out += "<e/>";
  return Out + "</r>";
}

// Both readers refuse a document of more than XmlMaxNodes nodes, so that a small packed stream
// cannot build a tree of millions of nodes.
TEST(XmlBinary, BothReadersBoundTheNodes) {
  for (const bool Binary : {true, false}) {
    SCOPED_TRACE(Binary ? "binary" : "text");
    TNativeXml More(S("keep"));
    try {
      More.ReadFromString(Binary ? ManyElements(XmlMaxNodes) : ManyElementsText(XmlMaxNodes));
      ADD_FAILURE() << "one node more is read";
    } catch (const EXmlError &E) {
      EXPECT_TRUE(E.Message().contains(S("more nodes than a document may hold"))) << E.Message().toStdString();
    }
    EXPECT_EQ(More.Root()->Name(), S("keep"));
  }
}

// The honest side of the bounds: the text of an element is no node, so a document of
// XmlMaxNodes nodes, each element holding a value, is written and read whole in both
// encodings; one node more, or an element at XmlMaxDepth, is refused by both writers before
// anything is written. Each tree is freed before the next is made (some two gigabytes each).
TEST(XmlBinary, WhatTheWritersWriteTheReadersRead) {
  QByteArray Binary, Text;
  {
    TNativeXml Xml(S("r")); // the declaration, its two attributes and the root: four nodes
    TXmlNode *Root = Xml.Root();
    const QString Value = S("12.5");
    for (uint32_t i = 4; i < XmlMaxNodes; ++i) Root->NodeNew(S("e"))->SetValue(Value);
    ASSERT_NO_THROW(Binary = Xml.WriteToBinaryString());
    ASSERT_NO_THROW(Text = Xml.WriteToString());
    Root->NodeNew(S("e"));
    for (const bool AsBinary : {true, false}) {
      try {
        (void)(AsBinary ? Xml.WriteToBinaryString() : Xml.WriteToString());
        ADD_FAILURE() << "a node past the bound is written";
      } catch (const EXmlError &E) {
        EXPECT_TRUE(E.Message().contains(QString::number(XmlMaxNodes))) << E.Message().toStdString();
      }
    }
  }
  for (const QByteArray *Data : {&Binary, &Text}) {
    SCOPED_TRACE(Data == &Binary ? "binary" : "text");
    TNativeXml Back;
    ASSERT_NO_THROW(Back.ReadFromString(*Data));
    ASSERT_EQ(Back.Root()->NodeCount(), int(XmlMaxNodes) - 4);
    EXPECT_EQ(Back.Root()->Nodes(int(XmlMaxNodes) - 5)->Value(), S("12.5"));
  }

  // Elements nested to the deepest level both readers take; one level more is not written.
  TNativeXml Deep(S("d"));
  TXmlNode *Leaf = Deep.Root();
  for (int Depth = 2; Depth < XmlMaxDepth; ++Depth) Leaf = Leaf->NodeNew(S("d"));
  Leaf->SetValue(S("x"));
  for (const bool AsBinary : {true, false}) {
    SCOPED_TRACE(AsBinary ? "binary" : "text");
    TNativeXml Back;
    ASSERT_NO_THROW(Back.ReadFromString(AsBinary ? Deep.WriteToBinaryString() : Deep.WriteToString()));
  }
  Leaf->NodeNew(S("d"));
  EXPECT_THROW(Deep.WriteToBinaryString(), EXmlError);
  EXPECT_THROW(Deep.WriteToString(), EXmlError);
}

// Every cut of a valid document is refused, and random damage loads or raises the error.
TEST(XmlBinary, TruncatedAndDamagedInput) {
  TNativeXml Xml(S("PageK"));
  FillPage(Xml, 3, 10);
  const QByteArray Good = Xml.WriteToBinaryString();
  for (int Cut = 4; Cut < Good.size(); ++Cut) {
    TNativeXml Target;
    EXPECT_THROW(Target.ReadFromString(Good.left(Cut)), EBinaryXmlError) << Cut;
  }
  std::mt19937 Random(11);
  const QByteArray Packed = ToZlib(Good);
  for (int i = 0; i < 3000; ++i) {
    QByteArray Damaged = i % 3 == 0 ? Packed : Good;
    const int Changes = 1 + int(Random() % 3);
    for (int k = 0; k < Changes; ++k) Damaged[4 + int(Random() % (Damaged.size() - 4))] = char(Random() % 256);
    TNativeXml Target;
    try {
      Target.ReadFromString(Damaged);
    } catch (const EXmlError &) {
    }
  }
}

} // namespace
