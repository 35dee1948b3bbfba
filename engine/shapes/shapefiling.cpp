// XML filing, cloning, blobs and the child-deleted undo record of TdtpShape.

#include "engine/shapes/shape.h"

#include "engine/storage/xmlfactory.h"
#include "platform/core/finally.h"
#include "platform/xml/nativexml.h"
#include "platform/xml/xmlerror.h"

#include <QBuffer>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Element name of a child shape. SaveToXml writes it, LoadFromXml gathers children by it and
// ShapeNesting counts it for the depth limit, so a change here makes files saved earlier load
// without their children.
const QString ShapeElement = QStringLiteral("Shape");

[[noreturn]] void RaiseBadBlob() { throw EInvalidFile(QStringLiteral("Shape blob is corrupted")); }

// Archive streams that belong to the document itself; a blob may not bring them in.
bool IsStructuralStreamName(const QString &Name) {
  // A nameless stream is refused in the same way as the document's own streams.
  if (Name.isEmpty()) return true;
  if (Name.compare(QLatin1String("Index.xml"), Qt::CaseInsensitive) == 0) return true;
  if (Name.compare(QLatin1String("Fonts.dat"), Qt::CaseInsensitive) == 0) return true;
  // Page and thumbnail streams are recognised by a prefix and four digits (the page count
  // of a document is derived from them).
  auto numbered = [&](QLatin1String Prefix) {
    // The size test comes first because the loop below reads four characters after the prefix.
    // "Page0012.xml" matches, and so does "page00123"; "Page12.xml" does not, since its third
    // character after the prefix is a dot.
    if (!Name.startsWith(Prefix, Qt::CaseInsensitive) || Name.size() < Prefix.size() + 4) return false;
    for (int i = 0; i < 4; ++i)
      if (!Name.at(Prefix.size() + i).isDigit()) return false;
    return true;
  };
  return numbered(QLatin1String("Page")) || numbered(QLatin1String("Thumb"));
}

// ".hck" for "TMP1234567.hck"; empty when the name has no extension.
QString StreamSuffix(const QString &Name) {
  int dot = Name.lastIndexOf(QLatin1Char('.'));
  // A dot inside a folder name is no extension: for "a.b/c" the dot is at 1 and the separator at
  // 3, so the result is empty. With neither present both are -1, which gives an empty result too.
  int sep = std::max(Name.lastIndexOf(QLatin1Char('/')), Name.lastIndexOf(QLatin1Char('\\')));
  return dot > sep ? Name.mid(dot) : QString();
}

// Walks the whole tree below Node, nested shapes included, and replaces the value of ArchiveName
// elements that equal OldName exactly, case included. It has to run before the shape is loaded
// from the tree, or the shape would pick up the old name.
void RenameArchiveReferences(TXmlNode &Node, const QString &OldName, const QString &NewName) {
  for (int i = 0; i < Node.NodeCount(); ++i) {
    TXmlNode *n = Node.Nodes(i);
    if (n->ElementType() != xeElement) continue;
    if (n->Name() == QLatin1String("ArchiveName") && n->Value() == OldName) n->SetValue(NewName);
    RenameArchiveReferences(*n, OldName, NewName);
  }
}

// One archive stream as carried in a blob. Data is empty when the source archive did not have the
// stream at saving; LoadShapeBlob then writes nothing for it.
struct TBlobStream {
  QString Name;
  QByteArray Data;
};

// The blob's parts in the order they are stored: the streams first, the shape's XML last.
struct TParsedBlob {
  std::vector<TBlobStream> Streams;
  QByteArray Xml;
};

// Reads and checks the whole blob before anything is changed.
TParsedBlob ParseShapeBlob(const QByteArray &Blob) {
  const char *p = Blob.constData();
  qsizetype left = Blob.size();
  // Takes a little-endian 32-bit number and accepts it only from 0 up to the bytes still left
  // after it. The reads that follow can therefore rely on the number without a check of their own.
  auto readLength = [&]() -> qsizetype {
    if (left < 4) RaiseBadBlob();
    int32_t n = qFromLittleEndian<int32_t>(p);
    p += 4, left -= 4;
    if (n < 0 || n > left) RaiseBadBlob();
    return n;
  };
  auto readBytes = [&]() {
    qsizetype n = readLength();
    // This constructor copies the bytes, so the parsed result does not depend on the life of the
    // blob.
    QByteArray b(p, n);
    p += n, left -= n;
    return b;
  };
  TParsedBlob r;
  // The stream count goes through the length check as well, so it is not negative. The limit below
  // then keeps a corrupt count from reserving a huge list: with 20 bytes left, at most 2 streams
  // are accepted.
  qsizetype count = readLength();
  // Every item needs at least its two lengths.
  if (count > left / 8) RaiseBadBlob();
  r.Streams.reserve(size_t(count));
  for (qsizetype i = 0; i < count; ++i) {
    TBlobStream s;
    s.Name = QString::fromUtf8(readBytes());
    s.Data = readBytes();
    // Checked while parsing, so one forbidden name refuses the whole blob before a stream of it
    // reaches the archive.
    if (IsStructuralStreamName(s.Name))
      throw EInvalidFile(QStringLiteral("Shape blob may not carry the stream \"%1\"").arg(s.Name));
    r.Streams.push_back(std::move(s));
  }
  r.Xml = readBytes();
  return r;
}

// Number of "Shape" elements from Node up to the top of its tree.
int ShapeNesting(const TXmlNode *Node) {
  int depth = 0;
  for (const TXmlNode *n = Node; n; n = n->Parent())
    if (n->ElementType() == xeElement && n->Name() == ShapeElement) ++depth;
  return depth;
}

// A NaN, an infinity or a magnitude above 3.4e38 yields Default. The limit lies just below the
// largest float, so the narrowing cast cannot overflow.
float ReadFiniteFloat(const TXmlNode &Node, QStringView Name, float Default) {
  double v = Node.ReadFloat(Name, Default);
  if (!std::isfinite(v) || std::fabs(v) > 3.4e38) return Default;
  return float(v);
}

} // namespace

// ---------------------------------------------------------------------------------------
// XML

void TdtpShape::SaveToXml(TXmlNode *Node) {
  // Without a node nothing is saved, whereas LoadFromXml raises for a missing node.
  if (!Node) return;
  TXmlNode &n = *Node;
  // The parent's LoadFromXml looks the class up by this name when it has to create the child.
  n.WriteString(QStringLiteral("ClassName"), ClassName());
  n.WriteColor(QStringLiteral("BHandleEdgeColor"), FBHandleEdgeColor);
  n.WriteBool(QStringLiteral("AllowResize"), FAllowResize);
  n.WriteBool(QStringLiteral("AllowMove"), FAllowMove);
  n.WriteBool(QStringLiteral("AllowRotate"), FAllowRotate);
  n.WriteBool(QStringLiteral("AllowSelect"), FAllowSelect);
  n.WriteBool(QStringLiteral("AllowDelete"), FAllowDelete);
  n.WriteBool(QStringLiteral("AllowEdit"), FAllowEdit);
  // Bit i of FAnchors is stored under AnchorNames[i]; a value of 5 writes true for entries 0 and 2
  // and false for the rest. Loading uses the same table, so its order ties the names to the bits.
  TXmlNode *anchors = n.NodeFindOrCreate(QStringLiteral("Anchors"));
  for (int i = 0; i < 9; ++i)
    anchors->WriteBool(QString::fromLatin1(AnchorNames[i]), (FAnchors >> i) & 1);
  n.WriteFloat(QStringLiteral("AspectRatio"), FAspectRatio);
  n.WriteFloat(QStringLiteral("CurbLeft"), FCurbLeft);
  n.WriteFloat(QStringLiteral("CurbTop"), FCurbTop);
  n.WriteFloat(QStringLiteral("CurbRight"), FCurbRight);
  n.WriteFloat(QStringLiteral("CurbBottom"), FCurbBottom);
  n.WriteFloat(QStringLiteral("StoredCurbLeft"), FStoredCurbLeft);
  n.WriteFloat(QStringLiteral("StoredCurbTop"), FStoredCurbTop);
  n.WriteFloat(QStringLiteral("StoredCurbRight"), FStoredCurbRight);
  n.WriteFloat(QStringLiteral("StoredCurbBottom"), FStoredCurbBottom);
  n.WriteFloat(QStringLiteral("ConstraintMinHeight"), FConstraints.MinHeight);
  n.WriteFloat(QStringLiteral("ConstraintMinWidth"), FConstraints.MinWidth);
  n.WriteFloat(QStringLiteral("ConstraintMaxHeight"), FConstraints.MaxHeight);
  n.WriteFloat(QStringLiteral("ConstraintMaxWidth"), FConstraints.MaxWidth);
  n.WriteFloat(QStringLiteral("DocAngle"), FDocAngle);
  n.WriteFloat(QStringLiteral("DocLeft"), FDocLeft);
  n.WriteFloat(QStringLiteral("DocTop"), FDocTop);
  n.WriteFloat(QStringLiteral("DocHeight"), FDocHeight);
  n.WriteFloat(QStringLiteral("DocWidth"), FDocWidth);
  n.WriteBool(QStringLiteral("Flipped"), FFlipped);
  n.WriteBool(QStringLiteral("Grouped"), FGrouped);
  n.WriteBool(QStringLiteral("Mirrored"), FMirrored);
  n.WriteString(QStringLiteral("Name"), FName);
  n.WriteBool(QStringLiteral("PreserveAspect"), FPreserveAspect);
  n.WriteInteger(QStringLiteral("Tag"), FTag);
  n.WriteBool(QStringLiteral("Visible"), FVisible);
  n.WriteHex(QStringLiteral("MasterAlpha"), uint32_t(FMasterAlpha), 2);
  n.WriteFloat(QStringLiteral("CacheDPM"), FCacheDPM);
  // The points carry no number; loading assigns them by their order. They are appended as new
  // elements, as are the children below, so Node should not already hold a saved state: loading
  // would take the four old points and both sets of children.
  for (const TFloatPoint &p : FSkewPoints) {
    TXmlNode *sp = n.NodeNew(QStringLiteral("SkewPoint"));
    sp->WriteFloat(QStringLiteral("X"), p.X);
    sp->WriteFloat(QStringLiteral("Y"), p.Y);
  }
  for (size_t i = 0; i < FShapes.size(); ++i) {
    TXmlNode *child = n.NodeNew(ShapeElement);
    // The attribute counts from 1. LoadFromXml does not read it and goes by the order of the
    // elements.
    child->WriteAttributeInteger(QStringLiteral("Index"), int32_t(i) + 1);
    FShapes[i]->SaveToXml(child);
  }
  // Comes after the shape's own values and children, so the handler sees a finished node; the
  // children have had their own call by then.
  if (FDocument) FDocument->DoShapeSaveAdditionalInfo(this, n);
}

// Clears the shape, reads its own values with a default for each missing one, then loads the
// children in document order. Clearing comes before the null check, so a null Node raises on a
// shape already cleared. A child that fails to load is skipped and does not stop the rest.
void TdtpShape::LoadFromXml(TXmlNode *Node) {
  ClearUnlocked();
  if (!Node) throw EShapeError(QStringLiteral("XML node is not assigned"));
  TXmlNode &n = *Node;
  FBHandleEdgeColor = n.ReadColor(u"BHandleEdgeColor", TColor(0xFFFFFF));
  FAllowResize = n.ReadBool(u"AllowResize", true);
  FAllowMove = n.ReadBool(u"AllowMove", true);
  FAllowRotate = n.ReadBool(u"AllowRotate", true);
  FAllowSelect = n.ReadBool(u"AllowSelect", true);
  FAllowDelete = n.ReadBool(u"AllowDelete", true);
  FAllowEdit = n.ReadBool(u"AllowEdit", true);
  // Without an Anchors element the anchors stay as they are after the clearing. With one they
  // start from 0, so a name missing in it counts as not set.
  if (TXmlNode *anchors = n.NodeByName(u"Anchors"); anchors && anchors->ElementType() == xeElement) {
    FAnchors = 0;
    for (int i = 0; i < 9; ++i)
      if (anchors->ReadBool(QString::fromLatin1(AnchorNames[i]), false)) FAnchors |= TShapeAnchors(1u << i);
  }
  FAspectRatio = ReadFiniteFloat(n, u"AspectRatio", 0);
  FCurbLeft = ReadFiniteFloat(n, u"CurbLeft", 0);
  FCurbTop = ReadFiniteFloat(n, u"CurbTop", 0);
  FCurbRight = ReadFiniteFloat(n, u"CurbRight", 0);
  FCurbBottom = ReadFiniteFloat(n, u"CurbBottom", 0);
  FStoredCurbLeft = ReadFiniteFloat(n, u"StoredCurbLeft", 0);
  FStoredCurbTop = ReadFiniteFloat(n, u"StoredCurbTop", 0);
  FStoredCurbRight = ReadFiniteFloat(n, u"StoredCurbRight", 0);
  FStoredCurbBottom = ReadFiniteFloat(n, u"StoredCurbBottom", 0);
  FConstraints.MinHeight = ReadFiniteFloat(n, u"ConstraintMinHeight", 0);
  FConstraints.MinWidth = ReadFiniteFloat(n, u"ConstraintMinWidth", 0);
  FConstraints.MaxHeight = ReadFiniteFloat(n, u"ConstraintMaxHeight", 0);
  FConstraints.MaxWidth = ReadFiniteFloat(n, u"ConstraintMaxWidth", 0);
  SetAngleFields(ReadFiniteFloat(n, u"DocAngle", 0));
  FDocLeft = ReadFiniteFloat(n, u"DocLeft", 0);
  FDocTop = ReadFiniteFloat(n, u"DocTop", 0);
  FDocHeight = ReadFiniteFloat(n, u"DocHeight", 0);
  FDocWidth = ReadFiniteFloat(n, u"DocWidth", 0);
  FFlipped = n.ReadBool(u"Flipped", false);
  FGrouped = n.ReadBool(u"Grouped", false);
  FMirrored = n.ReadBool(u"Mirrored", false);
  FName = n.ReadString(u"Name");
  FPreserveAspect = n.ReadBool(u"PreserveAspect", false);
  FTag = n.ReadInteger(u"Tag", 0);
  FVisible = n.ReadBool(u"Visible", true);
  // Brings values from the file into the range of an alpha: 300 becomes 255 and -5 becomes 0.
  FMasterAlpha = std::clamp(n.ReadInteger(u"MasterAlpha", 255), 0, 255);
  FCacheDPM = ReadFiniteFloat(n, u"CacheDPM", 0);

  // Points are filled in order of appearance. A fifth is ignored, and with fewer than four the
  // remaining entries are left untouched.
  int point = 0;
  std::vector<TXmlNode *> childElements;
  for (int i = 0; i < n.NodeCount(); ++i) {
    TXmlNode *e = n.Nodes(i);
    if (e->ElementType() != xeElement) continue;
    if (e->Name() == QLatin1String("SkewPoint")) {
      if (point < 4) {
        FSkewPoints[size_t(point)] = TFloatPoint{ReadFiniteFloat(*e, u"X", 0), ReadFiniteFloat(*e, u"Y", 0)};
        ++point;
      }
    } else if (e->Name() == ShapeElement) {
      childElements.push_back(e);
    }
  }

  const int total = int(childElements.size());
  for (int i = 0; i < total; ++i) {
    TXmlNode *e = childElements[size_t(i)];
    QString className = e->ReadString(u"ClassName");
    // Old files name curved texts "TdtpPolygonText". The rename applies only while the curved
    // text class is built in: otherwise it would turn every outline text into a plain shape.
    if (className == QLatin1String("TdtpPolygonText") &&
        ShapeRegistryLookup(QStringLiteral("TdtpCurvedText")).Name() == QLatin1String("TdtpCurvedText")) {
      // The new name goes into the node too, so that whatever reads the node later agrees with the
      // class created here.
      className = QStringLiteral("TdtpCurvedText");
      e->WriteString(QStringLiteral("ClassName"), className);
    }
    const TShapeClassInfo &cls = ShapeRegistryLookup(className);
    // A child still present at this position after the clearing is loaded in place, whatever class
    // the file names; the looked-up class matters only when the position is empty.
    TdtpShape *child = GetShapes(i);
    bool created = false;
    try {
      // Raised inside the try, so only the shape that is too deep is left out, together with its
      // descendants, while its parent and siblings still load. This also bounds the recursion
      // through LoadFromXml.
      if (ShapeNesting(e) > MaxShapeNesting) throw EInvalidFile(QStringLiteral("Shapes are nested too deeply"));
      if (!child) {
        // The child joins the list before its XML is read, so it is already part of this shape
        // during the load. Ownership passes to the list, hence the raw pointer kept for the steps
        // after it.
        std::unique_ptr<TdtpShape> made = cls.Create();
        child = made.get();
        AddShape(std::move(made));
        created = true;
      }
      child->LoadFromXml(e);
      child->Loaded();
    } catch (const std::exception &) {
      // Only a child made here is dropped; a built-in child keeps its place.
      if (created) {
        // Looked up rather than taken as i, because children dropped earlier leave the list
        // shorter than the loop index.
        int at = IndexOfShape(child);
        if (at >= 0) DeleteShape(at);
      }
      continue;
    }
    if (child->HasEffectOfClass("TdtpShadowEffect")) {
      // The child is loaded by now, so a failure to reset its caches does not cost the shape.
      try {
        child->InvalidateCaches();
      } catch (const std::exception &) {
      }
    }
    // Shape by shape progress is for a document of one page (not the first page of many).
    if (FDocument && FDocument->IsLoading() && FDocument->PagesBeingRead() == 1 && child->Parent() &&
        child->Parent()->GetClass().InheritsFrom("TdtpPage"))
      FDocument->DoProgress(TdtpProgressType::ptCreate2, i + 1, total, float(i + 1) / float(total));
  }
  if (FDocument) FDocument->DoShapeLoadAdditionalInfo(this, n);
}

// The caller chooses the class; the ClassName in Node is not consulted for the shape itself, only
// for its children. If loading raises, the half-loaded shape is freed.
std::unique_ptr<TdtpShape> TdtpShape::CreateFromXml(const TShapeClassInfo &ShapeClass, TXmlNode *Node) {
  std::unique_ptr<TdtpShape> shape = ShapeClass.Create();
  shape->LoadFromXml(Node);
  return shape;
}

// Holds the XML alone, without the archive streams that SaveShapeBlob adds. RestoreStateXml is the
// counterpart.
QByteArray TdtpShape::SaveStateXml() {
  auto doc = CreateXmlDocument(QStringLiteral("shape"));
  SaveToXml(doc->Root());
  return doc->WriteToString();
}

void TdtpShape::RestoreStateXml(const QByteArray &Xml) {
  auto doc = CreateXmlDocument(QString());
  doc->ReadFromString(Xml);
  // A text without a root element leaves the shape as it is.
  if (!doc->Root()) return;
  // The reload records nothing itself: the reverse record is taken already.
  SuspendUndo();
  // Undo resumes on leaving the method, also by an exception, and so not before Changed has run.
  const TFinally resume([this] { ResumeUndo(); });
  ReloadState(doc->Root());
  InvalidateCaches();
  Refresh();
  Changed();
}

// Copies by saving to XML and loading a new shape of the same class from it. The storage mode is
// switched to embedded just for the save and load, and put back on success and on failure alike.
std::unique_ptr<TdtpShape> TdtpShape::CloneShape() {
  auto doc = CreateXmlDocument(QStringLiteral("shape"));
  const TdtpStorageMode mode = GetStorageMode();
  SetStorageMode(TdtpStorageMode::smEmbedded);
  std::unique_ptr<TdtpShape> copy;
  try {
    SaveToXml(doc->Root());
    copy = CreateFromXml(GetClass(), doc->Root());
  } catch (...) {
    SetStorageMode(mode);
    throw;
  }
  SetStorageMode(mode);
  return copy;
}

void TdtpShape::Assign(TdtpShape &Source) {
  if (&Source == this) return;
  // Taken before this shape is cleared. The handlers are not part of the blob and are copied
  // separately at the end.
  QByteArray blob = SaveShapeBlob(Source);
  ClearUnlocked();
  LoadShapeBlob(*this, blob);
  AssignHandlers(&Source);
}

// ---------------------------------------------------------------------------------------
// Blobs

QByteArray SaveShapeBlob(TdtpShape &Shape) {
  // A shape without storage gives a blob with a stream count of 0 followed by its XML.
  QStringList names;
  TdtpArchive *archive = Shape.GetStorage();
  if (archive) Shape.ListStorageNames(names);
  // A listed name that the archive does not hold still gets an entry, with empty data.
  std::vector<std::pair<QByteArray, QByteArray>> streams;
  streams.reserve(size_t(names.size()));
  for (const QString &name : names)
    streams.emplace_back(name.toUtf8(), archive->StreamExists(name) ? archive->ReadStream(name) : QByteArray());
  auto doc = CreateXmlDocument(QStringLiteral("shape"));
  Shape.SaveToXml(doc->Root());
  const QByteArray xml = doc->WriteToString();
  // Made at its size at once: the blobs of many shapes (undo records, the clipboard) keep no
  // spare room.
  qsizetype size = 8 + xml.size();
  // The first 8 bytes are the stream count and the XML's length; each stream adds 8 for its two
  // lengths. One stream "a.png" of 100 bytes with an XML of 200 makes 8 + 200 + 8 + 5 + 100 = 321.
  for (const auto &[name, stream] : streams) size += 8 + name.size() + stream.size();
  QByteArray blob;
  blob.reserve(size);
  // The layout is the count, then name and data per stream, then the XML, each part preceded by
  // its length. ParseShapeBlob reads in exactly this order, so both must change together.
  AppendInt32(blob, int32_t(streams.size()));
  for (const auto &[name, stream] : streams) {
    AppendSized(blob, name);
    AppendSized(blob, stream);
  }
  AppendSized(blob, xml);
  return blob;
}

namespace {
// The blob's XML document; raises when it does not parse or has no root element.
std::unique_ptr<TNativeXml> ReadBlobXml(const TParsedBlob &Parsed) {
  auto doc = CreateXmlDocument(QString());
  doc->ReadFromString(Parsed.Xml);
  if (!doc->Root()) RaiseBadBlob();
  return doc;
}
} // namespace

// Runs the same checks as LoadShapeBlob without touching a shape or an archive. An empty blob
// gives null, a corrupt one raises.
std::unique_ptr<TNativeXml> CheckShapeBlob(const QByteArray &Blob) {
  if (Blob.isEmpty()) return nullptr;
  return ReadBlobXml(ParseShapeBlob(Blob));
}

// Parsing and the XML check come first, so a corrupt blob raises while shape and archive are still
// unchanged. An empty blob does nothing, and a shape without storage skips the streams.
void LoadShapeBlob(TdtpShape &Shape, const QByteArray &Blob) {
  if (Blob.isEmpty()) return;
  TParsedBlob parsed = ParseShapeBlob(Blob);
  auto doc = ReadBlobXml(parsed);
  TXmlNode *root = doc->Root();
  if (TdtpArchive *archive = Shape.GetStorage()) {
    QStringList written;
    for (const TBlobStream &s : parsed.Streams) {
      // Of several streams with the same name the first one with data counts.
      if (s.Data.isEmpty() || written.contains(s.Name)) continue;
      written.append(s.Name);
      QString name = s.Name;
      // A stream of that name belongs to another shape (a paste into the source document):
      // the copy gets its own stream so that neither can lose the other's data.
      if (archive->StreamExists(name)) {
        // The new name keeps the extension, ".hck" for instance, and the references in the tree
        // follow it.
        name = archive->GetUniqueStreamName(StreamSuffix(s.Name));
        RenameArchiveReferences(*root, s.Name, name);
      }
      archive->WriteStream(name, s.Data);
    }
  }
  // Loaded after the streams are written and the references renamed, so the names the shape reads
  // point to data already in the archive.
  Shape.LoadFromXml(root);
  Shape.Loaded();
}

// Pairs the load with the Loaded call that has to follow it, as LoadShapeBlob does. It neither
// suspends undo nor repaints; RestoreStateXml does that around it.
void TdtpShape::ReloadState(TXmlNode *Node) {
  LoadFromXml(Node);
  Loaded();
}
