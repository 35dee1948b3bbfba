// Shape XML filing, cloning, blobs and the undo of deleted children.

#include "tests/engine/shapetestkit.h"

#include "engine/storage/xmlfactory.h"
#include "engine/text/polygontext.h"
#include "platform/xml/nativexml.h"
#include "platform/xml/xmlerror.h"

#include <QBuffer>
#include <QtEndian>
#include <gtest/gtest.h>
#include <random>

namespace {


// Little-endian whatever the host, since blobs store their counts and lengths that way: 2 becomes
// 02 00 00 00 and -1 becomes FF FF FF FF.
QByteArray Int32Bytes(int32_t V) {
  QByteArray b(4, 0);
  qToLittleEndian<int32_t>(V, b.data());
  return b;
}

// Prefixes the bytes with their own length, the form in which a blob holds names, streams and XML.
// "x" becomes 01 00 00 00 78, and an empty array becomes four zero bytes with nothing after them.
QByteArray Sized(const QByteArray &B) { return Int32Bytes(int32_t(B.size())) + B; }

// Gives each test a root shape attached to a test document, so that shapes added under Root reach
// an archive, shape numbers and undo lists. Shapes declared locally in a test have no document,
// and several tests depend on that difference.
class ShapeFilingTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterTestShapeClasses();
    Root.SetDocument(&Doc);
  }

  // The shape joins its parent before the picture is set, so that the bytes can go into the
  // document's archive. The returned pointer is not owning: it dies with the shape when the parent
  // deletes it.
  TTestPictureShape *AddPicture(TdtpShape &Parent, const QByteArray &Data) {
    auto s = std::make_unique<TTestPictureShape>();
    TTestPictureShape *p = s.get();
    Parent.AddShape(std::move(s));
    p->SetPicture(Data);
    return p;
  }

  // A tree of reproducible random values in every filed field.
  static void Randomise(TdtpShape &S, std::mt19937 &Rng, int Depth) {
    // The ranges keep widths and heights above zero (at least 0.1), while positions and angles may
    // be negative.
    std::uniform_real_distribution<float> mm(-500, 500), pos(0.1f, 300), unit(0, 1);
    auto coin = [&] { return (Rng() & 1) != 0; };
    S.SetBHandleEdgeColor(TColor(Rng() & 0xFFFFFF));
    S.SetAllowResize(coin());
    S.SetAllowMove(coin());
    S.SetAllowRotate(coin());
    S.SetAllowDelete(coin());
    S.SetAllowEdit(coin());
    // Nine anchor flags fit in 0x1FF, so any combination of them can come up.
    S.SetAnchors(TShapeAnchors(Rng() & 0x1FF));
    S.SetBounds(mm(Rng), mm(Rng), pos(Rng), pos(Rng));
    S.SetDocAngle(mm(Rng));
    S.SetCurbs(unit(Rng) * 7, unit(Rng), unit(Rng) * 3, unit(Rng) / 3);
    S.Constraints() = TFloatSizeConstraint{unit(Rng), unit(Rng) * 10, pos(Rng), pos(Rng)};
    if (coin()) S.SetMirrored(true);
    if (coin()) S.SetFlipped(true);
    // The name mixes XML markup characters, quotes and non-ASCII letters, so a round trip fails if
    // either escaping or text encoding loses something.
    S.SetName(QStringLiteral("n<&>\"' \u00fcn\u00ef \u20ac%1").arg(Rng() % 1000));
    // The full 32 bits are used, so about half the tags are negative.
    S.SetTag(int32_t(Rng()));
    S.SetPreserveAspect(coin());
    S.SetMasterAlpha(int(Rng() % 256));
    S.SetCacheDPM(unit(Rng) * 12);
    for (int i = 0; i < 4; ++i)
      S.SetSkewPoints(i, TFloatPoint{mm(Rng), mm(Rng)});
    // Level exists only in the test picture class and runs from -50 to 49. Plain shapes skip the
    // line and draw no number for it.
    if (auto *p = dynamic_cast<TTestPictureShape *>(&S)) p->Level = int(Rng() % 100) - 50;
    // Each level above zero gets one to three children, so Depth 2 gives at most 1 + 3 + 9 = 13
    // shapes. Both classes occur, so the loader has to go by the filed class name.
    if (Depth > 0) {
      int n = int(Rng() % 3) + 1;
      for (int i = 0; i < n; ++i) {
        std::unique_ptr<TdtpShape> c;
        if (coin())
          c = std::make_unique<TTestPictureShape>();
        else
          c = std::make_unique<TdtpShape>();
        // The child is filled, along with its own subtree, while it is still unattached, and joins
        // the parent only when complete.
        Randomise(*c, Rng, Depth - 1);
        S.AddShape(std::move(c));
      }
    }
    S.SetVisible(coin());
    S.SetAllowSelect(coin());
    if (coin()) S.SetGrouped(true);
  }

  // Declared before Root so that it is destroyed after it: Root keeps the address of this document
  // until its own destruction.
  TTestDocument Doc;
  TdtpShape Root;
};

// Fixes the file format itself: element names, their order and the spelling of values. A change
// that both saver and loader agree on would pass the round-trip tests but fail here.
TEST_F(ShapeFilingTest, NewShapeWritesEveryValueElementInOrder) {
  TdtpShape s;
  s.AddShape(std::make_unique<TdtpShape>());
  auto doc = CreateXmlDocument(QStringLiteral("shape"));
  s.SaveToXml(doc->Root());
  const TXmlNode &root = *doc->Root();
  std::vector<QString> expected;
  for (const char *n : {"ClassName",
                        "BHandleEdgeColor",
                        "AllowResize",
                        "AllowMove",
                        "AllowRotate",
                        "AllowSelect",
                        "AllowDelete",
                        "AllowEdit",
                        "Anchors",
                        "AspectRatio",
                        "CurbLeft",
                        "CurbTop",
                        "CurbRight",
                        "CurbBottom",
                        "StoredCurbLeft",
                        "StoredCurbTop",
                        "StoredCurbRight",
                        "StoredCurbBottom",
                        "ConstraintMinHeight",
                        "ConstraintMinWidth",
                        "ConstraintMaxHeight",
                        "ConstraintMaxWidth",
                        "DocAngle",
                        "DocLeft",
                        "DocTop",
                        "DocHeight",
                        "DocWidth",
                        "Flipped",
                        "Grouped",
                        "Mirrored",
                        "Name",
                        "PreserveAspect",
                        "Tag",
                        "Visible",
                        "MasterAlpha",
                        "CacheDPM",
                        "SkewPoint",
                        "SkewPoint",
                        "SkewPoint",
                        "SkewPoint",
                        "Shape"})
    expected.push_back(QString::fromLatin1(n));
  EXPECT_EQ(ElementNames(root), expected);
  std::vector<QString> anchors;
  for (const char *n : AnchorNames)
    anchors.push_back(QString::fromLatin1(n));
  EXPECT_EQ(ElementNames(*root.NodeByName(u"Anchors")), anchors);
  EXPECT_EQ(root.ReadString(u"ClassName"), QStringLiteral("TdtpShape"));
  EXPECT_EQ(root.ReadString(u"AllowResize"), QStringLiteral("true"));
  EXPECT_EQ(root.ReadString(u"Flipped"), QStringLiteral("false"));
  // Alpha and colour are written as hexadecimal with a leading $, the colour padded to eight
  // digits: 255 becomes $FF, and 0xFFFFFF becomes $00FFFFFF.
  EXPECT_EQ(root.ReadString(u"MasterAlpha"), QStringLiteral("$FF"));
  EXPECT_EQ(root.ReadString(u"BHandleEdgeColor"), QStringLiteral("$00FFFFFF"));
  EXPECT_EQ(root.NodeByName(u"Anchors")->ReadString(u"default"), QStringLiteral("true"));
  EXPECT_EQ(ElementNames(*root.NodeByName(u"SkewPoint")),
            (std::vector<QString>{QStringLiteral("X"), QStringLiteral("Y")}));
  const TXmlNode &child = *root.NodeByName(u"Shape");
  EXPECT_EQ(child.AttributeCount(), 1);
  // The Index attribute counts from 1, whereas GetShapes counts from 0.
  EXPECT_EQ(child.AttributeValueByName(u"Index"), QStringLiteral("1"));
  EXPECT_EQ(ElementNames(child).front(), QStringLiteral("ClassName"));
}

// Compares saved bytes rather than fields, so any filed value that is lost, reordered or formatted
// differently after loading shows up, at any depth of the tree.
TEST_F(ShapeFilingTest, RoundTripsAreByteIdentical) {
  // Each start value yields another tree, and it is printed on failure so that the one tree can be
  // rebuilt alone.
  for (unsigned start = 1; start <= 25; ++start) {
    std::mt19937 rng(start);
    TTestPictureShape original;
    Randomise(original, rng, 2);
    const QByteArray text1 = SaveText(original);
    std::unique_ptr<TdtpShape> loaded = LoadShape(text1);
    ASSERT_EQ(loaded->ClassName(), QStringLiteral("TTestPictureShape"));
    const QByteArray text2 = SaveText(*loaded);
    EXPECT_EQ(text1, text2) << start;
    // A second load and save shows that the text has settled and does not drift with each filing.
    EXPECT_EQ(SaveText(*LoadShape(text2)), text2);

    const QByteArray bin1 = SaveBinary(original);
    ASSERT_TRUE(bin1.startsWith("$BXM"));
    // LoadShape gets text and binary alike, with no hint as to which. The shape read from binary
    // must also save to the same text, so both forms carry the same content.
    std::unique_ptr<TdtpShape> fromBinary = LoadShape(bin1);
    EXPECT_EQ(SaveBinary(*fromBinary), bin1) << start;
    EXPECT_EQ(SaveText(*fromBinary), text1) << start;

    // The fields themselves.
    EXPECT_EQ(loaded->GetShapeCount(), original.GetShapeCount());
    // Equal texts alone would not reveal a field that is left out on both saves, so the main
    // fields are compared directly too.
    EXPECT_EQ(loaded->Name(), original.Name());
    EXPECT_EQ(loaded->Anchors(), original.Anchors());
    EXPECT_EQ(loaded->Tag(), original.Tag());
    EXPECT_EQ(loaded->MasterAlpha(), original.MasterAlpha());
    EXPECT_EQ(loaded->BHandleEdgeColor(), original.BHandleEdgeColor());
    EXPECT_EQ(loaded->Visible(), original.Visible());
    // Floats are compared within a tolerance because they pass through text, while whole numbers
    // and flags must match exactly.
    EXPECT_NEAR(loaded->DocAngle(), original.DocAngle(), 1e-3);
    EXPECT_NEAR(loaded->CosAngle(), original.CosAngle(), 1e-5);
    EXPECT_NEAR(loaded->SinAngle(), original.SinAngle(), 1e-5);
    EXPECT_NEAR(loaded->GetSkewPoints(3).X, original.GetSkewPoints(3).X, 1e-3);
    EXPECT_EQ(static_cast<TTestPictureShape &>(*loaded).Level, original.Level);
  }
}

// One save and one load must each notify the document once. The null calls come after the counts
// are checked: saving to no node does nothing, loading from none throws.
TEST_F(ShapeFilingTest, FilingEventsReachTheDocument) {
  TdtpShape *c = Root.GetShapes(Root.AddShape(std::make_unique<TdtpShape>()));
  auto doc = CreateXmlDocument(QStringLiteral("shape"));
  c->SaveToXml(doc->Root());
  c->LoadFromXml(doc->Root());
  EXPECT_EQ(Doc.SaveInfos, 1);
  EXPECT_EQ(Doc.LoadInfos, 1);
  EXPECT_NO_THROW(c->SaveToXml(nullptr));
  // Caught by hand instead of with EXPECT_THROW because the message text is part of what is
  // tested.
  try {
    c->LoadFromXml(nullptr);
    FAIL();
  } catch (const Exception &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("XML node is not assigned"));
  }
}

// Loads an element that holds only a width and one skew point too many into a shape whose fields
// were changed beforehand, to tell apart what is reset, what is kept and what is ignored.
TEST_F(ShapeFilingTest, MissingAndSurplusElements) {
  auto doc = CreateXmlDocument(QStringLiteral("shape"));
  TXmlNode &root = *doc->Root();
  root.WriteFloat(QStringLiteral("DocWidth"), 12);
  // Writes (1,0), (2,-1), (3,-2), (4,-3) and (5,-4). A shape has four skew points, so the first
  // four are taken in file order and the fifth has no effect.
  for (int i = 0; i < 5; ++i) {
    TXmlNode *p = root.NodeNew(QStringLiteral("SkewPoint"));
    p->WriteFloat(QStringLiteral("X"), float(i + 1));
    p->WriteFloat(QStringLiteral("Y"), float(-i));
  }
  TdtpShape s;
  s.SetAnchors(anSizeXProp | anSizeYProp | anLeftLock | anTopLock);
  s.SetAllowMove(false);
  s.SetMasterAlpha(3);
  s.SetLocked(true);
  s.LoadFromXml(&root);
  EXPECT_EQ(s.Anchors(), 0x0078); // no "Anchors" element: unchanged
  EXPECT_TRUE(s.AllowMove());     // missing values take their defaults
  EXPECT_EQ(s.MasterAlpha(), 255);
  EXPECT_TRUE(s.Locked()); // not filed, so kept
  EXPECT_EQ(s.DocWidth(), 12);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(s.GetSkewPoints(i), (TFloatPoint{float(i + 1), float(-i)}));
  // An "Anchors" element replaces all nine flags.
  root.NodeNew(QStringLiteral("Anchors"))->WriteBool(QStringLiteral("RightLock"), true);
  // RightLock is the only flag present in the element, so the four set earlier are cleared; flags
  // missing inside an Anchors element count as false.
  s.LoadFromXml(&root);
  EXPECT_EQ(s.Anchors(), anRightLock);
}

// A value that cannot be read must not stop the load or leave NaN or infinity in the geometry.
// 1e39 is a valid number but exceeds the float range (about 3.4e38), so it is treated like the
// others.
TEST_F(ShapeFilingTest, UnreadableValuesReadAsTheirDefaults) {
  struct Row {
    const char *Element, *Text;
  };
  const Row rows[] = {{"DocLeft", "NAN"},   {"DocTop", "INF"},          {"DocWidth", "-INF"}, {"DocHeight", "1e39"},
                      {"DocAngle", "nan"},  {"AspectRatio", "garbage"}, {"Tag", "12x"},       {"MasterAlpha", "$1FF"},
                      {"Visible", "maybe"}, {"BHandleEdgeColor", "red"}};
  auto doc = CreateXmlDocument(QStringLiteral("shape"));
  TXmlNode &root = *doc->Root();
  for (const Row &r : rows)
    root.WriteString(QString::fromLatin1(r.Element), QString::fromLatin1(r.Text));
  TdtpShape s;
  s.LoadFromXml(&root);
  EXPECT_EQ(s.DocLeft(), 0);
  EXPECT_EQ(s.DocTop(), 0);
  EXPECT_EQ(s.DocWidth(), 0);
  EXPECT_EQ(s.DocHeight(), 0);
  EXPECT_EQ(s.DocAngle(), 0);
  // The cosine follows from the angle that was read, so a NaN angle must end up as angle 0 and
  // cosine 1.
  EXPECT_EQ(s.CosAngle(), 1);
  EXPECT_EQ(s.AspectRatio(), 0);
  EXPECT_EQ(s.Tag(), 0);
  EXPECT_EQ(s.MasterAlpha(), 255); // $1FF reads, but is clamped into 0..255
  EXPECT_TRUE(s.Visible());
  EXPECT_EQ(s.BHandleEdgeColor(), TColor(0xFFFFFF));
}

namespace {
// Stands in for the curved text class, which old files name "TdtpPolygonText".
class TdtpCurvedText : public TdtpShape {
  ORV_SHAPE_CLASS(TdtpCurvedText)
};
ORV_DEFINE_SHAPE_CLASS(TdtpCurvedText, TdtpShape)
} // namespace

TEST_F(ShapeFilingTest, PolygonTextIsReadAsCurvedTextOnlyWhenThatClassExists) {
  RegisterEffectShapeClasses();
  RegisterTextShapeClasses();
  // Loads a parent with one child filed under the old class name and returns the class the child
  // really got. An empty string means that the parent did not end up with exactly one child.
  auto load = [](TdtpShape &Into) {
    auto doc = CreateXmlDocument(QStringLiteral("shape"));
    TXmlNode *child = doc->Root()->NodeNew(QStringLiteral("Shape"));
    child->WriteString(QStringLiteral("ClassName"), QStringLiteral("TdtpPolygonText"));
    child->WriteFloat(QStringLiteral("DocWidth"), 33);
    Into.LoadFromXml(doc->Root());
    return Into.GetShapeCount() == 1 ? Into.GetShapes(0)->ClassName() : QString();
  };
  // Without a curved text class an outline text stays what it is (no text is lost).
  TdtpShape a;
  EXPECT_EQ(load(a), QStringLiteral("TdtpPolygonText"));
  // Must come after the first load, which depends on the class not being registered yet. From here
  // on the same filed name resolves to the curved class, and the child's other values are still
  // read.
  ShapeRegistryAdd(TdtpCurvedText::StaticClass());
  TdtpShape b;
  EXPECT_EQ(load(b), QStringLiteral("TdtpCurvedText"));
  EXPECT_EQ(b.GetShapes(0)->DocWidth(), 33);
}

// The composite shape creates two children of its own. The first two Shape elements refill those
// in order, and further elements create new children.
TEST_F(ShapeFilingTest, BuiltInChildrenAreRefilledAndFailuresDropOnlyNewChildren) {
  struct Row {
    std::vector<bool> Fail; // one "Shape" element each
    std::vector<QString> Names;
  };
  const QString b0 = QStringLiteral("builtin0"), b1 = QStringLiteral("builtin1");
  // Built-in children keep the name of their element even when it fails. In the last row e0 and e1
  // refill the built-ins, e2 fails as a new child and is dropped, and e3 still loads, leaving
  // three.
  const Row rows[] = {
      {{false, false, false}, {QStringLiteral("e0"), QStringLiteral("e1"), QStringLiteral("e2")}},
      // A failing new child is dropped.
      {{false, false, true}, {QStringLiteral("e0"), QStringLiteral("e1")}},
      // A failing built-in child stays; the one after it is still read.
      {{true, false}, {QStringLiteral("e0"), QStringLiteral("e1")}},
      {{false, true, false, false},
       {QStringLiteral("e0"), QStringLiteral("e1"), QStringLiteral("e2"), QStringLiteral("e3")}},
      {{false, false, true, false}, {QStringLiteral("e0"), QStringLiteral("e1"), QStringLiteral("e3")}},
  };
  for (const Row &r : rows) {
    auto doc = CreateXmlDocument(QStringLiteral("shape"));
    for (size_t i = 0; i < r.Fail.size(); ++i) {
      TXmlNode *e = doc->Root()->NodeNew(QStringLiteral("Shape"));
      e->WriteString(QStringLiteral("ClassName"), QStringLiteral("TTestFragileShape"));
      e->WriteString(QStringLiteral("Name"), QStringLiteral("e%1").arg(i));
      e->WriteBool(QStringLiteral("Fail"), r.Fail[i]);
    }
    TTestCompositeShape c;
    // Remembered before loading, to prove later that the object was refilled and not replaced by
    // an equal one.
    TdtpShape *first = c.GetShapes(0);
    c.LoadFromXml(doc->Root());
    ASSERT_EQ(size_t(c.GetShapeCount()), r.Names.size());
    for (size_t i = 0; i < r.Names.size(); ++i)
      EXPECT_EQ(c.GetShapes(int(i))->Name(), r.Names[i]);
    EXPECT_EQ(c.GetShapes(0), first); // the built-in child object is reused
    // Locked is not filed, so it can only still be set if the second built-in child was reused as
    // well.
    EXPECT_TRUE(c.GetShapes(1)->Locked());
  }
}

// Builds a chain six levels deeper than the limit. The surplus levels are left out of the result,
// and the load itself succeeds.
TEST_F(ShapeFilingTest, NestingIsCapped) {
  TdtpShape top;
  TdtpShape *at = &top;
  for (int i = 0; i < MaxShapeNesting + 6; ++i)
    at = at->GetShapes(at->AddShape(std::make_unique<TdtpShape>()));
  std::unique_ptr<TdtpShape> loaded = LoadShape(SaveText(top));
  int depth = 0;
  for (TdtpShape *s = loaded.get(); s->GetShapeCount() > 0; s = s->GetShapes(0))
    ++depth;
  EXPECT_EQ(depth, MaxShapeNesting);
}

// Spells out the blob byte by byte: a stream count, then a name and its content for each stream,
// then the XML, each of these with its length in front.
TEST_F(ShapeFilingTest, BlobLayout) {
  // Without an archive: no stream items.
  TdtpShape loose;
  QByteArray blob = SaveShapeBlob(loose);
  QByteArray xml = SaveText(loose);
  EXPECT_EQ(blob, Int32Bytes(0) + Sized(xml));
  EXPECT_TRUE(xml.startsWith("<?xml"));
  // With an archive: every listed stream, a missing one with length 0.
  TTestPictureShape *p = AddPicture(Root, "pixels");
  auto extra = std::make_unique<TTestPictureShape>();
  // The name is set directly, without SetPicture, so the shape refers to a stream that the archive
  // does not hold. It must still be listed, or the count would not match the entries.
  extra->ArchiveName = QStringLiteral("Gone.png");
  p->AddShape(std::move(extra));
  blob = SaveShapeBlob(*p);
  QByteArray expected = Int32Bytes(2) + Sized("Gone.png") + Sized(QByteArray()) + Sized(p->ArchiveName.toUtf8()) +
                        Sized("pixels") + Sized(SaveText(*p));
  EXPECT_EQ(blob, expected);
  // The shape still names its stream, but with no archive to read from the count drops to 0.
  Doc.HasArchive = false;
  EXPECT_TRUE(SaveShapeBlob(*p).startsWith(Int32Bytes(0)));
}

TEST_F(ShapeFilingTest, BlobRoundTripRestoresStreamsAndCallsLoaded) {
  TTestPictureShape *p = AddPicture(Root, "pixels");
  p->SetLevel(7);
  p->SetDocWidth(44);
  const QString name = p->ArchiveName;
  QByteArray blob = SaveShapeBlob(*p);
  // Deletes the shape p points to, so the name and the blob had to be taken first.
  Root.DeleteShape(0); // its temporary stream leaves the archive
  EXPECT_FALSE(Doc.Archive.StreamExists(name));
  auto fresh = std::make_unique<TTestPictureShape>();
  TTestPictureShape *q = fresh.get();
  Root.AddShape(std::move(fresh));
  // An empty blob is accepted and changes nothing; the loaded notification is not sent for it
  // either.
  LoadShapeBlob(*q, QByteArray());
  EXPECT_EQ(q->LoadedCalls, 0);
  LoadShapeBlob(*q, blob);
  EXPECT_EQ(q->LoadedCalls, 1);
  EXPECT_EQ(q->Level, 7);
  EXPECT_EQ(q->DocWidth(), 44);
  EXPECT_EQ(q->ArchiveName, name); // the name was free again
  EXPECT_EQ(q->Picture(), QByteArray("pixels"));
}

// Loading a blob while its stream name is still in use must give the copy a new name. If copies
// shared the stream, deleting one shape would take the picture from the others.
TEST_F(ShapeFilingTest, PastedCopiesGetTheirOwnStreams) {
  TTestPictureShape *original = AddPicture(Root, "picture bytes");
  const QByteArray blob = SaveShapeBlob(*original);
  std::vector<TTestPictureShape *> copies;
  for (int i = 0; i < 2; ++i) {
    auto c = std::make_unique<TTestPictureShape>();
    copies.push_back(c.get());
    Root.AddShape(std::move(c));
    LoadShapeBlob(*copies.back(), blob);
  }
  EXPECT_NE(copies[0]->ArchiveName, original->ArchiveName);
  EXPECT_NE(copies[1]->ArchiveName, original->ArchiveName);
  EXPECT_NE(copies[0]->ArchiveName, copies[1]->ArchiveName);
  EXPECT_TRUE(copies[0]->ArchiveName.endsWith(QLatin1String(".hck")));
  Root.RemoveShape(original);
  // Only the streams of the two copies remain, so removing the original took its own stream and no
  // other.
  EXPECT_EQ(Doc.Archive.Streams.size(), 2u);
  for (TTestPictureShape *c : copies)
    EXPECT_EQ(c->Picture(), QByteArray("picture bytes"));
  // Undo brings the original back with its own stream, still apart from the copies.
  Doc.Undo(Root);
  auto *back = dynamic_cast<TTestPictureShape *>(Root.GetShapes(0));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Picture(), QByteArray("picture bytes"));
  // Removing one copy must leave the restored original and the other copy readable, which shows
  // that all three streams are separate.
  Root.RemoveShape(copies[0]);
  EXPECT_EQ(back->Picture(), QByteArray("picture bytes"));
  EXPECT_EQ(copies[1]->Picture(), QByteArray("picture bytes"));
}

// The deleted child sits between two others, so coming back at the front or the end would be
// noticed.
TEST_F(ShapeFilingTest, UndoOfADeletedChildRestoresIndexIdentityAndPictures) {
  Root.AddShape(std::make_unique<TdtpShape>());
  TTestPictureShape *p = AddPicture(Root, "pixels");
  Root.AddShape(std::make_unique<TdtpShape>());
  p->AddShape(std::make_unique<TdtpShape>());
  p->SetLevel(5);
  // Deleting the shape makes p invalid, so everything compared later is copied out here.
  const int32_t id = p->ShapeID(), childId = p->GetShapes(0)->ShapeID();
  const QString name = p->ArchiveName;
  // Dropping the commands recorded during setup leaves the deletion as the only one to undo.
  Doc.Undos.clear();
  Root.DeleteShape(1);
  EXPECT_FALSE(Doc.Archive.StreamExists(name));
  Doc.Undo(Root);
  ASSERT_EQ(Root.GetShapeCount(), 3);
  auto *back = dynamic_cast<TTestPictureShape *>(Root.GetShapes(1));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->ShapeID(), id);
  EXPECT_EQ(back->Level, 5);
  EXPECT_EQ(back->Picture(), QByteArray("pixels"));
  EXPECT_EQ(back->ArchiveName, name);
  ASSERT_EQ(back->GetShapeCount(), 1);
  EXPECT_GT(back->GetShapes(0)->ShapeID(), childId); // children come back with new numbers
  // The reverse command deletes it again.
  ASSERT_FALSE(Doc.Redos.empty());
  // The reverse command is addressed to the parent, not the child, and its value is the child's
  // index as text: the child came back at index 1.
  EXPECT_EQ(Doc.Redos[0]->Kind, ckChildAdded);
  EXPECT_EQ(Doc.Redos[0]->ShapeID, Root.ShapeID());
  EXPECT_EQ(Doc.Redos[0]->Value, QStringLiteral("1"));
  Doc.Redo(Root);
  EXPECT_EQ(Root.GetShapeCount(), 2);
  // Redoing the deletion records a fresh undo command, so undo and redo can alternate without end.
  ASSERT_EQ(Doc.Undos.size(), 1u);
  EXPECT_EQ(Doc.Undos[0]->Kind, ckChildDeleted);
}

TEST_F(ShapeFilingTest, UnregisteredDeletedChildComesBackAsAPlainShape) {
  TTestPictureShape *p = AddPicture(Root, "x");
  p->SetDocWidth(17);
  Doc.Undos.clear();
  Root.DeleteShape(0);
  // For a deleted child the command's value holds the class name. Replacing it simulates a class
  // that is unknown at undo time; the content is still loaded, into a plain shape.
  Doc.Undos[0]->Value = QStringLiteral("TNotRegistered");
  Doc.Undo(Root);
  ASSERT_EQ(Root.GetShapeCount(), 1);
  EXPECT_EQ(Root.GetShapes(0)->ClassName(), QStringLiteral("TdtpShape"));
  EXPECT_EQ(Root.GetShapes(0)->DocWidth(), 17);
}

// A clone has no archive to fetch pictures from, so they have to be embedded while it is saved,
// even if the shape stores them externally.
TEST_F(ShapeFilingTest, CloneShapeEmbedsPicturesAndStandsAlone) {
  TTestPictureShape *p = AddPicture(Root, "x");
  std::mt19937 rng(7);
  Randomise(*p, rng, 1);
  p->Mode = TdtpStorageMode::smExternal;
  std::unique_ptr<TdtpShape> copy = p->CloneShape();
  // ModeWhileSaving is the mode the shape saw during the save. Together with the next check it
  // shows that the switch to embedded was temporary and that the source got its own mode back.
  EXPECT_EQ(p->ModeWhileSaving, TdtpStorageMode::smEmbedded);
  EXPECT_EQ(p->Mode, TdtpStorageMode::smExternal);
  EXPECT_EQ(copy->ClassName(), QStringLiteral("TTestPictureShape"));
  EXPECT_EQ(copy->Document(), nullptr);
  EXPECT_EQ(copy->Parent(), nullptr);
  // Numbers come from a document, so a clone without one has 0 throughout, including its children.
  EXPECT_EQ(copy->ShapeID(), 0);
  for (int i = 0; i < copy->GetShapeCount(); ++i)
    EXPECT_EQ(copy->GetShapes(i)->ShapeID(), 0);
  EXPECT_EQ(SaveText(*copy), SaveText(*p));
}

TEST_F(ShapeFilingTest, AssignCopiesContentAndHandlers) {
  TTestPictureShape *src = AddPicture(Root, "src");
  src->SetLevel(4);
  src->SetName(QStringLiteral("source"));
  src->AddShape(std::make_unique<TdtpShape>());
  int edits = 0;
  src->OnEdit = [&](TdtpShape *) { ++edits; };
  TTestPictureShape *dst = AddPicture(Root, "dst");
  dst->AddShape(std::make_unique<TdtpShape>());
  dst->AddShape(std::make_unique<TdtpShape>());
  // Replaces the two children of dst with a copy of the one in src. The picture bytes are copied
  // into a stream of its own, so the archive names stay different.
  dst->Assign(*src);
  EXPECT_EQ(dst->Level, 4);
  EXPECT_EQ(dst->Name(), QStringLiteral("source"));
  EXPECT_EQ(dst->GetShapeCount(), 1);
  EXPECT_NE(dst->ArchiveName, src->ArchiveName);
  EXPECT_EQ(dst->Picture(), QByteArray("src"));
  // Handlers are not part of the filed data and must be copied separately; editing dst therefore
  // runs the lambda set on src.
  dst->DoEdit();
  EXPECT_EQ(edits, 1);
  // Assigning a shape to itself must keep its child, which would be lost if the children were
  // cleared before the source was read.
  dst->Assign(*dst);
  EXPECT_EQ(dst->GetShapeCount(), 1);
}

// The whole blob has to be checked before the first stream is stored or the first field is set, so
// that a refused blob leaves archive and shape as they were.
TEST_F(ShapeFilingTest, HostileBlobsAreRefusedBeforeAnythingChanges) {
  const QByteArray xml = SaveText(*std::make_unique<TdtpShape>());
  struct Row {
    const char *What;
    QByteArray Blob;
  };
  // Lengths near the 32-bit limit test the bounds check itself: in "stream past the end" the data
  // starts at byte 20, and 20 + 2147483632 no longer fits an int32_t, so a plain sum would turn
  // negative. The rows with a good first stream and a bad second name or bad XML show that nothing
  // is stored early.
  const Row rows[] = {
      {"truncated count", QByteArray("\x01\x00", 2)},
      {"negative count", Int32Bytes(-1) + Sized(xml)},
      {"huge count", Int32Bytes(0x7FFFFFFF) + Sized(xml)},
      {"name past the end", Int32Bytes(1) + Int32Bytes(1000) + "abc"},
      {"negative name", Int32Bytes(1) + Int32Bytes(-5) + Sized("x") + Sized(xml)},
      {"stream past the end", Int32Bytes(1) + Sized("TMP1.hck") + Int32Bytes(0x7FFFFFF0) + "data"},
      {"negative stream", Int32Bytes(1) + Sized("TMP1.hck") + Int32Bytes(-1) + Sized(xml)},
      {"no xml", Int32Bytes(1) + Sized("TMP1.hck") + Sized("data")},
      {"xml past the end", Int32Bytes(0) + Int32Bytes(xml.size() + 1) + xml},
      {"index stream", Int32Bytes(1) + Sized("Index.xml") + Sized("<x/>") + Sized(xml)},
      {"page stream", Int32Bytes(1) + Sized("Page0001.xml") + Sized("<x/>") + Sized(xml)},
      {"page stream, other case", Int32Bytes(1) + Sized("page0002.XML") + Sized("<x/>") + Sized(xml)},
      {"thumbnail", Int32Bytes(1) + Sized("Thumb0003.bmp") + Sized("BM") + Sized(xml)},
      {"fonts", Int32Bytes(1) + Sized("Fonts.dat") + Sized("f") + Sized(xml)},
      {"empty name", Int32Bytes(1) + Sized("") + Sized("f") + Sized(xml)},
      {"structural name after a good one",
       Int32Bytes(2) + Sized("TMP1.hck") + Sized("d") + Sized("Index.xml") + Sized("i") + Sized(xml)},
      {"bad xml", Int32Bytes(1) + Sized("TMP1.hck") + Sized("d") + Sized("<shape><ClassName>")},
      {"xml without a root", Int32Bytes(0) + Sized("<?xml version=\"1.0\"?>")},
      {"bad binary xml", Int32Bytes(0) + Sized(QByteArray("$BXM\x02none\x0a\x05", 10))},
  };
  for (const Row &r : rows) {
    auto s = std::make_unique<TTestPictureShape>();
    TTestPictureShape *p = s.get();
    Root.AddShape(std::move(s));
    p->SetLevel(3);
    // A full copy of the streams, so that added, removed and altered content would all be noticed.
    auto before = Doc.Archive.Streams;
    EXPECT_THROW(LoadShapeBlob(*p, r.Blob), EInvalidFile) << r.What;
    EXPECT_EQ(Doc.Archive.Streams, before) << r.What;
    EXPECT_EQ(p->Level, 3) << r.What;
    EXPECT_EQ(p->LoadedCalls, 0) << r.What;
  }
}

// Damages valid blobs at random. Each must either load or be refused with EInvalidFile; any other
// exception is not caught here and fails the test.
TEST_F(ShapeFilingTest, MutatedBlobsLoadOrFailCleanly) {
  TTestPictureShape *p = AddPicture(Root, QByteArray(40, 'p'));
  p->AddShape(std::make_unique<TdtpShape>());
  const QByteArray good = SaveShapeBlob(*p);
  // Wraps binary XML by hand with a stream count of 0, so that the binary reader is tested too.
  // Even rounds use this blob, odd rounds the text one with its picture stream.
  const QByteArray bin = Int32Bytes(0) + Sized(SaveBinary(*p));
  // A fixed start value repeats the same damage in each run, so a failing round can be reproduced.
  std::mt19937 rng(12345);
  int refused = 0;
  for (int i = 0; i < 1500; ++i) {
    QByteArray b = (i & 1) ? good : bin;
    int edits = 1 + int(rng() % 4);
    for (int k = 0; k < edits; ++k) {
      int at = int(rng() % uint32_t(b.size()));
      switch (rng() % 3) {
      case 0:
        b[at] = char(rng());
        break;
      case 1:
        b.truncate(at);
        break;
      default:
        b.insert(at, char(rng()));
        break;
      }
      // Truncating at 0 empties the blob, and the next position would then be taken modulo zero.
      if (b.isEmpty()) break;
    }
    TTestPictureShape target;
    try {
      LoadShapeBlob(target, b);
    } catch (const EInvalidFile &) {
      ++refused;
    }
  }
  // Guards against a test that proves nothing: if no blob were refused, the damage would not be
  // reaching the checks.
  EXPECT_GT(refused, 0);
}

} // namespace
