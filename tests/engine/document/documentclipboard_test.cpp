// Cut, copy and paste of the selection through the system clipboard (offscreen platform) and
// the internal buffer; pasting text from other programs and damaged blobs.

#include "engine/document/document.h"
#include "engine/storage/xmlfactory.h"
#include "platform/xml/xmlerror.h"
#include "tests/engine/shapetestkit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Encodes a count or length field with the low byte first whatever the host's byte order, so 1
// becomes 01 00 00 00. The damaged-blob rows use it to forge fields that do not match the data
// behind them.
QByteArray Int32Bytes(int32_t V) {
  QByteArray b(4, '\0');
  qToLittleEndian<int32_t>(V, b.data());
  return b;
}
// Puts the byte count in front of the bytes, the form in which names, stream data and XML stand in
// a blob: "x" becomes 01 00 00 00 78.
QByteArray Sized(const QByteArray &B) { return Int32Bytes(int32_t(B.size())) + B; }

// A selection text of one "shape" element per (class name, blob).
QString SelectionText(const std::vector<std::pair<const char *, QByteArray>> &Shapes) {
  auto xml = CreateXmlDocument(QStringLiteral("Selection"));
  for (const auto &[cls, blob] : Shapes) {
    TXmlNode *n = xml->Root()->NodeNew(QStringLiteral("shape"));
    n->WriteString(QStringLiteral("ClassName"), QString::fromLatin1(cls));
    // The blob becomes the element's own text, beside the ClassName child, so a test can pair a
    // blob with a class name that does not belong to it.
    n->SetBinaryString(blob);
  }
  return QString::fromUtf8(xml->WriteToString());
}

// GoogleTest builds a new fixture for each test, so Doc starts out empty every time. The system
// clipboard belongs to the whole process, which is why SetUp clears it.
class DocumentClipboardTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // QGuiApplication keeps references to argc and argv, so they have to live as long as the
    // application object; locals of this function would dangle.
    static int argc = 1;
    static char name[] = "documentclipboard_test";
    static char *argv[] = {name, nullptr};
    // Qt allows one application object per process, so an existing one is reused. The object made
    // here is not deleted and stays for later suites.
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
    RegisterTestShapeClasses();
    RegisterPageClasses();
  }
  void SetUp() override { QGuiApplication::clipboard()->clear(); }

  // Adds a 10 by 10 shape in front of the existing ones. The document takes ownership, so the raw
  // pointer is read before the move and is good only while the shape exists.
  static TTestPictureShape *Add(TdtpDocument &D, float Left, float Top, const char *Name) {
    auto s = std::make_unique<TTestPictureShape>();
    s->SetBounds(Left, Top, 10, 10);
    s->SetName(QString::fromLatin1(Name));
    TTestPictureShape *p = s.get();
    D.AddShape(std::move(s));
    return p;
  }
  static std::vector<QString> Names(const TdtpDocument &D) {
    std::vector<QString> n;
    for (int i = 0; i < D.GetShapeCount(); ++i)
      n.push_back(D.Shapes(i)->Name());
    return n;
  }
  static std::vector<QString> SelectedNames(const TdtpDocument &D) {
    std::vector<QString> n;
    // Selection returns null past the last selected shape, which ends the loop without asking for
    // the count.
    for (int i = 0; TdtpShape *s = D.Selection(i); ++i)
      n.push_back(s->Name());
    return n;
  }
  // Returns the message of an Exception thrown by Fn, or an empty string if nothing was thrown.
  // Exceptions of other types pass through and fail the test.
  template <class TFn> static QString MessageOf(TFn &&Fn) {
    try {
      Fn();
    } catch (const Exception &e) {
      return e.Message();
    }
    return QString();
  }
  static QString SystemText() { return QGuiApplication::clipboard()->text(); }

  TdtpDocument Doc;
};

const std::vector<QString> ABC{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};

TEST_F(DocumentClipboardTest, CopyAndPasteKeepOrderAndMoveOnTheSourcePage) {
  TTestPictureShape *a = Add(Doc, 10, 20, "a");
  Add(Doc, 30, 40, "b");
  TTestPictureShape *c = Add(Doc, 50, 60, "c");
  EXPECT_EQ(Doc.SelectionToXml(), QString());
  Doc.CopyToClipboard();
  EXPECT_EQ(SystemText(), QString()); // nothing selected: the clipboard is left alone
  EXPECT_FALSE(Doc.CanPaste());

  // Selected front to back on purpose: the text must still list a before c, following the stacking
  // order and not the order of selection.
  c->SetSelected(true);
  a->SetSelected(true);
  const QString text = Doc.SelectionToXml();
  ASSERT_TRUE(text.startsWith(QLatin1String("<?xml")));
  {
    auto xml = CreateXmlDocument(QString());
    xml->ReadFromString(text.toUtf8());
    ASSERT_EQ(xml->Root()->Name(), QStringLiteral("Selection"));
    std::vector<TXmlNode *> shapes = xml->Root()->NodesByName(u"shape");
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0]->ReadString(u"ClassName"), QStringLiteral("TTestPictureShape"));
    EXPECT_EQ(shapes[0]->BinaryString(), SaveShapeBlob(*a)); // backmost first
    EXPECT_EQ(shapes[1]->BinaryString(), SaveShapeBlob(*c));
    // The encoded blob is wrapped with CR LF: each line but the last has exactly 76 characters,
    // and the last may be shorter.
    const QStringList lines = shapes[0]->Value().split(QStringLiteral("\r\n"));
    EXPECT_GT(lines.size(), 1);
    for (qsizetype i = 0; i < lines.size(); ++i)
      EXPECT_TRUE(i + 1 == lines.size() ? lines[i].size() <= 76 : lines[i].size() == 76) << i;
  }

  Doc.CopyToClipboard();
  EXPECT_EQ(SystemText(), text);
  // Plain text, its UTF-8 bytes, as other programs and other instances read it.
  const QMimeData *data = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->formats(), QStringList{QStringLiteral("text/plain")});
  EXPECT_EQ(data->data(QStringLiteral("text/plain")), text.toUtf8());
  EXPECT_TRUE(Doc.CanPaste());
  EXPECT_EQ(Doc.ClipboardSourcePage(), Doc.GetCurrentPage());
  // The ids are noted before the paste, because the copies must get fresh ones that differ from
  // the originals' and from each other's.
  const int32_t idA = a->ShapeID(), idC = c->ShapeID();

  // Pasting on the page the copy came from moves the copies by 3 both ways, so a goes from (10,
  // 20) to (13, 23) and does not hide its original.
  Doc.PasteFromClipboard();
  ASSERT_EQ(Names(Doc), (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                              QStringLiteral("a"), QStringLiteral("c")}));
  TdtpShape *a1 = Doc.Shapes(3), *c1 = Doc.Shapes(4);
  EXPECT_EQ(Doc.GetSelectionCount(), 2);
  EXPECT_TRUE(a1->Selected() && c1->Selected());
  EXPECT_FALSE(a->Selected() || c->Selected());
  EXPECT_NE(a1->ShapeID(), idA);
  EXPECT_NE(c1->ShapeID(), idC);
  EXPECT_NE(a1->ShapeID(), c1->ShapeID());
  EXPECT_FLOAT_EQ(a1->DocLeft(), 13);
  EXPECT_FLOAT_EQ(a1->DocTop(), 23);
  EXPECT_FLOAT_EQ(c1->DocLeft(), 53);
  EXPECT_FLOAT_EQ(c1->DocTop(), 63);
  EXPECT_EQ(SystemText(), Doc.SelectionToXml()); // the copies were copied again

  // Since the first paste put its own copies on the clipboard, the offset adds up: a's left goes
  // 10, 13, 16 and c's top 60, 63, 66.
  Doc.PasteFromClipboard();
  ASSERT_EQ(Doc.GetShapeCount(), 7);
  EXPECT_FLOAT_EQ(Doc.Shapes(5)->DocLeft(), 16);
  EXPECT_FLOAT_EQ(Doc.Shapes(6)->DocTop(), 66);
  EXPECT_EQ(SelectedNames(Doc), (std::vector<QString>{QStringLiteral("a"), QStringLiteral("c")}));

  // Another page keeps the positions of the copied shapes.
  Doc.CopyToClipboard();
  Doc.AddPage();
  Doc.SetCurrentPageIndex(1);
  Doc.PasteFromClipboard();
  ASSERT_EQ(Doc.GetShapeCount(), 2);
  EXPECT_FLOAT_EQ(Doc.Shapes(0)->DocLeft(), 16);
  EXPECT_FLOAT_EQ(Doc.Shapes(1)->DocTop(), 66);
  EXPECT_EQ(Doc.ClipboardSourcePage(), Doc.Pages(1));
  // The second page became the source page through the paste, so deleting it must reset the
  // pointer, or it would refer to a page that is gone.
  Doc.DeletePage(1);
  EXPECT_EQ(Doc.ClipboardSourcePage(), nullptr);

  // The copy drag's path: text, cleared selection, paste back in place.
  const QString again = Doc.SelectionToXml();
  Doc.ClearSelection();
  // PasteXml adds no offset even on the source page: left stays 16 where PasteFromClipboard would
  // give 19. It returns the number of shapes pasted.
  EXPECT_EQ(Doc.PasteXml(again), 2);
  EXPECT_FLOAT_EQ(Doc.Selection(0)->DocLeft(), 16);
}

TEST_F(DocumentClipboardTest, PictureDataTravelsIntoAnotherDocument) {
  const QByteArray pixels(5000, 'p');
  TTestPictureShape *p = Add(Doc, 10, 10, "photo");
  p->SetPicture(pixels);
  p->SetSelected(true);
  Doc.CopyToClipboard();

  TdtpDocument other;
  other.GetStorage()->WriteStream(p->ArchiveName, QByteArray("theirs")); // the name is taken there
  other.PasteFromClipboard();
  ASSERT_EQ(other.GetShapeCount(), 1);
  auto *q = dynamic_cast<TTestPictureShape *>(other.Shapes(0));
  ASSERT_NE(q, nullptr);
  // The copy must take another archive name, since sharing the taken one would either overwrite
  // "theirs" or show it as the photo.
  EXPECT_NE(q->ArchiveName, p->ArchiveName);
  EXPECT_EQ(q->Picture(), pixels);
  EXPECT_FLOAT_EQ(q->DocLeft(), 10); // not the source page
  EXPECT_EQ(other.GetStorage()->ReadStream(p->ArchiveName), QByteArray("theirs"));

  // Undone and redone, the copy keeps its picture; the original's stays untouched.
  ASSERT_TRUE(other.Undo());
  EXPECT_EQ(other.GetShapeCount(), 0);
  ASSERT_TRUE(other.Redo());
  ASSERT_EQ(other.GetShapeCount(), 1);
  // Looked up through the document again and not through q, whose shape the undo took out.
  EXPECT_EQ(static_cast<TTestPictureShape *>(other.Shapes(0))->Picture(), pixels);
  EXPECT_EQ(p->Picture(), pixels);
}

TEST_F(DocumentClipboardTest, CutIsOneStepAndPasteUndoesAndRedoes) {
  for (int i = 0; i < 3; ++i)
    Add(Doc, 10.f * float(i), 5, std::string(1, char('a' + i)).c_str());
  // Drops the steps recorded while adding the shapes, so that the counts and the failing third
  // Undo below concern only the cut and the paste.
  Doc.ClearUndo();
  Doc.Shapes(0)->SetSelected(true);
  Doc.Shapes(2)->SetSelected(true);
  Doc.CutToClipboard();
  EXPECT_EQ(Names(Doc), std::vector<QString>{QStringLiteral("b")});
  // The count is 2 for two removed shapes, although a single Undo below brings both back:
  // UndoCount does not count user steps.
  EXPECT_EQ(Doc.UndoCount(), 2);
  EXPECT_EQ(Doc.ClipboardSourcePage(), nullptr);

  Doc.PasteFromClipboard(); // the cut cleared the source page: old positions
  ASSERT_EQ(Names(Doc), (std::vector<QString>{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
  EXPECT_FLOAT_EQ(Doc.Shapes(1)->DocLeft(), 0);
  EXPECT_FLOAT_EQ(Doc.Shapes(2)->DocLeft(), 20);

  ASSERT_TRUE(Doc.Undo()); // the paste
  EXPECT_EQ(Names(Doc), std::vector<QString>{QStringLiteral("b")});
  ASSERT_TRUE(Doc.Undo()); // the cut, in one step
  // Undoing the cut puts the shapes back at their old places in the stack, a and c around b,
  // whereas a paste appends them after b.
  EXPECT_EQ(Names(Doc), ABC);
  EXPECT_FALSE(Doc.Undo());
  ASSERT_TRUE(Doc.Redo());
  EXPECT_EQ(Names(Doc), std::vector<QString>{QStringLiteral("b")});
  ASSERT_TRUE(Doc.Redo());
  EXPECT_EQ(Names(Doc), (std::vector<QString>{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));

  // A repeated paste on the page is one step that moves the copies.
  Doc.PasteFromClipboard();
  // The copies of a and c join the three shapes, and a's left goes from 0 to 3 because the first
  // paste made this page the source page.
  ASSERT_EQ(Doc.GetShapeCount(), 5);
  EXPECT_FLOAT_EQ(Doc.Shapes(3)->DocLeft(), 3);
  ASSERT_TRUE(Doc.Undo());
  EXPECT_EQ(Doc.GetShapeCount(), 3);
}

TEST_F(DocumentClipboardTest, InternalBufferLeavesTheSystemClipboardAlone) {
  QGuiApplication::clipboard()->setText(QStringLiteral("someone else's"));
  Doc.SetUseClipboard(false);
  // The foreign text on the system clipboard does not count in this mode; only the buffer is
  // looked at, and it is still empty.
  EXPECT_FALSE(Doc.CanPaste());
  Add(Doc, 10, 10, "a")->SetSelected(true);
  Doc.CopyToClipboard();
  EXPECT_TRUE(Doc.CanPaste());
  EXPECT_EQ(Doc.ClipboardBuffer(), Doc.SelectionToXml());
  Doc.PasteFromClipboard();
  EXPECT_EQ(Doc.GetShapeCount(), 2);
  EXPECT_FLOAT_EQ(Doc.Shapes(1)->DocLeft(), 13);
  EXPECT_EQ(SystemText(), QStringLiteral("someone else's"));

  Doc.SetUseClipboard(true); // empties the buffer
  EXPECT_TRUE(Doc.ClipboardBuffer().isEmpty());
  // Now the system clipboard is asked again, and its text does not begin with an XML declaration.
  EXPECT_FALSE(Doc.CanPaste());
  Doc.SetUseClipboard(false);
  // Switching back does not revive the earlier copy; the buffer stays empty until the next one.
  EXPECT_FALSE(Doc.CanPaste());
}

TEST_F(DocumentClipboardTest, BusyDocumentRefuses) {
  Add(Doc, 0, 0, "a")->SetSelected(true);
  Doc.BeginBusy();
  const QString busy = QStringLiteral("Threading error (working already)");
  EXPECT_EQ(MessageOf([&] { Doc.CopyToClipboard(); }), busy);
  EXPECT_EQ(MessageOf([&] { Doc.CutToClipboard(); }), busy);
  EXPECT_EQ(MessageOf([&] { Doc.PasteFromClipboard(); }), busy);
  Doc.EndBusy();
  EXPECT_EQ(Doc.GetShapeCount(), 1);
  // A refused call must not leave an update open, or the count would stay above zero after the
  // exception.
  EXPECT_EQ(Doc.UpdateCount(), 0);
}

TEST_F(DocumentClipboardTest, ForeignTextPastesNothing) {
  Add(Doc, 0, 0, "a")->SetSelected(true);
  Doc.ClearUndo();
  const char *rows[] = {
      "plain words from an editor",
      "<?xml version",
      "<?xml version=\"1.0\"?><Other><shape><ClassName>TTestPictureShape</ClassName></shape></Other>",
      "<Selection/>",
      "<Selection><shape>",
      "$BXM\x02garbage",
      "",
  };
  for (const char *r : rows) {
    QGuiApplication::clipboard()->setText(QString::fromUtf8(r));
    // CanPaste looks only at how the text begins, so the cut-off declaration and the foreign root
    // element answer true and yet paste nothing.
    EXPECT_EQ(Doc.CanPaste(), QByteArray(r).startsWith("<?xml")) << r;
    // Text that holds no selection is ignored silently, unlike a selection with a damaged blob,
    // which raises EInvalidFile in the next test.
    EXPECT_NO_THROW(Doc.PasteFromClipboard()) << r;
    EXPECT_EQ(Doc.GetShapeCount(), 1) << r;
    EXPECT_EQ(Doc.GetSelectionCount(), 1) << r;
    EXPECT_EQ(Doc.UndoCount(), 0) << r;
  }

  // A shape from another document whose class names a page comes in as a plain shape.
  TdtpShape donor;
  donor.SetBounds(7, 8, 9, 10);
  // The blob is that of a plain shape; only the class name beside it claims to be a page.
  const QString page = SelectionText({{"TdtpPage", SaveShapeBlob(donor)}});
  EXPECT_EQ(Doc.PasteXml(page), 1);
  EXPECT_EQ(Doc.Shapes(1)->ClassName(), QStringLiteral("TdtpShape"));
  EXPECT_FLOAT_EQ(Doc.Shapes(1)->DocWidth(), 9);

  // The document has a single page, so index 5 selects none, and PasteXml returns 0 for text that
  // pasted one shape just before.
  Doc.SetCurrentPageIndex(5); // no current page
  EXPECT_EQ(Doc.PasteXml(page), 0);
}

TEST_F(DocumentClipboardTest, DamagedBlobLeavesTheDocumentUnchanged) {
  TTestPictureShape *a = Add(Doc, 0, 0, "a");
  a->SetPicture("pixels");
  a->SetSelected(true);
  const QByteArray good = SaveShapeBlob(*a);
  Doc.ClearUndo();
  struct Row {
    const char *What;
    QString Text;
  };
  // Puts a sound shape ahead of the damaged one, so a paste that added shapes as it read them
  // would leave the first behind when the second fails.
  auto afterGood = [&](const QByteArray &Bad) {
    return SelectionText({{"TTestPictureShape", good}, {"TTestPictureShape", Bad}});
  };
  // A blob is a stream count, then a sized name and sized data per stream, then the sized XML of
  // the shape. The rows break one part at a time: "stream past the end", for instance, announces
  // 0x7FFFFFF0 bytes where four follow.
  const Row rows[] = {
      {"truncated", afterGood(good.left(good.size() - 3))},
      {"huge count", afterGood(Int32Bytes(0x7FFFFFFF) + Sized("x"))},
      {"stream past the end", afterGood(Int32Bytes(1) + Sized("TMP1.hck") + Int32Bytes(0x7FFFFFF0) + "data")},
      {"negative length", afterGood(Int32Bytes(1) + Int32Bytes(-4) + "name")},
      {"index stream", afterGood(Int32Bytes(1) + Sized("Index.xml") + Sized("<x/>") + Sized("<shape/>"))},
      {"bad xml", afterGood(Int32Bytes(0) + Sized("<shape><ClassName>"))},
      {"bad base64", QStringLiteral("<?xml version=\"1.0\"?><Selection><shape>@@@@<ClassName>TdtpShape</ClassName>"
                                    "</shape></Selection>")},
  };
  // Taken before the pastes, so that picture data stored for the sound first shape shows up as a
  // surplus stream if a failed paste leaves it behind.
  const int streams = Doc.Storage().StreamCount();
  for (const Row &r : rows) {
    QGuiApplication::clipboard()->setText(r.Text);
    EXPECT_THROW(Doc.PasteFromClipboard(), EInvalidFile) << r.What;
    EXPECT_EQ(Names(Doc), std::vector<QString>{QStringLiteral("a")}) << r.What;
    // The old selection has to survive too, though a successful paste replaces it with the copies.
    EXPECT_TRUE(a->Selected()) << r.What;
    EXPECT_EQ(Doc.UndoCount(), 0) << r.What;
    EXPECT_EQ(Doc.UpdateCount(), 0) << r.What;
    EXPECT_EQ(Doc.Storage().StreamCount(), streams) << r.What;
  }
  // The good blob alone pastes.
  EXPECT_EQ(Doc.PasteXml(SelectionText({{"TTestPictureShape", good}})), 1);
}

} // namespace
