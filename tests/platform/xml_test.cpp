/*
 * Checks the XML classes from single values up to whole documents: typed values and their texts,
 * edits of the node tree, and the text form as it is written and read. The round-trip tests build
 * a tree through its root node, write it to bytes, load those into a second document and compare
 * values, trees or bytes. Expected results come from literal tables, from references computed with
 * the C and Qt libraries, or from a second save. Random inputs start from fixed seeds, so a
 * failing case comes back on the next run. Each test makes its own documents and relies on no
 * other test having run.
 */
#include "platform/xml/nativexml.h"
#include "platform/xml/xmlerror.h"
#include "platform/xml/xmloutbuffer.h"
#include "platform/xml/xmltext.h"
#include "platform/xml/xmlvalues.h"
#include "xml_helpers.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

namespace {

QString S(const char *Text) { return QString::fromUtf8(Text); }
// The length ends at the first zero byte, so data that contains one needs the QByteArray
// constructor with a size.
QByteArray B(const char *Text) { return QByteArray(Text); }

// ---- typed values -----------------------------------------------------------------------------

TEST(XmlValues, WrittenTextsAndReadBack) {
  TNativeXml Xml(S("r"));
  TXmlNode *R = Xml.Root();
  struct TFloatRow {
    double Value;
    const char *Text;
  };
  // The texts carry six significant digits, and the rounded value decides the layout: 999999.5
  // rounds to 1000000 and is written 1E6, while 123456.7 becomes 123457 and stays plain. At the
  // small end 0.00001 is still plain and 1.5e-6 is not.
  const TFloatRow Floats[] = {
      {1.5, "1.5"},          {1.0 / 3, "0.333333"},  {1e20, "1E20"},         {0, "0"},
      {-0.0, "0"},           {-2.25, "-2.25"},       {123456.7, "123457"},   {999999.5, "1E6"},
      {100000, "100000"},    {1e6, "1E6"},           {0.00001, "0.00001"},   {1.5e-6, "1.5E-6"},
      {210, "210"},          {5.905511811023622, "5.90551"}, {double(0.1f), "0.1"}, {-1e-7, "-1E-7"},
      {2.5e-5, "0.000025"},  {1234567, "1.23457E6"}, {0.999999949, "1"},    {-123.456789, "-123.457"},
  };
  for (const auto &Row : Floats) {
    R->WriteFloat(S("F"), Row.Value);
    EXPECT_EQ(R->ReadString(S("F")), S(Row.Text)) << Row.Value;
    // No row gives the text 99, so a reader that fell back to its default would fail the
    // comparison below.
    const double Back = R->ReadFloat(S("F"), 99);
    // The texts are compared and not the doubles, because digits past the sixth are gone: 1.0 / 3
    // comes back as 0.333333.
    EXPECT_EQ(XmlFloatToString(Back), S(Row.Text));
  }
  // Values that are not finite are written as words the float reader refuses, so reading them
  // gives the caller's default, here 7.
  R->WriteFloat(S("F"), std::nan(""));
  EXPECT_EQ(R->ReadString(S("F")), S("NAN"));
  EXPECT_EQ(R->ReadFloat(S("F"), 7), 7);
  R->WriteFloat(S("F"), -INFINITY);
  EXPECT_EQ(R->ReadString(S("F")), S("-INF"));
  EXPECT_EQ(R->ReadFloat(S("F"), 7), 7);

  const int32_t Ints[] = {0, -5, 42, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()};
  for (int32_t V : Ints) {
    R->WriteInteger(S("I"), V);
    EXPECT_EQ(R->ReadString(S("I")), QString::number(V));
    EXPECT_EQ(R->ReadInteger(S("I"), 1), V);
  }
  R->WriteInt64(S("L"), -9000000000000000000LL);
  EXPECT_EQ(R->ReadString(S("L")), S("-9000000000000000000"));
  EXPECT_EQ(R->ReadInt64(S("L")), -9000000000000000000LL);
  EXPECT_EQ(R->ReadInteger(S("L"), 3), 3) << "out of the 32-bit range";

  R->WriteBool(S("B"), true);
  EXPECT_EQ(R->ReadString(S("B")), S("true"));
  EXPECT_TRUE(R->ReadBool(S("B")));
  R->WriteBool(S("B"), false);
  EXPECT_EQ(R->ReadString(S("B")), S("false"));
  EXPECT_FALSE(R->ReadBool(S("B"), true));

  R->WriteColor(S("C"), TColor(0xFFFFC0));
  EXPECT_EQ(R->ReadString(S("C")), S("$00FFFFC0"));
  EXPECT_EQ(R->ReadColor(S("C")), TColor(0xFFFFC0));
  R->WriteColor(S("C"), TColor(0xFF000000u));
  EXPECT_EQ(R->ReadString(S("C")), S("$FF000000"));
  EXPECT_EQ(R->ReadColor(S("C")), TColor(0xFF000000u));
  // The integer reader takes the eight hex digits as a 32-bit pattern, which is negative as an
  // int32_t; the cast compares the bits.
  EXPECT_EQ(uint32_t(R->ReadInteger(S("C"))), 0xFF000000u);
  for (const char *Text : {"$C0", "192", "0xc0"}) {
    R->WriteString(S("C"), S(Text));
    EXPECT_EQ(R->ReadColor(S("C")), TColor(0xC0)) << Text;
  }
  // 4278190080 is 0xFF000000 in decimal: too large for a signed 32-bit number, but a colour may
  // use all 32 bits. 4294967296 below is one past them and yields the default.
  R->WriteString(S("C"), S("4278190080"));
  EXPECT_EQ(R->ReadColor(S("C")), TColor(0xFF000000u));
  R->WriteString(S("C"), S("4294967296"));
  EXPECT_EQ(R->ReadColor(S("C"), TColor(5)), TColor(5));
  R->WriteHex(S("MasterAlpha"), 255, 2);
  EXPECT_EQ(R->ReadString(S("MasterAlpha")), S("$FF"));
  EXPECT_EQ(R->ReadInteger(S("MasterAlpha")), 255);

  R->WriteString(S("T"), S("a < b & \"c\" \u00e9"));
  EXPECT_EQ(R->ReadString(S("T")), S("a < b & \"c\" \u00e9"));

  // Each writer reused its one element.
  EXPECT_EQ(R->NodesByName(u"F").size(), 1u);
  EXPECT_EQ(R->ReadFloat(u"Missing", 2.5), 2.5);
  EXPECT_EQ(R->ReadString(u"Missing", S("d")), S("d"));
  EXPECT_EQ(R->ReadColor(u"Missing", TColor(9)), TColor(9));
}

TEST(XmlValues, ReadersAcceptAndRefuse) {
  struct TRow {
    const char *Text;
    bool IntOk;
    int64_t Int;
  };
  // Hex digits fill the 32-bit pattern, so $FFFFFFFF is -1, whereas a decimal number must fit the
  // signed range and 2147483648, one past the largest, is refused. Spaces around the number are
  // accepted, but not one between the sign and the digits.
  const TRow IntRows[] = {
      {"$FF", true, 255},          {"$ff", true, 255},           {"0x10", true, 16},
      {" 42 ", true, 42},          {"$FFFFFFFF", true, -1},      {"$C0", true, 0xC0},
      {"-2147483648", true, std::numeric_limits<int32_t>::min()}, {"+7", true, 7},
      {"4294967295", false, 0},    {"2147483648", false, 0},     {"12abc", false, 0},
      {"", false, 0},              {"$", false, 0},              {"$123456789", false, 0},
      {"1.5", false, 0},           {"- 1", false, 0},
  };
  for (const auto &Row : IntRows) {
    int32_t V = 0;
    EXPECT_EQ(XmlStringToInt32(S(Row.Text), V), Row.IntOk) << Row.Text;
    // For refused texts only the result is checked, so this test sets no rule for what V holds
    // then.
    if (Row.IntOk) {
      EXPECT_EQ(V, Row.Int) << Row.Text;
    }
  }
  int64_t L = 0;
  // The 64-bit reader follows the same split: sixteen F digits are a bit pattern and give -1,
  // while the decimal 9223372036854775808 is one past the largest value and fails.
  EXPECT_TRUE(XmlStringToInt64(u"$FFFFFFFFFFFFFFFF", L));
  EXPECT_EQ(L, -1);
  EXPECT_TRUE(XmlStringToInt64(u"-9223372036854775808", L));
  EXPECT_EQ(L, std::numeric_limits<int64_t>::min());
  EXPECT_FALSE(XmlStringToInt64(u"9223372036854775808", L));

  struct TFloatRow {
    const char *Text;
    bool Ok;
    double Value;
  };
  // The decimal sign is a point, so 1,5 fails. A number beyond the range of a double, such as
  // 1e999, is refused instead of becoming infinity, and so are NAN and INF, which is why reading
  // them back gives the default.
  const TFloatRow FloatRows[] = {
      {"1.5", true, 1.5},   {" -2e3 ", true, -2000}, {"1E20", true, 1e20}, {"1.5E-6", true, 1.5e-6},
      {"+3", true, 3},      {"7", true, 7},          {"abc", false, 0},    {"NAN", false, 0},
      {"INF", false, 0},    {"-inf", false, 0},      {"1e999", false, 0},  {"1,5", false, 0},
      {"", false, 0},       {"1.5x", false, 0},
  };
  for (const auto &Row : FloatRows) {
    double V = 0;
    EXPECT_EQ(XmlStringToFloat(S(Row.Text), V), Row.Ok) << Row.Text;
    if (Row.Ok) {
      EXPECT_EQ(V, Row.Value) << Row.Text;
    }
  }
  bool Flag = false;
  // Flag starts false and is turned both ways, so each accepted word has to store its result and
  // not just return true.
  EXPECT_TRUE(XmlStringToBool(u"True", Flag));
  EXPECT_TRUE(Flag);
  EXPECT_TRUE(XmlStringToBool(u"FALSE", Flag));
  EXPECT_FALSE(Flag);
  EXPECT_FALSE(XmlStringToBool(u"yes", Flag));
  EXPECT_FALSE(XmlStringToBool(u"1", Flag));
}

// The formatter against a plain reference: printf's 6-digit rounding, then the layout rules.
TEST(XmlValues, FloatFormatMatchesReference) {
  std::mt19937_64 Random(12345);
  std::uniform_real_distribution<double> Mantissa(-10, 10);
  std::uniform_int_distribution<int> Exponent(-12, 12);
  for (int i = 0; i < 20000; ++i) {
    // The values can reach 1e13 and fall below 1e-12 with either sign, well past both points where
    // the layout changes to an exponent.
    const double V = Mantissa(Random) * std::pow(10.0, Exponent(Random));
    const QString Text = XmlFloatToString(V);
    char Ref[64];
    // One digit before the point and five after it make six significant digits; the formatter's
    // text has to parse to the same double as this one.
    std::snprintf(Ref, sizeof(Ref), "%.5e", V);
    const double Rounded = std::strtod(Ref, nullptr);
    // The exponent is taken after rounding, which can carry into the next power of ten: 999999.8
    // prints as 1.00000e+06, so E is 6 where V itself would give 5.
    const int E = int(std::floor(std::log10(std::fabs(Rounded))));
    double Back = 0;
    ASSERT_TRUE(XmlStringToFloat(Text, Back)) << Text.toStdString();
    EXPECT_EQ(Back, Rounded) << V << " " << Text.toStdString();
    // Exponents from -5 to 5 keep the plain layout: 0.00001 and 999999 have no E, 1E6 and 1.5E-6
    // do.
    EXPECT_EQ(Text.contains(u'E'), E < -5 || E > 5) << Text.toStdString();
    // Only the part before the exponent is counted, without sign, point and outer zeros, which
    // merely place the digits: 0.000025 leaves 25.
    QString Digits = Text.section(u'E', 0, 0);
    Digits.remove(u'-').remove(u'.');
    while (Digits.startsWith(u'0')) Digits.remove(0, 1);
    while (Digits.endsWith(u'0')) Digits.chop(1);
    EXPECT_LE(Digits.size(), 6) << Text.toStdString();
  }
}

TEST(XmlValues, WriteOnDefaultAndAttributeLookup) {
  TNativeXml Xml(S("r"));
  // With this off, a value equal to its default adds no element. The three writes below all match
  // theirs, so the root stays empty, while the integer 3 against a default of 0 is written.
  Xml.SetWriteOnDefault(false);
  TXmlNode *R = Xml.Root();
  R->WriteFloat(S("F"), 0);
  R->WriteBool(S("B"), true, true);
  R->WriteString(S("T"), S("x"), S("x"));
  EXPECT_EQ(R->NodeCount(), 0);
  R->WriteInteger(S("I"), 3, 0);
  EXPECT_EQ(R->ReadInteger(S("I")), 3);

  // Readers take the first sub-node of the name, attribute or element.
  R->WriteAttributeInteger(S("Index"), 4);
  R->WriteInteger(S("Index2"), 5);
  EXPECT_EQ(R->ReadInteger(S("Index")), 4);
  EXPECT_EQ(R->ReadAttributeInteger(S("Index")), 4);
  EXPECT_EQ(R->ReadAttributeInteger(S("Index2"), -1), -1) << "elements are not attributes";
}

TEST(XmlValues, BinaryText) {
  struct TRow {
    QByteArray Data;
    const char *Base64;
    const char *BinHex;
  };
  // The rows go through the ways a text can end: one byte left over takes two padding signs, two
  // bytes take one, and three take none. The last row starts with a zero byte, so its size is
  // given explicitly.
  const TRow Rows[] = {
      {B(""), "", ""}, {B("f"), "Zg==", "66"}, {B("fo"), "Zm8=", "666F"}, {B("foo"), "Zm9v", "666F6F"},
      {QByteArray("\x00\xFF\x10", 3), "AP8Q", "00FF10"},
  };
  TNativeXml Xml(S("r"));
  for (const auto &Row : Rows) {
    Xml.Root()->WriteBinary(S("Buffer"), Row.Data);
    EXPECT_EQ(Xml.Root()->ReadString(S("Buffer")), S(Row.Base64));
    EXPECT_EQ(Xml.Root()->ReadBinary(S("Buffer")), Row.Data);
    Xml.Root()->WriteBinary(S("Hex"), Row.Data, xbeBinHex);
    EXPECT_EQ(Xml.Root()->ReadString(S("Hex")), S(Row.BinHex));
    EXPECT_EQ(Xml.Root()->ReadBinary(S("Hex"), xbeBinHex), Row.Data);
  }
  QByteArray All;
  // Every byte value occurs once, and as 256 is 85 groups of three and one byte more, the padded
  // ending is covered too.
  for (int i = 0; i < 256; ++i) All.append(char(i));
  EXPECT_EQ(XmlDecodeBase64(XmlEncodeBase64(All)), All);
  EXPECT_EQ(XmlDecodeBase64(u"Zm9v\r\n YmFy"), B("foobar"));
  // Padding may be left out: Zm8 decodes like Zm8=.
  EXPECT_EQ(XmlDecodeBase64(u"Zm8"), B("fo"));
  // Refused are a stray character, a group of one character, whose six bits cannot fill a byte,
  // too much padding, and anything after padding. The longer texts put the fault behind or between
  // whole groups, so a decoder that takes many groups at once must notice it as well.
  for (const char *Bad : {"Zm9v!", "Z", "Zg=x", "Zg===", "Z===", "Zm9vYmFyZm9v!mFy", "Zm9vYmFyZm9vY=Fy", "Zm9vYmFyZg==Zm9v"})
    EXPECT_THROW(XmlDecodeBase64(S(Bad)), EXmlError) << Bad;
  // The same fault with a character outside ASCII, inside the fourth group.
  EXPECT_THROW(XmlDecodeBase64(u"Zm9vYmFyZm9vY\u00e9Fy"), EXmlError);
  {
    // Large texts are decoded in slices side by side: a space or a bad character in any slice,
    // and padding at the end, must come out as from one piece.
    QByteArray Big(1 << 21, '\0');
    // i * 131 alone would repeat every 256 bytes and could hide a piece decoded into the wrong
    // place; the i >> 9 term changes the pattern from one block of 512 bytes to the next.
    for (qsizetype i = 0; i < Big.size(); ++i) Big[i] = char((i * 131 + (i >> 9)) & 0xFF);
    // 2097151 bytes leave one over after the groups of three, so the text ends in two padding
    // signs.
    const QByteArray Odd = Big.left(Big.size() - 1);
    const QString Text = XmlEncodeBase64(Odd);
    EXPECT_EQ(XmlDecodeBase64(Text), Odd);
    QString Spaced = Text;
    // 300000 is a multiple of four, so the break falls inside a group and moves all later groups
    // by one character; slices cut at fixed positions would no longer start on a group.
    Spaced.insert(300001, QLatin1Char('\n'));
    EXPECT_EQ(XmlDecodeBase64(Spaced), Odd);
    // The faults lie near the start, about a quarter of the way in, and in the third group from
    // the end, just ahead of the padded one.
    for (const qsizetype At : {qsizetype(5), qsizetype(700003), Text.size() - 9}) {
      QString Bad = Text;
      Bad[At] = QLatin1Char('!');
      EXPECT_THROW(XmlDecodeBase64(Bad), EXmlError) << At;
    }
  }
  // Spaces anywhere, also inside a group, between long runs of whole groups.
  for (const char16_t *Spaced : {u"Zm9vYmFyZm9vYmFy", u"Zm9vYmFy\nZm9vYmFy", u"Zm9vY mFyZm9vYmFy", u"Z m 9 vYmFyZm9vYmFy\r\n"})
    EXPECT_EQ(XmlDecodeBase64(Spaced), B("foobarfoobar")) << QString::fromUtf16(Spaced).toStdString();
  // Two hex digits make a byte, so an odd count is refused, as is a letter past F.
  EXPECT_THROW(XmlDecodeBinHex(u"6"), EXmlError);
  EXPECT_THROW(XmlDecodeBinHex(u"6G"), EXmlError);
}

// ---- DOM ----------------------------------------------------------------------------------------

TEST(XmlNode, TreeOperations) {
  TNativeXml Xml(S("shape"));
  TXmlNode *R = Xml.Root();
  ASSERT_NE(R, nullptr);
  EXPECT_EQ(R->Name(), S("shape"));
  EXPECT_EQ(R->Document(), &Xml);
  EXPECT_EQ(R->Parent(), nullptr);
  ASSERT_NE(Xml.Declaration(), nullptr);
  EXPECT_EQ(Xml.Declaration()->AttributeValueByName(u"encoding"), S("UTF-8"));

  TXmlNode *A = R->NodeNew(S("a"));
  TXmlNode *C = R->NodeNew(S("c"));
  TXmlNode *Idx = R->AttributeAdd(S("Index"), S("1"));
  EXPECT_EQ(R->Nodes(0), Idx) << "attributes stay first";
  EXPECT_EQ(R->AttributeCount(), 1);
  TXmlNode *Bn = R->NodeNewAtIndex(0, S("b"));
  EXPECT_EQ(R->NodeIndexOf(Bn), 1) << "inserting before the attributes is clamped";
  EXPECT_EQ(A->Parent(), R);
  EXPECT_EQ(R->ElementCount(), 3);
  EXPECT_EQ(R->FirstElement(), Bn);
  EXPECT_EQ(R->NodeFindOrCreate(S("a")), A);
  TXmlNode *D = R->NodeFindOrCreate(S("d"));
  // The order is now Index, b, a, c, d, which puts the appended d at 4.
  EXPECT_EQ(R->NodeIndexOf(D), 4);
  // NodeNew adds without looking for the name, unlike NodeFindOrCreate, so there are now two
  // elements named a.
  R->NodeNew(S("a"));
  EXPECT_EQ(R->NodesByName(u"a").size(), 2u);

  // Extracting moves ownership to the caller and clears the parent and document links; C stays
  // valid as long as Out holds the node. Asking again for a node that is no longer a child gives
  // null.
  std::unique_ptr<TXmlNode> Out = R->NodeExtract(C);
  ASSERT_EQ(Out.get(), C);
  EXPECT_EQ(C->Parent(), nullptr);
  EXPECT_EQ(C->Document(), nullptr);
  EXPECT_EQ(R->NodeIndexOf(C), -1);
  EXPECT_EQ(R->NodeExtract(C), nullptr);
  // Inner is created while C belongs to no document, so adding C back has to set the document on
  // the whole subtree and not on C alone.
  C->WriteString(S("Inner"), S("x"));
  R->NodeAdd(std::move(Out));
  EXPECT_EQ(C->NodeByName(u"Inner")->Document(), &Xml);

  // The first a is deleted here, so A must not be followed any more; the lookup below has to find
  // the second one.
  R->NodeDelete(R->NodeIndexOf(A));
  EXPECT_EQ(R->NodeByName(u"a") != A, true);
  R->AttributeDelete(0);
  EXPECT_EQ(R->AttributeCount(), 0);
  R->NodesClear();
  EXPECT_EQ(R->NodeCount(), 0);

  // A value element: setting an empty value adds no node; the value is the character data.
  TXmlNode *V = R->NodeNew(S("v"));
  V->SetValue(QString());
  EXPECT_EQ(V->NodeCount(), 0);
  V->SetValue(S("t"));
  EXPECT_EQ(V->NodeCount(), 0);
  EXPECT_TRUE(V->HasOwnValue());
  EXPECT_EQ(V->Value(), S("t"));
  // Emptying a value that was set leaves the element with a value of its own that is empty; it
  // does not take the value away.
  V->SetValue(QString());
  EXPECT_TRUE(V->HasOwnValue());
  EXPECT_EQ(V->Value(), QString());
  // After other sub-nodes the value is a character-data node.
  TXmlNode *M = R->NodeNew(S("m"));
  M->NodeNew(S("b"));
  M->SetValue(S("tail"));
  ASSERT_EQ(M->NodeCount(), 2);
  EXPECT_EQ(M->Nodes(1)->ElementType(), xeCharData);
  EXPECT_EQ(M->Value(), S("tail"));
  // The second call has to reach the character-data node already standing after b.
  M->SetValue(S("changed"));
  EXPECT_EQ(M->Nodes(1)->Value(), S("changed"));

  // An empty root name gives an element with an empty name, as style files carry it.
  TNativeXml Unnamed{QString()};
  ASSERT_NE(Unnamed.Root(), nullptr);
  Unnamed.Root()->NodeNew(S("Effect"))->WriteBool(S("Enabled"), true);
  TNativeXml Back;
  // The element without a name has to survive the text form, with its content still found beneath
  // it.
  Back.ReadFromString(Unnamed.WriteToString());
  ASSERT_NE(Back.Root(), nullptr);
  EXPECT_EQ(Back.Root()->Name(), QString());
  EXPECT_TRUE(Back.Root()->NodeByName(u"Effect")->ReadBool(u"Enabled"));
}

// ---- text encoding ----------------------------------------------------------------------------

TEST(XmlText, ExactLayout) {
  TNativeXml Xml(S("shape"));
  Xml.SetEolStyle(esCRLF);
  TXmlNode *R = Xml.Root();
  R->WriteString(S("Name"), S("A & <B>"));
  R->NodeNew(S("Empty"));
  TXmlNode *Child = R->NodeNew(S("Shape"));
  Child->WriteAttributeString(S("Index"), S("1\"2"));
  Child->WriteFloat(S("X"), 1.5);
  // A name starting with a digit is not allowed by the XML standard, but the writer has to take
  // it, since page guides are named 0 and 1.
  R->NodeNew(S("0"))->WriteFloat(S("SPX"), 2);
  const QByteArray Expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<shape>\r\n  <Name>A &amp; &lt;B&gt;</Name>\r\n  <Empty/>\r\n"
      "  <Shape Index=\"1&quot;2\">\r\n    <X>1.5</X>\r\n  </Shape>\r\n  <0>\r\n    <SPX>2</SPX>\r\n  </0>\r\n"
      "</shape>\r\n";
  EXPECT_EQ(Xml.WriteToString(), Expected);
  // The compact format drops the indents and all line ends, including the one after the root, and
  // ignores the CRLF style set above.
  Xml.SetXmlFormat(xfCompact);
  EXPECT_EQ(Xml.WriteToString(), B("<?xml version=\"1.0\" encoding=\"UTF-8\"?><shape><Name>A &amp; &lt;B&gt;</Name>"
                                   "<Empty/><Shape Index=\"1&quot;2\"><X>1.5</X></Shape><0><SPX>2</SPX></0></shape>"));
}

// Children written one at a time give the text of the whole tree, in every format and line
// end, with and without children; what the writer cannot write so is refused.
TEST(XmlText, ChildrenWrittenOneAtATime) {
  auto fill = [](TXmlNode &Child, int I) {
    if (I % 2 == 0) Child.SetValue(S("QUJD\r\nREVG")); // a value ahead of its element, as a Base64 blob
    Child.WriteString(S("ClassName"), S("A & <B>"));
    // Among the indexes used, 0 to 2, this is the one child with an attribute and deeper levels:
    // their indents must come out right although the child is written on its own.
    if (I == 1) {
      Child.WriteAttributeString(S("Index"), S("1\"2"));
      Child.NodeNew(S("Deep"))->NodeNew(S("Deeper"))->WriteFloat(S("X"), 1.5);
    }
  };
  for (const TXmlFormat format : {xfPreserve, xfReadable, xfCompact})
    for (const TXmlEolStyle eol : {esCRLF, esLF})
      for (int count : {0, 1, 3}) {
        TNativeXml whole(S("Selection")), streamed(S("Selection"));
        for (TNativeXml *x : {&whole, &streamed}) {
          x->SetXmlFormat(format);
          x->SetEolStyle(eol);
          x->Root()->WriteAttributeString(S("v"), S("2"));
          // This comment stands after the document element, so Finish has more to write than the
          // closing tag.
          x->RootNodeAdd(std::make_unique<TXmlNode>(xeComment, QString(), S(" after ")));
        }
        for (int i = 0; i < count; ++i) fill(*whole.Root()->NodeNew(S("shape")), i);
        // The writer refuses a root that already has children, so it is created before the first
        // one is added.
        TXmlChildWriter out(streamed);
        for (int i = 0; i < count; ++i) {
          TXmlNode *child = streamed.Root()->NodeNew(S("shape"));
          fill(*child, i);
          out.Add(*child);
          // The child is deleted as soon as it is written, so the document holds at most one at a
          // time and the output cannot depend on earlier nodes still being there.
          streamed.Root()->NodeDelete(streamed.Root()->NodeIndexOf(child));
        }
        EXPECT_EQ(out.Finish(), whole.WriteToString()) << int(format) << " " << int(eol) << " " << count;
        // Finish can be called once; the second call raises an error.
        EXPECT_THROW(out.Finish(), EXmlError);
      }

  TNativeXml filled(S("R"));
  filled.Root()->NodeNew(S("a"));
  EXPECT_THROW(TXmlChildWriter{filled}, EXmlError);
  TNativeXml empty;
  EXPECT_THROW(TXmlChildWriter{empty}, EXmlError);
  TNativeXml plain(S("R"));
  TXmlChildWriter out(plain);
  TXmlNode text(xeCharData, QString(), S("t"));
  EXPECT_THROW(out.Add(text), EXmlError);
  // Depth counts from the document element: a child chain reaching the readers' bound is refused.
  TXmlNode deep(xeElement, S("d"));
  TXmlNode *at = &deep;
  // Under the root R, deep stands at level 2, and the loop adds XmlMaxDepth - 2 more below it. The
  // last one therefore stands at XmlMaxDepth itself, the first level that is refused.
  for (int depth = 2; depth < XmlMaxDepth; ++depth) at = at->NodeNew(S("d"));
  EXPECT_THROW(out.Add(deep), EXmlError);
  // The refused nodes leave nothing in the output and the writer still finishes; a root without
  // children is closed as an empty element.
  EXPECT_EQ(out.Finish(), B("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<R/>\n"));
}

// Building a document with every kind of content and saving it, loading it and saving again
// gives the same bytes, in each format and line-end style, and the same tree.
TEST(XmlText, SecondSaveIsByteIdentical) {
  for (TXmlFormat Format : {xfCompact, xfReadable, xfPreserve}) {
    for (TXmlEolStyle Eol : {esLF, esCRLF}) {
      TNativeXml Xml(S("PageK"));
      Xml.SetXmlFormat(Format);
      Xml.SetEolStyle(Eol);
      FillPage(Xml, 3, 12);
      TXmlNode *R = Xml.Root();
      // A value made of spaces alone has to be told apart from indentation when it is read.
      R->WriteString(S("Space"), S("  "));
      // The value mixes both kinds of line end and must keep them as they are, whichever style the
      // document itself is written in.
      R->WriteString(S("Lines"), S("one\r\ntwo\nthree"));
      R->WriteString(S("Unicode"), S("\u00e9\u4e2d\U0001F600"));
      R->WriteString(S("Bom"), S("\uFEFFx"));
      R->WriteString(S("Empty"), QString());
      R->NodeAdd(std::make_unique<TXmlNode>(xeComment, QString(), S(" note ")));
      R->NodeNew(S("Cdata"))->NodeAdd(std::make_unique<TXmlNode>(xeCData, QString(), S("<raw & text>")));
      // The text comes before a sub-element, so an indent written between the two would become
      // part of the value.
      TXmlNode *Mixed = R->NodeNew(S("Mixed"));
      Mixed->SetValue(S("text "));
      Mixed->NodeNew(S("b"))->SetValue(S("bold"));
      // White space beside other content is content, not layout.
      TXmlNode *Blank = R->NodeNew(S("Blank"));
      Blank->SetValue(S(" "));
      Blank->NodeNew(S("b"))->SetValue(S("x"));
      Blank->NodeAdd(std::make_unique<TXmlNode>(xeCharData, QString(), S("\n\t")));
      // The apostrophe inside a single-quoted attribute would end it early unless it is escaped.
      R->AttributeAdd(S("q"), S("it's"))->SetQuoteStyle(qsSingle);

      const QByteArray First = Xml.WriteToString();
      TNativeXml Loaded;
      // Both settings have to match the first document: the format also decides whether white
      // space is kept while reading, and the two together shape the second save.
      Loaded.SetXmlFormat(Format);
      Loaded.SetEolStyle(Eol);
      Loaded.ReadFromString(First);
      EXPECT_EQ(Loaded.WriteToString(), First) << int(Format) << int(Eol);
      TXmlNode *L = Loaded.Root();
      EXPECT_EQ(L->ReadString(u"Space"), S("  "));
      EXPECT_EQ(L->ReadString(u"Lines"), S("one\r\ntwo\nthree"));
      EXPECT_EQ(L->ReadString(u"Unicode"), S("\u00e9\u4e2d\U0001F600"));
      EXPECT_EQ(L->ReadString(u"Bom"), S("\uFEFFx")) << "a byte-order mark starting a value is a character";
      EXPECT_EQ(L->NodeByName(u"Cdata")->Value(), S("<raw & text>"));
      EXPECT_EQ(L->ReadString(u"Mixed"), S("text "));
      const TXmlNode *LoadedBlank = L->NodeByName(u"Blank");
      EXPECT_EQ(LoadedBlank->Value(), S(" "));
      ASSERT_EQ(LoadedBlank->NodeCount(), 2);
      EXPECT_EQ(LoadedBlank->Nodes(1)->Value(), S("\n\t"));
      EXPECT_EQ(L->AttributeByName(u"q")->QuoteStyle(), qsSingle);
      EXPECT_EQ(L->ReadString(u"q"), S("it's"));
      EXPECT_EQ(L->NodeByName(u"PageGuides")->NodeByName(u"1")->ReadFloat(u"SPX"), 10.5);
      // The preserving format can load layout as white-space nodes that the built tree does not
      // have, so there only the bytes and the values above are compared.
      if (Format != xfPreserve) {
        EXPECT_TRUE(SameDocument(Xml, Loaded)) << int(Format);
      }
    }
  }
}

TEST(XmlText, ReaderFeatures) {
  TNativeXml Xml;
  Xml.ReadFromString(B("\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?>\n<!DOCTYPE r [ <!ENTITY x \"y\"> ]>\n"
                       "<!-- top -->\n<r a='1' b = \"&lt;&#65;&#x42;\">\n"
                       "  <e>&amp;&quot;&apos;&gt; &nbsp; & &#0; &#xD800;</e>\n"
                       "  <c><![CDATA[<x> & ]]></c>\n  <n/><w>   </w>\n  <7>x</7>\n  <?pi data?>\n</r>\n"));
  // The byte-order mark and the DOCTYPE with its bracketed part give no nodes: the three are the
  // declaration, the comment and r.
  ASSERT_EQ(Xml.RootNodeCount(), 3);
  EXPECT_EQ(Xml.RootNodes(0)->ElementType(), xeDeclaration);
  EXPECT_EQ(Xml.RootNodes(0)->AttributeValueByName(u"version"), S("1.0"));
  EXPECT_EQ(Xml.RootNodes(1)->ElementType(), xeComment);
  EXPECT_EQ(Xml.RootNodes(1)->Value(), S(" top "));
  TXmlNode *R = Xml.Root();
  EXPECT_EQ(R->ReadAttributeInteger(u"a"), 1);
  EXPECT_EQ(R->AttributeByName(u"a")->QuoteStyle(), qsSingle);
  EXPECT_EQ(R->AttributeValueByName(u"b"), S("<AB"));
  // Known entities are decoded, while an unknown one, a lone ampersand and references to
  // characters XML does not allow, zero and a surrogate, stay in the text as written.
  EXPECT_EQ(R->ReadString(u"e"), S("&\"'> &nbsp; & &#0; &#xD800;"));
  EXPECT_EQ(R->ReadString(u"c"), S("<x> & "));
  // White space that is the whole content of an element is its value, whereas the runs between the
  // elements of r are layout and are dropped, as the loop below checks.
  EXPECT_EQ(R->ReadString(u"w"), S("   "));
  EXPECT_EQ(R->ReadString(u"7"), S("x"));
  EXPECT_EQ(R->NodeByName(u"n")->NodeCount(), 0);
  EXPECT_EQ(R->Nodes(R->NodeCount() - 1)->ElementType(), xeInstruction);
  // The target and the data of an instruction are kept together as one value.
  EXPECT_EQ(R->Nodes(R->NodeCount() - 1)->Value(), S("pi data"));
  for (int i = 0; i < R->NodeCount(); ++i) EXPECT_NE(R->Nodes(i)->ElementType(), xeWhiteSpace);

  // The preserving format keeps the layout runs as white-space nodes.
  TNativeXml Kept;
  // The format is set before reading, since it decides what the reader keeps.
  Kept.SetXmlFormat(xfPreserve);
  Kept.ReadFromString(B("<r>\n  <a>1</a>\n</r>"));
  // The three nodes are the run before a, the element a and the line end after it.
  ASSERT_EQ(Kept.Root()->NodeCount(), 3);
  EXPECT_EQ(Kept.Root()->Nodes(0)->ElementType(), xeWhiteSpace);
  EXPECT_EQ(Kept.Root()->Nodes(0)->Value(), S("\n  "));
  // The input had no line end after the root and no declaration: the writer adds the first but not
  // the second.
  EXPECT_EQ(Kept.WriteToString(), B("<r>\n  <a>1</a>\n</r>\n"));
}

// The text reader takes elements as deep as the binary reader and the writers do: one level
// short of XmlMaxDepth, and no element at it, open or empty, so that what it reads is written
// again.
TEST(XmlText, ElementsAreReadOneLevelShortOfTheDepthBound) {
  for (const int Depth : {XmlMaxDepth - 1, XmlMaxDepth}) {
    for (const bool Empty : {false, true}) {
      SCOPED_TRACE(testing::Message() << Depth << (Empty ? " levels, empty" : " levels, open"));
      QByteArray Text;
      // Depth - 1 elements are opened here and the innermost one follows, which makes Depth levels
      // in all.
      for (int i = 1; i < Depth; ++i) Text += "<d>";
      Text += Empty ? "<d/>" : "<d>x</d>";
      for (int i = 1; i < Depth; ++i) Text += "</d>";
      TNativeXml Xml;
      if (Depth < XmlMaxDepth) {
        ASSERT_NO_THROW(Xml.ReadFromString(Text));
        EXPECT_NO_THROW((void)Xml.WriteToString());
        EXPECT_NO_THROW((void)Xml.WriteToBinaryString());
      } else {
        EXPECT_THROW(Xml.ReadFromString(Text), EXmlParseError);
      }
    }
  }
}

TEST(XmlText, ReaderRefusals) {
  QByteArray Deep;
  // Every tag is closed, so depth is the one reason for refusing this text. The row relies on
  // XmlMaxDepth being no more than 600, and raising the bound past that needs more levels here.
  for (int i = 0; i < 600; ++i) Deep += "<a>";
  for (int i = 0; i < 600; ++i) Deep += "</a>";
  const QByteArray Bad[] = {
      B("<a>"),           B("<a></b>"),        B("</a>"),          B("<a b></a>"),     B("<a b=c></a>"),
      B("<a b='x></a>"),  B("<a><!-- x</a>"),  B("text"),          B("<a/>tail"),      B("<a><![CDATA[x</a>"),
      B("<?xml version"), B("<a"),             B("<!DOCTYPE a [ "), B("<a>\n\n  </b>"), Deep,
      B("<a>< ='1'/></a>"),
  };
  for (const QByteArray &Text : Bad) {
    TNativeXml Xml(S("keep"));
    EXPECT_THROW(Xml.ReadFromString(Text), EXmlParseError) << Text.left(40).toStdString();
    ASSERT_NE(Xml.Root(), nullptr);
    EXPECT_EQ(Xml.Root()->Name(), S("keep")) << "a failed load leaves the document as it was";
  }
  try {
    TNativeXml Xml;
    Xml.ReadFromString(B("<a>\n\n  </b>"));
  } catch (const EXmlParseError &E) {
    // Line and column count from 1 and point at the start of the end tag, which follows two line
    // ends and two spaces.
    EXPECT_EQ(E.Message(), S("XML parse error at line 3, column 3: end tag \"b\" does not close \"a\""));
  }
}

// The one-pass converter against Qt's UTF-8 encoder plus plain entity replacement, and random
// texts through the writer and the reader.
TEST(XmlText, EscapingMatchesReference) {
  std::mt19937 Random(3);
  // The pool mixes the characters that need escaping, line ends and tabs with code points where
  // the UTF-8 length changes: 0x7FF is the last of two bytes, 0x800 the first of three and 0x10000
  // the first of four.
  const char32_t Pool[] = {U'a', U'Z', U'0', U' ', U'&', U'<', U'>', U'"', U'\'', U'\n', U'\r', U'\t',
                           0xE9, 0x7FF, 0x800, 0x20AC, 0xFFFD, 0x10000, 0x1F600, 0x10FFFF};
  for (int i = 0; i < 2000; ++i) {
    QString Text;
    // Lengths run from 0 to 23, so empty texts come up as well.
    const int Length = int(Random() % 24);
    for (int k = 0; k < Length; ++k) {
      const char32_t C = Pool[Random() % std::size(Pool)];
      Text += QString::fromUcs4(&C, 1);
    }
    TXmlOutBuffer Plain, Escaped;
    Plain.Utf8(Text);
    EXPECT_EQ(Plain.Take(), Text.toUtf8());
    Escaped.Utf8(Text, TXmlOutBuffer::ecDoubleQuoted);
    QString Reference = Text;
    // The ampersand is replaced first; done later, it would escape the entities just made and turn
    // a less-than sign into &amp;lt;.
    Reference.replace(u'&', S("&amp;")).replace(u'<', S("&lt;")).replace(u'>', S("&gt;")).replace(u'"', S("&quot;"));
    EXPECT_EQ(Escaped.Take(), Reference.toUtf8());

    TNativeXml Xml(S("r"));
    // The format changes with every text and the quote style with i % 3, so each six texts in a
    // row go through all the pairings of the two.
    Xml.SetXmlFormat(i % 2 ? xfPreserve : xfReadable);
    Xml.Root()->WriteString(S("v"), Text);
    Xml.Root()->WriteAttributeString(S("a"), Text);
    Xml.Root()->AttributeByName(u"a")->SetQuoteStyle(i % 3 ? qsDouble : qsSingle);
    TNativeXml Back;
    Back.SetXmlFormat(Xml.XmlFormat());
    Back.ReadFromString(Xml.WriteToString());
    EXPECT_EQ(Back.Root()->ReadString(u"v"), Text);
    EXPECT_EQ(Back.Root()->AttributeValueByName(u"a"), Text);
  }
  TXmlOutBuffer Lone;
  // Half of a surrogate pair has no UTF-8 form, so it comes out as the replacement character
  // U+FFFD, the bytes EF BF BD, and the x after it is kept.
  Lone.Utf8(QString(QChar(0xD800)) + u'x');
  EXPECT_EQ(Lone.Take(), QByteArray("\xEF\xBF\xBDx"));
}

// Names and short values are shared between the nodes that repeat them; many distinct ones, and
// names that differ by a byte, still read back each as written.
TEST(XmlText, RepeatedAndDistinctNamesReadBack) {
  TNativeXml Xml(S("r"));
  // Each element name occurs twice, 300 nodes apart, the values of v repeat every seven nodes, and
  // the names a0 to a599 occur once each, so sharing is tested beside many distinct texts.
  for (int i = 0; i < 600; ++i) {
    TXmlNode *Node = Xml.Root()->NodeNew(QStringLiteral("n%1").arg(i % 300));
    Node->WriteAttributeString(S("v"), QString::number(i % 7));
    Node->WriteAttributeString(QStringLiteral("a%1").arg(i), QStringLiteral("x"));
  }
  TNativeXml Back;
  Back.ReadFromString(Xml.WriteToString());
  ASSERT_EQ(Back.Root()->NodeCount(), 600);
  for (int i = 0; i < 600; ++i) {
    const TXmlNode *Node = Back.Root()->Nodes(i);
    EXPECT_EQ(Node->Name(), QStringLiteral("n%1").arg(i % 300));
    EXPECT_EQ(Node->AttributeValueByName(u"v"), QString::number(i % 7));
    EXPECT_EQ(Node->AttributeValueByName(QStringLiteral("a%1").arg(i)), QStringLiteral("x"));
  }
}

// A buffer hands its bytes over at their size, keeps writing after that, and takes nothing for
// an empty write: many shape blobs are written one after another.
TEST(XmlText, OutBufferHandsOverItsBytesAtTheirSize) {
  TXmlOutBuffer Out;
  Out.Append("", 0);
  Out.Utf8(QString());
  EXPECT_EQ(Out.Size(), 0u);
  EXPECT_TRUE(Out.Take().isEmpty());
  // Each of these characters takes three bytes, so a round writes 300003 bytes in all.
  const QString Long(100000, u'\u20AC');
  for (int Round = 0; Round < 3; ++Round) {
    // Room asked for ahead (short of, or past, what comes) changes no byte.
    if (Round == 1) Out.Reserve(10);
    Out.Byte('<');
    // This asks for 400000 bytes, more than the round needs, while the 10 of the round before fall
    // far short.
    if (Round == 2) Out.Reserve(size_t(Long.size()) * 4);
    Out.Utf8(Long, TXmlOutBuffer::ecText);
    Out.Append(B("/>"));
    const QByteArray Bytes = Out.Take();
    EXPECT_EQ(Bytes, "<" + Long.toUtf8() + "/>");
    // The array handed over keeps no spare room, even after the larger reservation, so many blobs
    // held at once cost no more than their bytes.
    EXPECT_EQ(Bytes.capacity(), Bytes.size());
    EXPECT_EQ(Out.Size(), 0u);
  }
}

// Random damage to a valid text never crashes the reader: it loads or raises its error.
TEST(XmlText, DamagedTextIsRefusedCleanly) {
  TNativeXml Xml(S("PageK"));
  FillPage(Xml, 2, 8);
  const QByteArray Good = Xml.WriteToString();
  std::mt19937 Random(7);
  for (int i = 0; i < 2000; ++i) {
    QByteArray Damaged = Good;
    // One to four bytes are overwritten, possibly the same one twice, and about a quarter of the
    // texts are also cut short, down to nothing at the least.
    const int Changes = 1 + int(Random() % 4);
    for (int k = 0; k < Changes; ++k) Damaged[int(Random() % Damaged.size())] = char(Random() % 256);
    if (Random() % 4 == 0) Damaged.truncate(int(Random() % Damaged.size()));
    TNativeXml Target;
    // An EXmlError is an accepted outcome, and so is a normal load; an exception of another kind
    // leaves the test body and fails the test.
    try {
      Target.ReadFromString(Damaged);
    } catch (const EXmlError &) {
    }
  }
}

TEST(XmlText, StreamsAndFiles) {
  TNativeXml Xml(S("Document"));
  Xml.Root()->WriteFloat(S("RenderDpm"), 5.905511811023622);
  QBuffer Buffer;
  Buffer.open(QIODevice::ReadWrite);
  Xml.SaveToStream(Buffer);
  // Saving leaves the buffer at its end, so it is rewound before loading.
  Buffer.seek(0);
  TNativeXml Back;
  Back.LoadFromStream(Buffer);
  EXPECT_EQ(Back.Root()->ReadString(u"RenderDpm"), S("5.90551"));

  const QString File = QString::fromUtf8(::testing::TempDir().c_str()) + S("orv_xml_test.xml");
  // The file is written in the binary form but loaded with the general LoadFromFile, which has to
  // recognise the form from the content.
  Xml.SaveToBinaryFile(File);
  TNativeXml FromFile;
  FromFile.LoadFromFile(File);
  EXPECT_TRUE(SameDocument(Xml, FromFile));
  EXPECT_THROW(FromFile.LoadFromFile(File + S(".missing")), EFileNoExists);
}

} // namespace
