// Fuzz target of the XML readers, text and binary (plain and zlib-coded): any input is either
// refused with the XML error or read, and a tree that was read writes in both encodings and reads
// back to the same text.
#include "platform/xml/nativexml.h"
#include "platform/xml/xmlerror.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  const QByteArray Bytes(reinterpret_cast<const char *>(Data), qsizetype(Size));
  TNativeXml Xml;
  try {
    Xml.ReadFromString(Bytes);
  } catch (const Exception &) {
    return 0;
  }
  const QByteArray Text = Xml.WriteToString();
  for (const QByteArray &Again : {Text, Xml.WriteToBinaryString()}) {
    TNativeXml Back;
    try {
      Back.ReadFromString(Again);
    } catch (const Exception &E) {
      fprintf(stderr, "xml_fuzz: a tree that was read does not read back: %s\n", E.what());
      abort();
    }
    if (Back.WriteToString() != Text) {
      fprintf(stderr, "xml_fuzz: a tree read back writes another text\n");
      abort();
    }
  }
  return 0;
}
