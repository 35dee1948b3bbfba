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
    Root->WriteBool(QStringLiteral("AllowResize"), true, true);
    Root->WriteHex(QStringLiteral("MasterAlpha"), 255, 2, 255);
    Root->NodeNew(QStringLiteral("Shape"))->WriteFloat(QStringLiteral("DocLeft"), 0);
    const QByteArray First = Xml->WriteToString();
    EXPECT_EQ(First, QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<shape>\r\n  <AllowResize>true</AllowResize>"
                                "\r\n  <MasterAlpha>$FF</MasterAlpha>\r\n  <Shape>\r\n    <DocLeft>0</DocLeft>\r\n"
                                "  </Shape>\r\n</shape>\r\n"));
    std::unique_ptr<TNativeXml> Again = Factory(QString());
    Again->ReadFromString(First);
    EXPECT_EQ(Again->WriteToString(), First);
  }
}

} // namespace
