/*
 * Checks that two document factories produce the same text but different binary forms. Each test
 * runs the same steps through both by function pointer, and compares documents by the text they
 * save.
 */
#include "engine/storage/xmlfactory.h"

#include <gtest/gtest.h>

namespace {

TEST(XmlFactory, SettingsAndSecondSave) {
  for (auto Factory : {&CreateXmlDocument, &CreateXmlDocumentBasic}) {
    std::unique_ptr<TNativeXml> Xml = Factory(QStringLiteral("shape"));
    EXPECT_EQ(Xml->XmlFormat(), xfPreserve);
    EXPECT_EQ(Xml->EolStyle(), esCRLF);
    EXPECT_TRUE(Xml->WriteOnDefault());
    ASSERT_NE(Xml->Root(), nullptr);
    TXmlNode *Root = Xml->Root();
    // Value and default are equal here and in the next line, yet both elements appear in the
    // output, because writing defaults is switched on.
    Root->WriteBool(QStringLiteral("AllowResize"), true, true);
    Root->WriteHex(QStringLiteral("MasterAlpha"), 255, 2, 255);
    Root->NodeNew(QStringLiteral("Shape"))->WriteFloat(QStringLiteral("DocLeft"), 0);
    const QByteArray First = Xml->WriteToString();
    EXPECT_EQ(First, QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<shape>\r\n  <AllowResize>true</AllowResize>"
                                "\r\n  <MasterAlpha>$FF</MasterAlpha>\r\n  <Shape>\r\n    <DocLeft>0</DocLeft>\r\n"
                                "  </Shape>\r\n</shape>\r\n"));
    std::unique_ptr<TNativeXml> Again = Factory(QString());
    // The line breaks and indents of First are read in too; a save that added its own on top would
    // no longer match.
    Again->ReadFromString(First);
    EXPECT_EQ(Again->WriteToString(), First);
  }
}

// Binary saves of the program's documents are packed, those of the basic factory are not;
// either reads back through either factory to the same document.
TEST(XmlFactory, BinarySavesPackedAndBothFormsRead) {
  // Gives both documents identical content, so their sizes can be compared. Bytes wrap at 256; I =
  // 2, K = 10 gives 14 + 20 = 34.
  auto Fill = [](TNativeXml &Xml) {
    for (int I = 0; I < 200; ++I) {
      TXmlNode *Shape = Xml.Root()->NodeNew(QStringLiteral("Shape"));
      Shape->WriteString(QStringLiteral("ClassName"), QStringLiteral("TdtpRectShape"));
      Shape->WriteFloat(QStringLiteral("DocLeft"), I * 1.5);
      QByteArray Data(300, 0);
      for (int K = 0; K < Data.size(); ++K)
        Data[K] = char(I * 7 + K * K / 5);
      Shape->WriteBinary(QStringLiteral("Data"), Data);
    }
  };
  auto Packed = CreateXmlDocument(QStringLiteral("PageK"));
  auto Plain = CreateXmlDocumentBasic(QStringLiteral("PageK"));
  Fill(*Packed);
  Fill(*Plain);
  const QByteArray PackedBytes = Packed->WriteToBinaryString(), PlainBytes = Plain->WriteToBinaryString();
  // The header is 10 bytes: 4 for the mark, 1 for \x02, 4 for the packing name and 1 for the line
  // feed.
  EXPECT_TRUE(PackedBytes.startsWith(QByteArray("$BXM\x02zlib\n", 10)));
  EXPECT_TRUE(PlainBytes.startsWith(QByteArray("$BXM\x02none\n", 10)));
  EXPECT_LT(PackedBytes.size(), PlainBytes.size());
  const QByteArray Text = Plain->WriteToString();
  for (auto Factory : {&CreateXmlDocument, &CreateXmlDocumentBasic})
    for (const QByteArray &Bytes : {PackedBytes, PlainBytes}) {
      std::unique_ptr<TNativeXml> Back = Factory(QString());
      // The same call takes text and both binary forms, so the form must be recognised from the
      // bytes, not from the factory used.
      Back->ReadFromString(Bytes);
      EXPECT_EQ(Back->WriteToString(), Text);
    }
}

} // namespace
