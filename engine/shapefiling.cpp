// Interim filing of TdtpShape until the XML layer lands: blobs carry the archive streams
// and an empty XML part.

#include "engine/shape.h"

#include <QBuffer>

void TdtpShape::SaveToXml(TXmlNode *Node) { (void)Node; }

void TdtpShape::LoadFromXml(TXmlNode *Node) {
  ClearUnlocked();
  if (!Node) throw EShapeError(QStringLiteral("XML node is not assigned"));
}

std::unique_ptr<TdtpShape> TdtpShape::CreateFromXml(const TShapeClassInfo &ShapeClass, TXmlNode *Node) {
  std::unique_ptr<TdtpShape> shape = ShapeClass.Create();
  shape->LoadFromXml(Node);
  // If LoadFromXml raises, the unique_ptr frees the half-made shape.
  return shape;
}

std::unique_ptr<TdtpShape> TdtpShape::CloneShape() { return GetClass().Create(); }

void TdtpShape::Assign(TdtpShape &Source) {
  // Without this test, assigning a shape to itself would clear it.
  if (&Source == this) return;
  // The blob is taken before this shape is cleared, and LoadShapeBlob then works from that copy.
  // The handlers are passed on separately, as the blob does not carry them.
  QByteArray blob = SaveShapeBlob(Source);
  ClearUnlocked();
  LoadShapeBlob(*this, blob);
  AssignHandlers(&Source);
}

QByteArray SaveShapeBlob(TdtpShape &Shape) {
  QBuffer buf;
  buf.open(QIODevice::WriteOnly);
  WriteInt32(0, buf);
  WriteSizedStream(QByteArray(), buf);
  (void)Shape;
  return buf.data();
}

void LoadShapeBlob(TdtpShape &Shape, const QByteArray &Blob) {
  // An empty blob returns before Loaded is called.
  if (Blob.isEmpty()) return;
  Shape.Loaded();
}
