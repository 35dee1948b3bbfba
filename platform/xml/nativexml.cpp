/*
 * Keeps a document's top-level nodes under one hidden container node and moves whole documents
 * between that tree and bytes. Loading funnels into ReadFromString, which picks the reader and
 * swaps in a new container; saving builds the complete byte string first and only then touches the
 * stream or file. A tree that fails the check therefore leaves the target unchanged.
 */
#include "platform/xml/nativexml.h"
#include "platform/core/savefile.h"

#include "platform/xml/xmlbinary.h"
#include "platform/xml/xmlerror.h"
#include "platform/xml/xmltext.h"

#include <QFile>
#include <QSaveFile>

// The container is itself an xeElement, told apart by its flag; Root searches its children and so
// does not return the container.
std::unique_ptr<TXmlNode> TNativeXml::NewDocumentNode(TNativeXml *Document) {
  auto Node = std::make_unique<TXmlNode>(Document, xeElement);
  Node->FIsDocumentNode = true;
  return Node;
}

TNativeXml::TNativeXml() : FRootNodes(NewDocumentNode(this)) {}

// Delegating to the default constructor creates the container that RootNodeAdd needs. The
// declaration is added before the root element.
TNativeXml::TNativeXml(const QString &RootName) : TNativeXml() {
  TXmlNode *Declaration = RootNodeAdd(std::make_unique<TXmlNode>(xeDeclaration));
  Declaration->AttributeAdd(QStringLiteral("version"), QStringLiteral("1.0"));
  Declaration->AttributeAdd(QStringLiteral("encoding"), QStringLiteral("UTF-8"));
  RootNodeAdd(std::make_unique<TXmlNode>(xeElement, RootName));
}

TNativeXml::~TNativeXml() = default;

// The declaration goes too, while the container and the output settings stay.
void TNativeXml::Clear() { FRootNodes->NodesClear(); }

TXmlNode *TNativeXml::Root() const { return FRootNodes->FirstElement(); }

TXmlNode *TNativeXml::Declaration() const {
  for (int i = 0; i < FRootNodes->NodeCount(); ++i)
    if (FRootNodes->Nodes(i)->ElementType() == xeDeclaration) return FRootNodes->Nodes(i);
  return nullptr;
}

void TNativeXml::ReadFromString(QByteArrayView Data) {
  // Data shorter than the signature, empty data included, goes to the text reader.
  std::vector<std::unique_ptr<TXmlNode>> Nodes =
      TXmlBinaryReader::IsBinary(Data) ? TXmlBinaryReader::Read(Data, *this) : TXmlTextReader::Read(Data, *this);
  // Only a complete tree replaces the old one.
  auto Container = NewDocumentNode(this);
  for (auto &Node : Nodes) Container->AppendParsed(std::move(Node));
  // The old tree is destroyed here, so node pointers taken before a load must not be used after
  // it. If a reader throws, this line is not reached.
  FRootNodes = std::move(Container);
}

// Reads from the stream's current position to its end; Data holds the bytes while the readers work
// on a view of them.
void TNativeXml::LoadFromStream(QIODevice &Stream) {
  const QByteArray Data = Stream.readAll();
  ReadFromString(Data);
}

void TNativeXml::LoadFromFile(const QString &FileName) {
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly))
    throw EFileNoExists(QStringLiteral("Cannot open file \"%1\"").arg(FileName));
  LoadFromStream(File);
}

// What is written is read again: a tree the readers would refuse is refused before it is written.
QByteArray TNativeXml::WriteToString() const {
  XmlCheckWritable(*this);
  return TXmlTextWriter::Write(*this);
}

QByteArray TNativeXml::WriteToBinaryString() const {
  XmlCheckWritable(*this);
  return TXmlBinaryWriter::Write(*this);
}

namespace {

void WriteAll(QIODevice &Stream, const QByteArray &Data) {
  // A short write counts as a failure, just like the -1 of an error.
  if (Stream.write(Data) != Data.size()) throw EXmlError(QStringLiteral("Cannot write XML data"));
}

void WriteFile(const QString &FileName, const QByteArray &Data) {
  QSaveFile File(FileName);
  // The order matters: the commit is tried only after every byte was accepted. Without a commit
  // QSaveFile drops its temporary file and the old file stays.
  if (!File.open(QIODevice::WriteOnly) || File.write(Data) != Data.size() || !CommitSaveFile(File))
    throw EXmlError(QStringLiteral("Cannot write file \"%1\"").arg(FileName));
}

} // namespace

void TNativeXml::SaveToStream(QIODevice &Stream) const { WriteAll(Stream, WriteToString()); }

void TNativeXml::SaveToFile(const QString &FileName) const { WriteFile(FileName, WriteToString()); }

void TNativeXml::SaveToBinaryStream(QIODevice &Stream) const { WriteAll(Stream, WriteToBinaryString()); }

void TNativeXml::SaveToBinaryFile(const QString &FileName) const { WriteFile(FileName, WriteToBinaryString()); }
