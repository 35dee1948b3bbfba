#pragma once
// The two factories of the program's XML documents.

#include "platform/xml/nativexml.h"

#include <QString>
#include <memory>

// A document with the declaration and a root element of that name (an empty name gives a root
// element with an empty name), in the preserving format with CR LF line ends and every value
// written, also when it equals its default; binary saves are packed with zlib (loading reads
// packed and unpacked documents alike).
std::unique_ptr<TNativeXml> CreateXmlDocument(const QString &RootName);
// The same settings except the packing: binary saves unpacked. Used for the holiday exchange
// files.
std::unique_ptr<TNativeXml> CreateXmlDocumentBasic(const QString &RootName);
