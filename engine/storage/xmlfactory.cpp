/*
 * Builds XML documents in two steps: one factory sets the shared format and the other adds zlib
 * packing to its result, so a setting changed in the first reaches both.
 */
#include "engine/storage/xmlfactory.h"

std::unique_ptr<TNativeXml> CreateXmlDocumentBasic(const QString &RootName) {
  auto Xml = std::make_unique<TNativeXml>(RootName);
  Xml->SetXmlFormat(xfPreserve);
  Xml->SetEolStyle(esCRLF);
  Xml->SetWriteOnDefault(true);
  return Xml;
}

std::unique_ptr<TNativeXml> CreateXmlDocument(const QString &RootName) {
  auto Xml = CreateXmlDocumentBasic(RootName);
  Xml->SetBinaryMethod(bmZlib);
  return Xml;
}
