/*
 * Gives shape tests classes with known state and a round trip through XML. The save helpers write
 * a shape under a root "shape" as text or binary, and LoadShape rebuilds one from either through
 * the class registry. RegisterTestShapeClasses therefore has to run before test shapes are loaded
 * by class name.
 */
#include "shapetestkit.h"

#include "engine/storage/xmlfactory.h"
#include "platform/xml/nativexml.h"
#include "platform/xml/xmlnode.h"

ORV_DEFINE_SHAPE_CLASS(TTestPictureShape, TdtpShape)
ORV_DEFINE_SHAPE_CLASS(TTestCompositeShape, TdtpShape)
ORV_DEFINE_SHAPE_CLASS(TTestFragileShape, TdtpShape)

void TTestPictureShape::SaveToXml(TXmlNode *Node) {
  TdtpShape::SaveToXml(Node);
  if (!Node) return;
  // Kept so that a test can still see the mode after a caller has switched it back.
  ModeWhileSaving = Mode;
  Node->WriteInteger(QStringLiteral("Level"), Level);
  Node->NodeFindOrCreate(QStringLiteral("Picture"))->WriteString(QStringLiteral("ArchiveName"), ArchiveName);
}

void TTestPictureShape::LoadFromXml(TXmlNode *Node) {
  TdtpShape::LoadFromXml(Node);
  // Assigned directly, not through SetLevel, so loading records no undo command and sends no
  // change notice.
  Level = Node->ReadInteger(u"Level", 0);
  TXmlNode *p = Node->NodeByName(u"Picture");
  // Without a "Picture" node the name becomes empty, and ListStorageNames then adds no stream for
  // this shape.
  ArchiveName = p ? p->ReadString(u"ArchiveName") : QString();
}

TTestCompositeShape::TTestCompositeShape() {
  for (int i = 0; i < 2; ++i) {
    auto c = std::make_unique<TTestFragileShape>();
    c->SetLocked(true);
    c->SetName(QStringLiteral("builtin%1").arg(i));
    FShapes.push_back(std::move(c));
    // c is empty after the move, so the child is reached through the list.
    FShapes.back()->SetParent(this);
  }
}

void TTestFragileShape::LoadFromXml(TXmlNode *Node) {
  TdtpShape::LoadFromXml(Node);
  // Thrown after the inherited load, so the failure comes with the base properties already read.
  if (Node->ReadBool(u"Fail", false)) throw EInvalidFile(QStringLiteral("fragile"));
}

void RegisterTestShapeClasses() {
  RegisterShapeBaseClasses();
  ShapeRegistryAdd(TTestPictureShape::StaticClass());
  ShapeRegistryAdd(TTestCompositeShape::StaticClass());
  ShapeRegistryAdd(TTestFragileShape::StaticClass());
}

QByteArray SaveText(TdtpShape &Shape) {
  auto doc = CreateXmlDocument(QStringLiteral("shape"));
  Shape.SaveToXml(doc->Root());
  return doc->WriteToString();
}

QByteArray SaveBinary(TdtpShape &Shape) {
  auto doc = CreateXmlDocument(QStringLiteral("shape"));
  Shape.SaveToXml(doc->Root());
  return doc->WriteToBinaryString();
}

std::unique_ptr<TdtpShape> LoadShape(const QByteArray &Bytes) {
  auto doc = CreateXmlDocument(QString());
  doc->ReadFromString(Bytes);
  TXmlNode *root = doc->Root();
  return TdtpShape::CreateFromXml(ShapeRegistryLookup(root->ReadString(u"ClassName")), root);
}

std::vector<QString> ElementNames(const TXmlNode &Node) {
  std::vector<QString> r;
  // Nodes of other kinds are skipped, so the result can be shorter than NodeCount.
  for (int i = 0; i < Node.NodeCount(); ++i)
    if (Node.Nodes(i)->ElementType() == xeElement) r.push_back(Node.Nodes(i)->Name());
  return r;
}
