// The document's filing: archive streams, round trips, lazy pages, progress, damaged archives,
// index defaults, the rewrite-all rule and interrupted saves.

#include "engine/document/document.h"
#include "engine/pictures/bitmapresource.h"
#include "engine/pictures/rasterformats.h"
#include "engine/pictures/resourcethread.h"
#include "engine/shapes/effectshape.h"
#include "engine/storage/xmlbitmaps.h"
#include "engine/storage/xmlfactory.h"
#include "engine/text/dtpfont.h"
#include "engine/text/polygontext.h"
#include "platform/xml/nativexml.h"
#include "tests/engine/shapetestkit.h"
#include "tests/engine/xmlbitmapkit.h"
#include "tests/platform/xmlbinarykit.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The family name that BuildThreePages sets on its text shape; the font file added in
// RegisterFonts is the one that supplies it, so the two have to be changed together.
const QString Sans = QStringLiteral("Liberation Sans");

// One call of OnProgress as Record stores it. The fields stand in the order of the handler's last
// four arguments, because Record fills them by position.
struct TProgress {
  TdtpProgressType Type;
  int Count, Total;
  float Fraction;
};

// GoogleTest makes a new fixture object for each test, so no test sees files another one left in
// Dir. The helpers are static except Path, which needs Dir.
class DocumentFilingTest : public ::testing::Test {
protected:
  // Runs before each test, so the registration functions are called many times in one process and
  // have to tolerate being repeated.
  void SetUp() override {
    RegisterTestShapeClasses();
    RegisterPageClasses();
    RegisterEffectShapeClasses();
    RegisterTextShapeClasses();
    RegisterRasterFormats();
    // A fatal failure in SetUp keeps the test body from running, so no test goes on to write files
    // under an unusable path.
    ASSERT_TRUE(Dir.isValid());
  }
  // Registers the font with this document's own font manager, so each document that needs the file
  // has to call it. The path is absolute: the Liberation fonts must be installed there on the
  // machine running the tests.
  static void RegisterFonts(TdtpDocument &Doc) {
    Doc.FontManager().GlyphContext().RegisterFontFile(
        QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"));
  }
  // Replaces any handler the document had. Events is captured by reference, so the vector has to
  // outlive the last progress call of Doc.
  static void Record(TdtpDocument &Doc, std::vector<TProgress> &Events) {
    Doc.OnProgress = [&Events](TdtpDocument *, TdtpProgressType T, int C, int N, float F) {
      Events.push_back({T, C, N, F});
    };
  }
  // Three pages: a picture shape and a text, an effect shape, an own-settings page.
  void BuildThreePages(TdtpDocument &Doc) {
    // The font is registered before the text shape asks for it by name, and embedding is switched
    // on so that a save also writes "Fonts.dat".
    RegisterFonts(Doc);
    Doc.SetFontEmbedding(true);
    Doc.SetPageCount(3);
    Doc.SetCurrentPageIndex(0);
    auto pic = std::make_unique<TTestPictureShape>();
    pic->SetBounds(10, 20, 30, 40);
    pic->SetName(QStringLiteral("Photo"));
    // AddShape takes over the unique_ptr, so a plain pointer is kept to go on working with the
    // shape. It stays valid as long as the document keeps the shape.
    TTestPictureShape *p = pic.get();
    Doc.AddShape(std::move(pic));
    // The picture is set once the shape belongs to the document, and it is filed as an archive
    // stream of its own. The length is given explicitly: six letters and three control bytes make
    // 9.
    p->SetPicture(QByteArray("pixels\x01\x02\x03", 9));
    p->SetLevel(7);
    auto text = std::make_unique<TdtpPolygonMemo>();
    TdtpPolygonText *t = text.get();
    Doc.AddShape(std::move(text));
    t->SetBounds(5, 5, 100, 20);
    t->SetFontName(Sans);
    t->SetFontHeight(10);
    // The umlaut and the sharp s show whether text outside ASCII survives the way through the
    // page's XML.
    t->SetText(QStringLiteral("Grüße 2027"));
    Doc.SetCurrentPageIndex(1);
    auto fx = std::make_unique<TdtpEffectShape>();
    fx->SetBounds(50, 60, 70, 80);
    fx->SetName(QStringLiteral("Effect"));
    Doc.AddShape(std::move(fx));
    // The page first stops being a default page, then gets settings of its own. The fifth value,
    // 6, is the grid size that later tests read back through OwnGridSize().
    Doc.Pages(2)->SetIsDefaultPage(false);
    Doc.Pages(2)->SetOwnSettings(1, 2, 3, 4, 6, TColor(0x123456), TColor(0x654321));
    // Building left page 2 current. Going back to the first page gives each test the same starting
    // point.
    Doc.SetCurrentPageIndex(0);
  }
  // The outlines of the text in its font.
  static TArrayOfArrayOfFixedPoint Glyphs(TdtpPolygonText &Text) {
    TdtpFontRenderer r(Text.Font());
    // Size, origin and the last argument are fixed here, so the outlines of two documents can be
    // compared point by point and differ only if the text or its font differs.
    r.Size = 10;
    TPolygon32Ex p;
    r.RenderText(Text.Text(), p, 0, 0, 4);
    return p.Points;
  }
  // Gives a page as XML text for comparison. EnsureLoaded comes first because an unread page
  // reports no shapes and would be written as if it were empty. That also means a call ends the
  // page's lazy state, so it has no place before a check of IsLoaded().
  static QString PageXml(TdtpPage &Page) {
    Page.EnsureLoaded();
    auto xml = CreateXmlDocument(QStringLiteral("PageK"));
    Page.SaveToXml(xml->Root());
    return QString::fromUtf8(xml->WriteToString());
  }
  static QStringList StreamNames(TdtpDocument &Doc) {
    QStringList names;
    for (int i = 0; i < Doc.Storage().StreamCount(); ++i)
      names << Doc.Storage().GetStreamNames(i);
    // Sorted so that the result does not depend on the order in which the archive lists its
    // streams.
    names.sort();
    return names;
  }
  static QByteArray Read(TdtpDocument &Doc, const QString &Name) {
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    Doc.Storage().ReadStream(Name, b);
    // QBuffer::data() gives the whole content whatever the position is, so no seek back is needed
    // after the read.
    return b.data();
  }
  // Puts bytes into the document's archive without going through its pages. No page is marked as
  // changed by this, which lets tests plant a stream and later see whether a save replaced it.
  static void Write(TdtpDocument &Doc, const QString &Name, const QByteArray &Data) {
    // QBuffer wants a pointer to a QByteArray it may change, so the constant argument is copied
    // first.
    QByteArray copy = Data;
    QBuffer b(&copy);
    b.open(QIODevice::ReadOnly);
    Doc.Storage().WriteStream(Name, b);
  }
  // An archive holding exactly the given streams, loaded into Doc.
  static void LoadArchive(TdtpDocument &Doc, const std::vector<std::pair<QString, QByteArray>> &Streams) {
    // The archive is built in a storage of its own, so it can hold gaps, damaged bytes and odd
    // names that a document would not write itself. Errors raised while Doc loads pass on to the
    // caller, and some tests expect them.
    TsdStorage s;
    for (const auto &[name, data] : Streams) {
      QByteArray copy = data;
      QBuffer b(&copy);
      b.open(QIODevice::ReadOnly);
      s.WriteStream(name, b);
    }
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    s.SaveToStream(out);
    // Saving leaves the position behind the last byte written, so the buffer is rewound before it
    // is read. It ceases to exist when this function returns, yet tests read further pages
    // afterwards: the document cannot depend on the buffer for those.
    out.seek(0);
    Doc.LoadFromStream(out);
  }
  // The program's page stream (binary, packed), or its text or unpacked binary form.
  static QByteArray PageStream(int N, const QString &Name, bool Binary = true, bool Packed = true) {
    auto xml = CreateXmlDocument(QStringLiteral("PageK"));
    if (!Packed)
      xml->SetBinaryMethod(bmNone);
    // Just a number and a name, enough to tell pages apart. Tests compare a stored stream with the
    // result of a second call, so equal arguments have to give equal bytes.
    xml->Root()->WriteAttributeString(QStringLiteral("Index"), QString::number(N));
    xml->Root()->WriteString(QStringLiteral("Name"), Name);
    return Binary ? xml->WriteToBinaryString() : xml->WriteToString();
  }
  // A small picture with varied colours and alpha.
  static TBitmap32 Picture() {
    // Width and height differ, so swapped sides would show. The four channels follow different
    // formulas, so a lost or exchanged channel shows as well: pixel (1, 2) has alpha 36 + 100 =
    // 136, red 30, green 120 and blue (1 ^ 2) * 20 = 60, together 0x881E783C.
    TBitmap32 b(7, 5);
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x)
        b.Pixel(x, y) = TColor32(uint32_t((x * 36 + y * 50) << 24 | (x * 30) << 16 | (y * 60) << 8 | (x ^ y) * 20));
    return b;
  }
  // A null A counts as different, so a background that failed to load gives a failed check instead
  // of a crash.
  static bool SamePixels(const TBitmap32 *A, const TBitmap32 &B) {
    return A && A->Width() == B.Width() && A->Height() == B.Height() && A->AsQImage() == B.AsQImage();
  }
  // The full path of a file in the test's folder. Nothing is created here.
  QString Path(const char *Name) const { return Dir.filePath(QString::fromLatin1(Name)); }

  // Deletes the folder and what is in it when the fixture is destroyed.
  QTemporaryDir Dir;
};

TEST_F(DocumentFilingTest, ThreePagesRoundTripWithPictureTextsAndStreamList) {
  TdtpDocument doc;
  BuildThreePages(doc);
  doc.SetStoreThumbnails(true);
  // The width and the guide colour are moved off the values an empty index gives (210 and 255), so
  // finding them again after loading proves that they were stored.
  doc.SetDefaultPageWidth(200);
  doc.SetGuideColor(TColor(0x00FF00));
  doc.SetShowMargins(false);
  // The pages are turned into text before the save, so the later comparison is with what was built
  // and not with anything the save may have changed.
  std::vector<QString> before;
  for (int i = 0; i < 3; ++i)
    before.push_back(PageXml(*doc.Pages(i)));
  auto *text = dynamic_cast<TdtpPolygonMemo *>(doc.Pages(0)->GetShapes(1));
  ASSERT_NE(text, nullptr);
  ASSERT_TRUE(text->HasFont());
  const auto glyphs = Glyphs(*text);
  // Two empty outlines would compare equal too, so the text has to yield real contours before the
  // comparison below means anything.
  ASSERT_GT(glyphs.size(), 1u);
  const QString file = Path("project.ovz");
  doc.SaveToFile(file);

  const QStringList names = StreamNames(doc);
  for (const char *n : {"Index.xml", "Fonts.dat", "Page0001.xml", "Page0002.xml", "Page0003.xml", "Thumb0001.bmp",
                        "Thumb0002.bmp", "Thumb0003.bmp"})
    EXPECT_TRUE(names.contains(QString::fromLatin1(n))) << n;
  // Index, fonts, three pages and three thumbnails make eight, and the picture is the ninth. The
  // exact count also catches streams left behind by mistake.
  EXPECT_EQ(names.size(), 9) << names.join(QLatin1Char(',')).toStdString(); // and the picture stream
  // The stream's name ends in ".xml", but its content is binary XML, which begins with this mark.
  EXPECT_TRUE(Read(doc, QStringLiteral("Page0002.xml")).startsWith("$BXM"));

  TdtpDocument back;
  back.LoadFromFile(file);
  ASSERT_EQ(back.PageCount(), 3);
  EXPECT_FALSE(back.Modified());
  EXPECT_EQ(back.DefaultPageWidth(), 200);
  EXPECT_EQ(back.GuideColor().Value, 0x00FF00u);
  EXPECT_FALSE(back.ShowMargins());
  EXPECT_TRUE(back.FontEmbedding());
  EXPECT_TRUE(back.StoreThumbnails());
  ASSERT_NE(back.Pages(2)->Thumbnail(), nullptr);
  // Only the size of the thumbnail is compared here, not its pixels.
  EXPECT_EQ(back.Pages(2)->Thumbnail()->size(), doc.Pages(2)->Thumbnail()->size());
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(PageXml(*back.Pages(i)).toStdString(), before[size_t(i)].toStdString()) << i;
  auto *pic = dynamic_cast<TTestPictureShape *>(back.Pages(0)->GetShapes(0));
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->Picture(), QByteArray("pixels\x01\x02\x03", 9));
  EXPECT_EQ(pic->Level, 7);
  auto *text2 = dynamic_cast<TdtpPolygonMemo *>(back.Pages(0)->GetShapes(1));
  ASSERT_NE(text2, nullptr);
  EXPECT_EQ(text2->Text(), QStringLiteral("Grüße 2027"));
  ASSERT_TRUE(text2->HasFont());
  // The second document knows no font files: its glyphs come from the archive's store.
  EXPECT_EQ(Glyphs(*text2), glyphs);

  // Without font embedding the store goes away on the next save.
  back.SetFontEmbedding(false);
  // Fonts.dat has to be removed actively: the archive still holds it from the load, and merely not
  // writing it would leave it there.
  back.SaveToArchive();
  EXPECT_FALSE(back.Storage().StreamExists(QStringLiteral("Fonts.dat")));
}

TEST_F(DocumentFilingTest, PagesAreReadWhenTheyBecomeCurrentAndUnchangedOnesAreNotRewritten) {
  // Declared outside the inner scope so that the bytes outlive the document that wrote them. The
  // second document starts from the bytes alone.
  QBuffer project;
  {
    TdtpDocument doc;
    BuildThreePages(doc);
    project.open(QIODevice::ReadWrite);
    doc.SaveToStream(project);
  }
  project.seek(0);
  TdtpDocument doc;
  RegisterFonts(doc);
  doc.LoadFromStream(project);
  ASSERT_EQ(doc.PageCount(), 3);
  // Loading reads the current page and just creates the others. An unread page answers with zero
  // shapes rather than reading itself, so a caller has to look at IsLoaded() before trusting the
  // count.
  EXPECT_TRUE(doc.Pages(0)->IsLoaded());
  EXPECT_FALSE(doc.Pages(1)->IsLoaded());
  EXPECT_FALSE(doc.Pages(2)->IsLoaded());
  EXPECT_EQ(doc.Pages(0)->GetShapeCount(), 2);
  EXPECT_EQ(doc.Pages(1)->GetShapeCount(), 0);
  // Fonts of unread pages stay in the manager.
  ASSERT_TRUE(doc.FontManager().OnKeepStoredFonts);
  // As long as some page is unread, its fonts are unknown, so the answer must be true or stored
  // fonts still in use could be dropped. It turns false below, once the last page has been read.
  EXPECT_TRUE(doc.FontManager().OnKeepStoredFonts());

  // A save of an untouched document writes no page and keeps the unread pages' streams.
  doc.CompareVersion();
  // A precondition of this part: if the document were due for a full rewrite, the save would read
  // and write each page, and the checks below would say nothing about untouched pages.
  ASSERT_FALSE(doc.RewriteAllPages());
  const QByteArray page2 = Read(doc, QStringLiteral("Page0002.xml"));
  std::vector<TProgress> events;
  Record(doc, events);
  doc.SaveToArchive();
  // Skipped pages report no progress. What remains is the closing call, with the count at 3 and
  // the fraction at 1.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Count, 3);
  EXPECT_FLOAT_EQ(events[0].Fraction, 1.0f);
  EXPECT_FALSE(doc.Pages(1)->IsLoaded());
  EXPECT_EQ(Read(doc, QStringLiteral("Page0002.xml")), page2);

  doc.SetCurrentPageIndex(1);
  EXPECT_TRUE(doc.Pages(1)->IsLoaded());
  ASSERT_EQ(doc.Pages(1)->GetShapeCount(), 1);
  EXPECT_EQ(doc.Pages(1)->GetShapes(0)->GetName(), QStringLiteral("Effect"));
  // Showing page 2 reads that page alone, not the ones after it.
  EXPECT_FALSE(doc.Pages(2)->IsLoaded());
  doc.SetCurrentPageIndex(2);
  EXPECT_FALSE(doc.FontManager().OnKeepStoredFonts());
  EXPECT_FLOAT_EQ(doc.Pages(2)->OwnGridSize(), 6);
}

TEST_F(DocumentFilingTest, ThumbnailStreamsFollowStoreThumbnailsAndBusyDocumentsRefuse) {
  TdtpDocument doc;
  doc.SetPageCount(2);
  doc.SetStoreThumbnails(true);
  doc.SaveToArchive();
  ASSERT_TRUE(doc.Storage().StreamExists(QStringLiteral("Thumb0002.bmp")));
  // Switching the setting off stops new thumbnails but removes none: page 2 is marked as changed
  // and written again, and its old thumbnail stream is still there. Embedded fonts behave
  // differently, as their store goes when embedding is switched off.
  doc.SetStoreThumbnails(false);
  doc.Pages(1)->SetModified(true);
  doc.SaveToArchive();
  EXPECT_TRUE(doc.Storage().StreamExists(QStringLiteral("Thumb0002.bmp")));
  // A damaged thumbnail only means no stored thumbnail.
  Write(doc, QStringLiteral("Thumb0001.bmp"), QByteArray("BMbroken"));
  QBuffer b;
  b.open(QIODevice::ReadWrite);
  doc.SaveToStream(b);
  // The first round loads the archive as saved, with the flag off, so no thumbnail is read
  // although the streams exist. The second round switches the flag on in the index and reads the
  // same streams.
  for (bool store : {false, true}) {
    b.seek(0);
    TdtpDocument back;
    back.LoadFromStream(b);
    EXPECT_FALSE(back.StoreThumbnails());
    EXPECT_EQ(back.Pages(1)->Thumbnail(), nullptr);
    if (!store) continue;
    // The same archive with the flag set in its index.
    auto xml = CreateXmlDocument(QStringLiteral("Document"));
    back.WriteIndex(*xml->Root());
    // WriteIndex files this element even while the flag is false, so the node is there to be
    // changed.
    xml->Root()->NodeByName(u"StoreThumbnails")->SetValueAsBool(true);
    Write(back, QStringLiteral("Index.xml"), xml->WriteToString());
    // Reads the document's own archive again, including the index just replaced. The broken first
    // thumbnail ends as null, without an error and without harm to the second.
    back.LoadFromArchive();
    EXPECT_EQ(back.PageCount(), 2);
    EXPECT_EQ(back.Pages(0)->Thumbnail(), nullptr);
    ASSERT_NE(back.Pages(1)->Thumbnail(), nullptr);
    // A thumbnail taken from the archive counts as current, so it does not have to be drawn again.
    EXPECT_FALSE(back.Pages(1)->ThumbnailOutOfDate());
  }

  // Re-entry from a progress handler is refused and changes nothing.
  QString message;
  doc.OnProgress = [&message](TdtpDocument *Sender, TdtpProgressType, int, int, float) {
    // The handler is called several times in one save. After the first attempt a message is set
    // and later calls return at once.
    if (!message.isEmpty()) return;
    try {
      QBuffer inner;
      inner.open(QIODevice::ReadWrite);
      Sender->SaveToStream(inner);
      // Reached if the inner save was not refused. The text differs from the expected message, so
      // the check below then fails.
      message = QStringLiteral("none");
    } catch (const Exception &e) {
      // The exception is caught inside the handler, so the outer save carries on to its end.
      // Letting it out would break off that save as well.
      message = e.Message();
    }
  };
  QBuffer c;
  c.open(QIODevice::ReadWrite);
  doc.SaveToStream(c);
  EXPECT_EQ(message, QStringLiteral("Threading error (working already)"));
  EXPECT_FALSE(doc.IsBusy());
}

TEST_F(DocumentFilingTest, ProgressOfSavingAndLoading) {
  TdtpDocument doc;
  doc.SetPageCount(2);
  std::vector<TProgress> events;
  Record(doc, events);
  QBuffer b;
  b.open(QIODevice::ReadWrite);
  doc.SaveToStream(b);
  // With two pages each has half of the range, and its three calls come at 20, 60 and 70 percent
  // of that half: 0.1, 0.3 and 0.35. The second page adds 0.5, giving 0.6, 0.8 and 0.85. One
  // closing call reports 1.0 with the last page's number.
  const std::vector<std::pair<int, float>> save = {{1, 0.1f}, {1, 0.3f},  {1, 0.35f}, {2, 0.6f},
                                                   {2, 0.8f}, {2, 0.85f}, {2, 1.0f}};
  ASSERT_EQ(events.size(), save.size());
  for (size_t i = 0; i < save.size(); ++i) {
    EXPECT_EQ(events[i].Type, TdtpProgressType::ptSave);
    EXPECT_EQ(events[i].Count, save[i].first) << i;
    EXPECT_EQ(events[i].Total, 2);
    // The fractions are sums of floats, so they are compared with a tolerance.
    EXPECT_NEAR(events[i].Fraction, save[i].second, 1e-6) << i;
  }

  TdtpDocument two;
  std::vector<TProgress> loads;
  Record(two, loads);
  b.seek(0);
  two.LoadFromStream(b);
  // Loading reports once for each page, with the share finished before it: 0 of 2, then 1 of 2.
  // The closing call again gives 1.0.
  const std::vector<std::pair<int, float>> load = {{1, 0.0f}, {2, 0.5f}, {2, 1.0f}};
  ASSERT_EQ(loads.size(), load.size());
  for (size_t i = 0; i < load.size(); ++i) {
    EXPECT_EQ(loads[i].Type, TdtpProgressType::ptLoad);
    EXPECT_EQ(loads[i].Count, load[i].first);
    EXPECT_FLOAT_EQ(loads[i].Fraction, load[i].second);
  }

  // One page: no load progress.
  TdtpDocument one, oneBack;
  QBuffer c;
  c.open(QIODevice::ReadWrite);
  one.SaveToStream(c);
  c.seek(0);
  std::vector<TProgress> none;
  Record(oneBack, none);
  oneBack.LoadFromStream(c);
  EXPECT_EQ(oneBack.PageCount(), 1);
  EXPECT_TRUE(none.empty());
}

TEST_F(DocumentFilingTest, MissingAndMisnamedPageStreams) {
  // An index with an empty root is enough for a load. It holds no page count, so the number of
  // pages has to come from the names of the page streams.
  const QByteArray index = CreateXmlDocument(QStringLiteral("Document"))->WriteToString();
  TdtpDocument doc;
  // Pages 1 and 3 only, one of them as text XML; lower-case "page" names are not pages.
  LoadArchive(doc, {{QStringLiteral("Index.xml"), index},
                    {QStringLiteral("Page0001.xml"), PageStream(1, QStringLiteral("One"), false)},
                    {QStringLiteral("Page0003.xml"), PageStream(3, QStringLiteral("Three"))},
                    {QStringLiteral("page0009.xml"), PageStream(9, QStringLiteral("Nine"))},
                    {QStringLiteral("PageX004.xml"), PageStream(4, QStringLiteral("X"))}});
  // The highest page number, 3, decides, and the gap at 2 becomes a page too. The names with the
  // small "p" and with the "X" add nothing.
  ASSERT_EQ(doc.PageCount(), 3);
  EXPECT_EQ(doc.Pages(0)->GetName(), QStringLiteral("One"));
  try {
    doc.SetCurrentPageIndex(1);
    FAIL() << "no error for the missing stream";
  } catch (const EStorageError &e) {
    // The error has to name the stream, so that it can be told which page is lost.
    EXPECT_TRUE(e.Message().contains(QStringLiteral("Page0002.xml"))) << e.Message().toStdString();
  }
  // The page is marked read and the rest stays usable.
  EXPECT_TRUE(doc.Pages(1)->IsLoaded());
  // The failed attempt counted as the read, so the second one shows an empty page instead of
  // raising the same error again.
  doc.SetCurrentPageIndex(1);
  EXPECT_EQ(doc.CurrentPageIndex(), 1);
  doc.SetCurrentPageIndex(2);
  EXPECT_EQ(doc.Pages(2)->GetName(), QStringLiteral("Three"));
  // Saving writes the empty page 2, so the archive is whole again.
  doc.SaveToArchive();
  EXPECT_TRUE(doc.Storage().StreamExists(QStringLiteral("Page0002.xml")));

  // A missing first page: every page is still made, then the error is raised.
  TdtpDocument first;
  // The first page is read during the load itself, so here the missing stream surfaces from the
  // load and not from a later page change.
  EXPECT_THROW(LoadArchive(first, {{QStringLiteral("Index.xml"), index},
                                   {QStringLiteral("Page0002.xml"), PageStream(2, QStringLiteral("Two"))}}),
               EStorageError);
  EXPECT_EQ(first.PageCount(), 2);
  // The loading state has to end on the error path too, and the second page can then still be
  // shown.
  EXPECT_FALSE(first.IsLoading());
  first.SetCurrentPageIndex(1);
  EXPECT_EQ(first.Pages(1)->GetName(), QStringLiteral("Two"));

  // A huge number in a stream name is no page count: the list is bounded by the streams.
  TdtpDocument huge;
  LoadArchive(huge, {{QStringLiteral("Index.xml"), index},
                     {QStringLiteral("Page0001.xml"), PageStream(1, QStringLiteral("One"))},
                     {QStringLiteral("Page9999.xml"), PageStream(9999, QStringLiteral("Far"))}});
  // The archive holds three streams, the index among them, and three pages come out rather than
  // 9999.
  EXPECT_EQ(huge.PageCount(), 3);

  // No index at all.
  TdtpDocument noIndex;
  try {
    LoadArchive(noIndex, {{QStringLiteral("Page0001.xml"), PageStream(1, QStringLiteral("One"))}});
    FAIL();
  } catch (const EDocumentError &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("No index found in archive"));
  }
  // The load stops before any page is made and releases the busy state, so the same document can
  // go straight on to the next attempt below.
  EXPECT_EQ(noIndex.PageCount(), 0);
  EXPECT_FALSE(noIndex.IsBusy());
  try {
    noIndex.LoadFromFile(Path("absent.ovz"));
    FAIL();
  } catch (const EDocumentError &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Cannot find file \"%1\"").arg(Path("absent.ovz")));
  }
}

TEST_F(DocumentFilingTest, MorePagesThanThePageCountLimitAllLoad) {
  TdtpDocument doc;
  // SetPageCount brings the document to MaxPageCount and AddPage adds the rest up to 30. Loading
  // has to return all 30, so it must not apply that limit to a stored project.
  doc.SetPageCount(TdtpDocument::MaxPageCount);
  while (doc.PageCount() < 30)
    doc.AddPage();
  for (int i = 0; i < 30; ++i)
    doc.Pages(i)->SetName(QStringLiteral("P%1").arg(i + 1));
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  doc.SaveToStream(out);
  out.seek(0);
  TdtpDocument back;
  back.LoadFromStream(out);
  ASSERT_EQ(back.PageCount(), 30);
  for (int i = 0; i < 30; ++i) {
    // The name is part of the page's stream, so each page is made current, and thereby read,
    // before its name is checked.
    back.SetCurrentPageIndex(i);
    EXPECT_EQ(back.Pages(i)->GetName(), QStringLiteral("P%1").arg(i + 1));
  }
}

TEST_F(DocumentFilingTest, APageReadOnlyInPartKeepsItsStoredStream) {
  const QByteArray index = CreateXmlDocument(QStringLiteral("Document"))->WriteToString();
  // Page 2 ends half-way through its stream.
  const QByteArray whole = PageStream(2, QStringLiteral("A name long enough to be cut off"));
  // Without its last 12 bytes the stream still begins like a proper page, so the read starts and
  // then fails. That differs from a missing stream: this page is marked with LoadFailed(), and its
  // bytes are still worth keeping.
  const QByteArray broken = whole.left(whole.size() - 12);
  TdtpDocument doc;
  LoadArchive(doc, {{QStringLiteral("Index.xml"), index},
                    {QStringLiteral("Page0001.xml"), PageStream(1, QStringLiteral("One"))},
                    {QStringLiteral("Page0002.xml"), broken}});
  ASSERT_EQ(doc.PageCount(), 2);
  EXPECT_ANY_THROW(doc.SetCurrentPageIndex(1));
  EXPECT_TRUE(doc.Pages(1)->LoadFailed());
  // Told once: the page is not read again.
  EXPECT_NO_THROW(doc.SetCurrentPageIndex(1));
  // Even marked as changed, the damaged page must not be written. What it holds in memory is
  // incomplete and would replace the bytes that are left of the real page.
  doc.Pages(1)->SetModified(true);
  // Renaming the first page shows that the save did write something. SetName alone is enough to
  // mark that page as changed.
  doc.Pages(0)->SetName(QStringLiteral("Uno"));
  doc.SaveToArchive();
  EXPECT_EQ(Read(doc, QStringLiteral("Page0002.xml")), broken);
  TNativeXml first;
  // The stream is parsed directly instead of asking the document, so the check is on what was
  // stored and not on what the page object holds.
  first.ReadFromString(Read(doc, QStringLiteral("Page0001.xml")));
  EXPECT_EQ(first.Root()->ReadString(u"Name", QString()), QStringLiteral("Uno"));
}

// A damaged page deleted and brought back by Undo is the damaged page again: marked, and its
// stored stream (and thumbnail) back under its number, so that a save keeps them.
TEST_F(DocumentFilingTest, ADamagedPageDeletedAndUndoneKeepsItsStoredStream) {
  const QByteArray index = CreateXmlDocument(QStringLiteral("Document"))->WriteToString();
  const QByteArray whole = PageStream(2, QStringLiteral("A name long enough to be cut off"));
  const QByteArray broken = whole.left(whole.size() - 12);
  TdtpDocument doc;
  LoadArchive(doc, {{QStringLiteral("Index.xml"), index},
                    {QStringLiteral("Page0001.xml"), PageStream(1, QStringLiteral("One"))},
                    {QStringLiteral("Page0002.xml"), broken},
                    {QStringLiteral("Thumb0002.bmp"), QByteArray("thumb")},
                    {QStringLiteral("Page0003.xml"), PageStream(3, QStringLiteral("Three"))}});
  ASSERT_EQ(doc.PageCount(), 3);
  // The page has to be read, and fail, before it is deleted: the mark this sets is what Undo must
  // bring back.
  EXPECT_ANY_THROW(doc.SetCurrentPageIndex(1));
  // Empties the list first, so the Undo below can reverse nothing but the deletion.
  doc.ClearUndo();
  doc.DeletePage(1);
  ASSERT_EQ(doc.PageCount(), 2);
  doc.Undo();
  ASSERT_EQ(doc.PageCount(), 3);
  EXPECT_TRUE(doc.Pages(1)->LoadFailed());
  doc.SaveToArchive();
  EXPECT_EQ(Read(doc, QStringLiteral("Page0002.xml")), broken);
  EXPECT_EQ(Read(doc, QStringLiteral("Thumb0002.bmp")), QByteArray("thumb"));
  // The third page was still unread while its number went from 3 to 2 and back. It finds its own
  // content only if its stream followed each step.
  doc.SetCurrentPageIndex(2);
  EXPECT_EQ(doc.Pages(2)->GetName(), QStringLiteral("Three"));
  // Redo deletes it again and the next page takes its number.
  doc.Redo();
  ASSERT_EQ(doc.PageCount(), 2);
  doc.SaveToArchive();
  TNativeXml second;
  second.ReadFromString(Read(doc, QStringLiteral("Page0002.xml")));
  EXPECT_EQ(second.Root()->ReadString(u"Name", QString()), QStringLiteral("Three"));
}

// The same with the pages read ahead: one page shown before the rest is read, and a document
// dropped while its reads run.
TEST_F(DocumentFilingTest, LoadPagesReadsTheRestAndMarksOnlyTheDamagedOnes) {
  const QByteArray index = CreateXmlDocument(QStringLiteral("Document"))->WriteToString();
  const QByteArray whole = PageStream(3, QStringLiteral("A name long enough to be cut off"));
  // Page 3 is cut short, page 4 has no stream (a gap in the numbering), page 6 holds no XML.
  const std::vector<std::pair<QString, QByteArray>> streams = {
      {QStringLiteral("Index.xml"), index},
      {QStringLiteral("Page0001.xml"), PageStream(1, QStringLiteral("One"))},
      {QStringLiteral("Page0002.xml"), PageStream(2, QStringLiteral("Two"))},
      {QStringLiteral("Page0003.xml"), whole.left(whole.size() - 12)},
      {QStringLiteral("Page0005.xml"), PageStream(5, QStringLiteral("Five"))},
      {QStringLiteral("Page0006.xml"), QByteArray("not a page")},
      {QStringLiteral("Page0007.xml"), PageStream(7, QStringLiteral("Seven"))}};
  for (const bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "read ahead" : "read at once");
    TdtpDocument doc;
    doc.SetReadPagesAhead(ahead);
    LoadArchive(doc, streams);
    ASSERT_EQ(doc.PageCount(), 7);
    if (ahead) {
      // Reading ahead does not make a page count as loaded. That happens when the page is shown or
      // when LoadPages takes over the result.
      EXPECT_FALSE(doc.Pages(4)->IsLoaded());
      EXPECT_NO_THROW(doc.SetCurrentPageIndex(4));
      EXPECT_EQ(doc.Pages(4)->GetName(), QStringLiteral("Five"));
      // An error met while reading ahead is held back until the page is asked for, and is raised
      // here as it would be without reading ahead.
      EXPECT_ANY_THROW(doc.SetCurrentPageIndex(5));
      EXPECT_TRUE(doc.Pages(5)->LoadFailed());
    }
    // Unlike showing a page, LoadPages raises no error for damaged pages. It reads past them to
    // the end and leaves the mark on each.
    EXPECT_NO_THROW(doc.LoadPages());
    // A null name means that the name is not checked. Page 4 is loaded but not marked as failed:
    // nothing was stored for it, so there are no bytes a save would have to spare.
    const struct {
      const char *Name;
      bool Failed;
    } Rows[] = {{"One", false}, {"Two", false}, {nullptr, true}, {nullptr, false}, {"Five", false}, {nullptr, true}, {"Seven", false}};
    for (int i = 0; i < 7; ++i) {
      SCOPED_TRACE(i + 1);
      EXPECT_TRUE(doc.Pages(i)->IsLoaded());
      EXPECT_EQ(doc.Pages(i)->LoadFailed(), Rows[i].Failed);
      if (Rows[i].Name) {
        EXPECT_EQ(doc.Pages(i)->GetName(), QString::fromLatin1(Rows[i].Name));
      }
    }
    // Read once: showing a page later reads nothing again.
    EXPECT_NO_THROW(doc.SetCurrentPageIndex(2));
  }
  // There is no check to make here. The document is destroyed right after the load, and its
  // destructor has to cope with reads still under way without crashing or hanging.
  TdtpDocument dropped;
  dropped.SetReadPagesAhead(true);
  LoadArchive(dropped, streams);
}

// Pages moved, added and deleted before the reads ahead are used: each page keeps its own
// stream's content, and a save in between writes what the pages hold.
TEST_F(DocumentFilingTest, PagesReadAheadFollowTheirPagesThroughChanges) {
  const QByteArray index = CreateXmlDocument(QStringLiteral("Document"))->WriteToString();
  std::vector<std::pair<QString, QByteArray>> streams = {{QStringLiteral("Index.xml"), index}};
  const QStringList names = {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three"), QStringLiteral("Four")};
  // Stream numbers start at 1 and page indexes at 0, hence i + 1 beside names[i].
  for (int i = 0; i < 4; ++i) streams.push_back({TdtpDocument::PageStreamName(i + 1), PageStream(i + 1, names[i])});
  // Each case is a change made straight after loading and the page names expected in order. An
  // inserted page has no stream of its own, and the name expected for it is "1".
  const struct {
    const char *Change;
    std::function<void(TdtpDocument &)> Step;
    QStringList Expected;
  } Cases[] = {
      {"last page moved first", [](TdtpDocument &D) { D.MovePage(3, 0); },
       {QStringLiteral("Four"), QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")}},
      {"page inserted first", [](TdtpDocument &D) { D.InsertPage(0); },
       {QStringLiteral("1"), QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three"), QStringLiteral("Four")}},
      {"page 2 deleted", [](TdtpDocument &D) { D.DeletePage(1); },
       {QStringLiteral("One"), QStringLiteral("Three"), QStringLiteral("Four")}},
      {"saved, then page 3 shown", [](TdtpDocument &D) {
         // The save comes while pages are still waiting to be taken over. It must neither write
         // them as empty nor disturb the reads used afterwards.
         D.SaveToArchive();
         D.SetCurrentPageIndex(2);
       },
       {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three"), QStringLiteral("Four")}},
  };
  for (const auto &c : Cases) {
    SCOPED_TRACE(c.Change);
    // A new document for each case, so that no change builds on the one before.
    TdtpDocument doc;
    doc.SetReadPagesAhead(true);
    LoadArchive(doc, streams);
    c.Step(doc);
    doc.LoadPages();
    QStringList seen;
    for (int i = 0; i < doc.PageCount(); ++i) seen << doc.Pages(i)->GetName();
    // Comparing whole lists checks number, order and content of the pages in one go.
    EXPECT_EQ(seen, c.Expected);
  }
}

TEST_F(DocumentFilingTest, IndexDefaultsAndOutOfRangeValues) {
  TdtpDocument doc;
  std::vector<QString> seen;
  // Collected in a list instead of a single string, so a second call of the handler would show as
  // a second entry.
  doc.OnLoadAdditionalInfo = [&seen](TdtpDocument *, TXmlNode &Node) { seen.push_back(Node.ReadString(u"Owner")); };
  auto xml = CreateXmlDocument(QStringLiteral("Document"));
  TXmlNode *root = xml->Root();
  // The owner's element is all this index holds, so each setting checked below comes from the
  // default for a missing element.
  root->WriteString(QStringLiteral("Owner"), QStringLiteral("shell"));
  LoadArchive(doc, {{QStringLiteral("Index.xml"), xml->WriteToString()},
                    {QStringLiteral("Page0001.xml"), PageStream(1, QStringLiteral("One"))}});
  EXPECT_EQ(seen, std::vector<QString>{QStringLiteral("shell")});
  EXPECT_FALSE(doc.ShowMargins());
  EXPECT_TRUE(doc.GuidesVisible());
  EXPECT_TRUE(doc.GuidesToFront());
  EXPECT_TRUE(doc.ShowPageShadow());
  EXPECT_EQ(doc.PageShadowColor().ARGB, 0xFF000000u);
  EXPECT_EQ(doc.GuideColor().Value, 255u);
  EXPECT_EQ(doc.DefaultPageWidth(), 210);
  EXPECT_EQ(doc.DefaultPageHeight(), 297);
  EXPECT_EQ(doc.DefaultGridColor().Value, 0xFFFFC0u);
  EXPECT_EQ(doc.ThumbnailWidth(), 80);
  EXPECT_EQ(doc.ThumbnailHeight(), 60);
  EXPECT_EQ(doc.Quality(), 0);
  EXPECT_NEAR(doc.RenderDpm(), 5.905511811023622, 1e-6);
  EXPECT_EQ(doc.CreatedWithVersion(), QStringLiteral("2"));

  // Values no document could hold fall back to the defaults.
  struct TRow {
    const char *Element, *Text;
  };
  const TRow rows[] = {{"DefaultPageWidth", "0"},   {"DefaultPageHeight", "-5"},
                       {"DefaultPageWidth", "nan"}, {"DefaultPageHeight", "1e30"},
                       {"RenderDpm", "0"},          {"ScreenDpm", "-1"},
                       {"ThumbnailWidth", "0"},     {"ThumbnailHeight", "999999"},
                       {"DefaultGridSize", "0"},    {"DefaultMarginLeft", "-3"},
                       {"HotZoneScrolling", "9"},   {"StepAngle", "1e9"}};
  auto bad = CreateXmlDocument(QStringLiteral("Document"));
  for (const TRow &r : rows)
    if (!bad->Root()->NodeByName(QString::fromLatin1(r.Element)))
      bad->Root()->WriteString(QString::fromLatin1(r.Element), QString::fromLatin1(r.Text));
  TdtpDocument odd;
  // ReadIndex needs just the root node, so this part gets by without an archive or any page
  // stream.
  odd.ReadIndex(bad->Root());
  EXPECT_EQ(odd.DefaultPageWidth(), 210);
  EXPECT_EQ(odd.DefaultPageHeight(), 297);
  EXPECT_NEAR(odd.RenderDpm(), 5.905511811023622, 1e-6);
  EXPECT_NEAR(odd.ScreenDpm(), 5.905511811023622, 1e-6);
  EXPECT_EQ(odd.ThumbnailWidth(), 80);
  EXPECT_EQ(odd.ThumbnailHeight(), 60);
  EXPECT_EQ(odd.DefaultGridSize(), 5);
  EXPECT_EQ(odd.DefaultMarginLeft(), 10);
  // 9 names no scrolling type and ends as "no scroll" instead of being cast into the enum.
  EXPECT_EQ(odd.HotZoneScrolling(), TdtpHZScrollingType::hzsNoScroll);
  EXPECT_EQ(odd.StepAngle(), 0);
  odd.ReadIndex(nullptr); // nothing

  // Written in the fixed order, then the owner's elements.
  TdtpDocument w;
  w.OnSaveAdditionalInfo = [](TdtpDocument *, TXmlNode &Node) {
    Node.WriteString(QStringLiteral("Owner"), QStringLiteral("x"));
  };
  auto out = CreateXmlDocument(QStringLiteral("Document"));
  w.WriteIndex(*out->Root());
  QStringList order;
  for (int i = 0; i < out->Root()->ElementCount(); ++i)
    order << out->Root()->Nodes(i)->Name();
  EXPECT_EQ(order.first(), QStringLiteral("HandleColor"));
  // 35 elements of the document and the owner's one. A new index element changes this number and
  // perhaps the order checks next to it.
  EXPECT_EQ(order.size(), 36);
  EXPECT_EQ(order.indexOf(QStringLiteral("DefaultBgrTiled")), order.indexOf(QStringLiteral("DefaultPageColor")) + 1);
  EXPECT_EQ(order.last(), QStringLiteral("Owner"));
  EXPECT_EQ(out->Root()->ReadString(u"HandleColor"), QStringLiteral("$00FFFFFF"));
}

TEST_F(DocumentFilingTest, OlderProjectsRewriteEveryPageOnTheNextSave) {
  QBuffer project;
  project.open(QIODevice::ReadWrite);
  {
    TdtpDocument doc;
    doc.SetPageCount(3);
    doc.SaveToStream(project);
  }
  // The same project without "CreatedWithVersion": read as "2", older than this engine.
  for (bool old : {false, true}) {
    project.seek(0);
    TdtpDocument doc;
    doc.LoadFromStream(project);
    if (old) {
      auto xml = CreateXmlDocument(QStringLiteral("Document"));
      // Reading an empty index into the loaded document resets the version to "2" in memory alone.
      // The archive and the pages stay as loaded.
      doc.ReadIndex(xml->Root());
      EXPECT_EQ(doc.CreatedWithVersion(), QStringLiteral("2"));
    }
    // The comparison of versions is a step of its own after loading, and it is what sets
    // RewriteAllPages().
    doc.CompareVersion();
    EXPECT_EQ(doc.RewriteAllPages(), old);
    // Marked streams show which pages were written.
    for (int n = 1; n <= 3; ++n)
      Write(doc, TdtpDocument::PageStreamName(n), PageStream(n, QStringLiteral("Marker")));
    doc.SaveToArchive();
    for (int n = 1; n <= 3; ++n) {
      // A rewritten page files far more than the marker's number and name, so its bytes differ
      // even when the page was itself read from the marker during the save.
      const bool rewritten = Read(doc, TdtpDocument::PageStreamName(n)) != PageStream(n, QStringLiteral("Marker"));
      EXPECT_EQ(rewritten, old) << n;
    }
    // Page 2 was never shown: a rewrite read it first and wrote it unchanged.
    EXPECT_EQ(doc.Pages(1)->IsLoaded(), old);
  }
}

TEST_F(DocumentFilingTest, InterruptedSaveLeavesTheOldFileLoadable) {
  const QString file = Path("keep.ovz");
  {
    TdtpDocument doc;
    doc.SetPageCount(3);
    // The shape goes on the second page because the save further down is broken off while that
    // page is being written.
    doc.SetCurrentPageIndex(1);
    auto s = std::make_unique<TTestPictureShape>();
    s->SetName(QStringLiteral("Original"));
    doc.AddShape(std::move(s));
    doc.SaveToFile(file);
  }
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray good = f.readAll();
  f.close();

  TdtpDocument doc;
  doc.LoadFromFile(file);
  doc.SetCurrentPageIndex(1);
  doc.Pages(1)->GetShapes(0)->SetName(QStringLiteral("Changed"));
  // Document and page are both marked as changed, and all pages are forced to be written, so the
  // save has real work to lose when it breaks off.
  doc.SetModified(true);
  doc.Pages(1)->SetModified(true);
  doc.ForceRewriteAllPages();
  // The save breaks off after the second page's stream was written.
  doc.OnProgress = [](TdtpDocument *, TdtpProgressType, int Count, int, float Fraction) {
    // If the shares scale as in the progress test, page 2 of 3 starts at 1/3 and reports about
    // 0.4, 0.53 and 0.57. The limit of 0.5 lets the first call pass and throws at the second.
    if (Count == 2 && Fraction > 0.5f) throw EStorageError(QStringLiteral("Disk full"));
  };
  EXPECT_THROW(doc.SaveToFile(file), EStorageError);
  EXPECT_FALSE(doc.IsBusy());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The whole file is compared byte by byte: the broken save must not have touched it, not even in
  // a part that would still load.
  EXPECT_EQ(f.readAll(), good);
  f.close();

  // A new document reads the file, since the old one holds the changed shape and a half-finished
  // save.
  TdtpDocument back;
  back.LoadFromFile(file);
  ASSERT_EQ(back.PageCount(), 3);
  back.SetCurrentPageIndex(1);
  EXPECT_EQ(back.Pages(1)->GetShapes(0)->GetName(), QStringLiteral("Original"));

  // Writing the file fails outright (its folder is gone): the error is raised.
  doc.OnProgress = nullptr;
  EXPECT_ANY_THROW(doc.SaveToFile(Path("missing/dir/x.ovz")));
  EXPECT_FALSE(doc.IsBusy());
}

// Dropping the page objects before a reload, or when the document turns to another file, is
// no deletion of shapes: the picture streams of pages already shown stay in the archive.
TEST_F(DocumentFilingTest, DroppingShownPagesKeepsTheirPictureStreams) {
  const QByteArray picture("pixels\x01\x02\x03", 9);
  // Two pages, a picture in a temporary stream on the first.
  auto build = [&picture](TdtpDocument &Doc) {
    Doc.SetPageCount(2);
    Doc.SetCurrentPageIndex(0);
    auto pic = std::make_unique<TTestPictureShape>();
    TTestPictureShape *p = pic.get();
    Doc.AddShape(std::move(pic));
    p->SetPicture(picture);
    // The stream has to be a temporary one, since that is the kind of stream the test is about:
    // one that could vanish along with its shape.
    ASSERT_TRUE(TdtpArchive::IsTempStreamName(p->ArchiveName));
  };
  // Showing the page also creates its shape objects, which the following load then has to drop. A
  // missing shape gives an empty array, so the comparison fails without a crash.
  auto firstPicture = [](TdtpDocument &Doc) {
    Doc.SetCurrentPageIndex(0);
    auto *pic = dynamic_cast<TTestPictureShape *>(Doc.Pages(0)->GetShapes(0));
    return pic ? pic->Picture() : QByteArray();
  };
  {
    // The archive read again in place.
    TdtpDocument doc;
    build(doc);
    doc.SaveToArchive();
    ASSERT_EQ(firstPicture(doc), picture);
    // The document drops its live pages and reads them from the same archive. Had dropping them
    // deleted the picture's stream, there would be nothing left to read.
    doc.LoadFromArchive();
    ASSERT_EQ(doc.PageCount(), 2);
    EXPECT_EQ(firstPicture(doc), picture);
  }
  // A file opened for direct update, then another project opened in the same document.
  const QString file = Path("direct.ovz"), other = Path("other.ovz");
  {
    TdtpDocument doc;
    build(doc);
    doc.SaveToFile(file);
    TdtpDocument empty;
    empty.SaveToFile(other);
  }
  TdtpDocument doc;
  // In direct mode, changes to the archive go into the file itself, so a picture stream deleted by
  // mistake would be gone from disk for good. That is what the last lines look for.
  doc.SetArchiveDirect(true);
  doc.LoadFromFile(file);
  ASSERT_EQ(firstPicture(doc), picture);
  // The first project's page is still shown here, so this load has to let go of its shapes while
  // the archive changes from one file to the other.
  doc.LoadFromFile(other);
  doc.Clear();
  TdtpDocument back;
  back.LoadFromFile(file);
  EXPECT_EQ(firstPicture(back), picture);
}

} // namespace

TEST_F(DocumentFilingTest, DefaultBackgroundIsFiledInTheIndex) {
  const TBitmap32 picture = Picture();
  // Both ways of keeping the bitmap are tried, inside the index and as an archive stream, and the
  // result after loading has to be the same.
  for (TdtpStorageKind kind : {skEmbedded, skArchive}) {
    SCOPED_TRACE(int(kind));
    const QString file = Path("background.ovz");
    {
      TdtpDocument doc;
      doc.SaveToArchive();
      EXPECT_FALSE(Read(doc, QStringLiteral("Index.xml")).contains("DefaultBgrImage"));
      // Clears the state left by the steps before, so the changed flag checked below can come from
      // setting the background.
      doc.SetModified(false);
      doc.DefaultBackground().SetStorage(kind);
      doc.DefaultBackground().SetBitmap(&picture);
      // Default pages' thumbnails are out of date and the document is changed.
      EXPECT_TRUE(doc.Pages(0)->Modified());
      EXPECT_TRUE(doc.Modified());
      doc.SaveToFile(file);
    }
    TdtpDocument doc;
    doc.LoadFromFile(file);
    // Loading also fills the background, but that must not count as a change by the user.
    EXPECT_FALSE(doc.Modified());
    EXPECT_EQ(doc.DefaultBackground().Storage(), kind);
    TdtpBitmapAccess background(doc.DefaultBackground());
    EXPECT_TRUE(SamePixels(background.Bitmap(), picture));
  }
  // A document cleared for new pages has no background.
  TdtpDocument doc;
  doc.DefaultBackground().SetBitmap(&picture);
  doc.RemoveAllPages();
  EXPECT_TRUE(doc.DefaultBackground().IsMissing());
}

TEST_F(DocumentFilingTest, BackgroundInThePlaneFormAndDamagedBackgrounds) {
  const TBitmap32 picture = Picture();
  const QByteArray page = PageStream(1, QStringLiteral("One"));
  // Builds an index whose background element holds the given bytes as a plain XML stream, the form
  // that has a "SourceSize" child instead of a class name.
  auto indexWith = [&](const QByteArray &Planes4) {
    auto xml = CreateXmlDocument(QStringLiteral("Document"));
    QByteArray data = Planes4;
    QBuffer b(&data);
    b.open(QIODevice::ReadOnly);
    WriteXmlStream(xml->Root(), QStringLiteral("DefaultBgrImage"), &b);
    return xml->WriteToString();
  };
  TdtpDocument doc;
  LoadArchive(doc, {{QStringLiteral("Index.xml"), indexWith(Planes(Bitmap32File(picture, false), 4))},
                    {QStringLiteral("Page0001.xml"), page}});
  {
    TdtpBitmapAccess background(doc.DefaultBackground());
    EXPECT_TRUE(SamePixels(background.Bitmap(), picture));
  }
  // Reading the plane form is no change either. The new form appears when the document is next
  // saved.
  EXPECT_FALSE(doc.Modified());
  // Saved again, the background is written as a resource.
  doc.SaveToArchive();
  auto index = CreateXmlDocument(QString());
  index->ReadFromString(Read(doc, QStringLiteral("Index.xml")));
  const TXmlNode *element = index->Root()->NodeByName(u"DefaultBgrImage");
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->NodeByName(u"SourceSize"), nullptr);
  EXPECT_EQ(element->ReadString(u"ClassName"), QStringLiteral("TdtpBitmapResource"));

  // Bytes that are no picture, and a resource in an unknown encoding: the project opens
  // without a background.
  auto unknownEncoding = CreateXmlDocument(QStringLiteral("Document"));
  TXmlNode *bgr = unknownEncoding->Root()->NodeNew(QStringLiteral("DefaultBgrImage"));
  bgr->WriteString(QStringLiteral("Storage"), QStringLiteral("Embedded"));
  TXmlNode *data = bgr->NodeNew(QStringLiteral("Data"));
  // The size fits the three letters in the buffer, so the unknown filter name is the one thing
  // wrong with this resource.
  data->WriteInteger(QStringLiteral("Size"), 3);
  data->WriteString(QStringLiteral("Filter"), QStringLiteral("Rot13"));
  data->WriteString(QStringLiteral("Buffer"), QStringLiteral("abc"));
  for (const QByteArray &damaged : {indexWith(Planes(QByteArray(300, 'x'), 4)), unknownEncoding->WriteToString()}) {
    TdtpDocument other;
    // A background is set beforehand, so IsMissing() afterwards proves that the load removed the
    // old picture and did not merely fail to set a new one.
    other.DefaultBackground().SetBitmap(&picture);
    LoadArchive(other, {{QStringLiteral("Index.xml"), damaged}, {QStringLiteral("Page0001.xml"), page}});
    EXPECT_TRUE(other.DefaultBackground().IsMissing());
    EXPECT_EQ(other.Pages(0)->GetName(), QStringLiteral("One"));
  }
}

TEST_F(DocumentFilingTest, PageStreamsInTextBinaryAndZlibCodedBinaryXml) {
  const QByteArray index = CreateXmlDocument(QStringLiteral("Document"))->WriteToString();
  TdtpDocument doc;
  LoadArchive(doc, {{QStringLiteral("Index.xml"), index},
                    {QStringLiteral("Page0001.xml"), PageStream(1, QStringLiteral("Text"), false)},
                    {QStringLiteral("Page0002.xml"), PageStream(2, QStringLiteral("Binary"), true, false)},
                    {QStringLiteral("Page0003.xml"), PageStream(3, QStringLiteral("Zlib"))}});
  ASSERT_EQ(doc.PageCount(), 3);
  const char *names[] = {"Text", "Binary", "Zlib"};
  for (int i = 0; i < 3; ++i) {
    doc.SetCurrentPageIndex(i);
    EXPECT_EQ(doc.Pages(i)->GetName(), QString::fromLatin1(names[i]));
  }
  // Pages are written packed, those of older unpacked streams too once changed; an unchanged
  // one keeps its stored stream.
  doc.Pages(1)->SetModified(true);
  doc.Pages(2)->SetModified(true);
  doc.SaveToArchive();
  // Ten bytes: the four of "$BXM", the byte 2, the four letters "zlib" and a line feed. The length
  // is given explicitly because of the control byte.
  EXPECT_TRUE(Read(doc, QStringLiteral("Page0002.xml")).startsWith(QByteArray("$BXM\x02zlib\n", 10)));
  EXPECT_TRUE(Read(doc, QStringLiteral("Page0003.xml")).startsWith(QByteArray("$BXM\x02zlib\n", 10)));
  EXPECT_EQ(Read(doc, QStringLiteral("Page0001.xml")), PageStream(1, QStringLiteral("Text"), false));
  // The rewritten streams go into a new archive, to show that they can be read back by a document
  // that did not write them.
  TdtpDocument again;
  LoadArchive(again, {{QStringLiteral("Index.xml"), index},
                      {QStringLiteral("Page0001.xml"), Read(doc, QStringLiteral("Page0001.xml"))},
                      {QStringLiteral("Page0002.xml"), Read(doc, QStringLiteral("Page0002.xml"))},
                      {QStringLiteral("Page0003.xml"), Read(doc, QStringLiteral("Page0003.xml"))}});
  ASSERT_EQ(again.PageCount(), 3);
  for (int i = 0; i < 3; ++i) {
    again.SetCurrentPageIndex(i);
    EXPECT_EQ(again.Pages(i)->GetName(), QString::fromLatin1(names[i]));
  }
}

TEST_F(DocumentFilingTest, ProjectFileWrapsTheDocumentStreamAndKeepsShellStreams) {
  // The shell keeps its own streams in the archive next to the document's.
  QBuffer documentBytes;
  {
    TdtpDocument doc;
    BuildThreePages(doc);
    doc.OnSaveAdditionalInfo = [](TdtpDocument *, TXmlNode &Node) {
      Node.WriteString(QStringLiteral("CalendarYear"), QStringLiteral("2027"));
    };
    // The document does not know this name. It has to carry the stream along when saving and
    // loading instead of clearing it away.
    Write(doc, QStringLiteral("shell.dat"), QByteArray("kept"));
    documentBytes.open(QIODevice::ReadWrite);
    doc.SaveToStream(documentBytes);
  }
  // A project file: a container holding a preview and the document stream.
  const QString file = Path("project.ovp");
  {
    // The document's archive is itself one stream in an outer container of the same storage type,
    // so archives nest as plain bytes.
    TsdStorage project;
    QByteArray preview("preview"), bytes = documentBytes.data();
    QBuffer p(&preview), d(&bytes);
    p.open(QIODevice::ReadOnly);
    d.open(QIODevice::ReadOnly);
    project.WriteStream(QStringLiteral("thumb"), p);
    project.WriteStream(QStringLiteral("pagepfnew"), d);
    project.SaveToFile(file);
  }
  TsdStorage project;
  project.LoadFromFile(file);
  QBuffer stream;
  stream.open(QIODevice::ReadWrite);
  project.ReadStream(QStringLiteral("pagepfnew"), stream);
  stream.seek(0);
  TdtpDocument doc;
  QString year;
  // Set before the load, because the handler is called while the index is being read.
  doc.OnLoadAdditionalInfo = [&year](TdtpDocument *, TXmlNode &Node) { year = Node.ReadString(u"CalendarYear"); };
  RegisterFonts(doc);
  doc.LoadFromStream(stream);
  EXPECT_EQ(year, QStringLiteral("2027"));
  EXPECT_EQ(doc.PageCount(), 3);
  EXPECT_EQ(Read(doc, QStringLiteral("shell.dat")), QByteArray("kept"));
  EXPECT_EQ(doc.Pages(0)->GetShapes(0)->GetName(), QStringLiteral("Photo"));
}

TEST_F(DocumentFilingTest, ArchiveDirectWritesChangedPagesStraightIntoTheFile) {
  const QString file = Path("direct.ovz");
  {
    TdtpDocument doc;
    BuildThreePages(doc);
    doc.SaveToFile(file);
  }
  {
    TdtpDocument doc;
    RegisterFonts(doc);
    // Set before the file is opened, so that the archive works on the file from the start.
    doc.SetArchiveDirect(true);
    doc.LoadFromFile(file);
    doc.SetCurrentPageIndex(1);
    doc.Pages(1)->GetShapes(0)->SetName(QStringLiteral("Changed"));
    // SaveToArchive, not SaveToFile: in direct mode this is enough for the change to reach the
    // disk.
    doc.SaveToArchive();
    // Waits until the storage has finished its work, before the document goes away and the file is
    // opened again below.
    doc.Storage().WaitIdle();
    EXPECT_FALSE(doc.Pages(2)->IsLoaded());
  }
  TdtpDocument doc;
  RegisterFonts(doc);
  doc.LoadFromFile(file);
  ASSERT_EQ(doc.PageCount(), 3);
  doc.SetCurrentPageIndex(1);
  EXPECT_EQ(doc.Pages(1)->GetShapes(0)->GetName(), QStringLiteral("Changed"));
  doc.SetCurrentPageIndex(2);
  EXPECT_FLOAT_EQ(doc.Pages(2)->OwnGridSize(), 6);
  EXPECT_EQ(doc.Pages(0)->GetShapeCount(), 2);
}

TEST_F(DocumentFilingTest, DeletingAPageNeverShownDeletesItsPictureStreams) {
  QBuffer project;
  project.open(QIODevice::ReadWrite);
  QString stream;
  {
    TdtpDocument doc;
    doc.SetPageCount(2);
    doc.SetCurrentPageIndex(1);
    auto pic = std::make_unique<TTestPictureShape>();
    TTestPictureShape *p = pic.get();
    doc.AddShape(std::move(pic));
    p->SetPicture(QByteArray("pixels", 6));
    // The stream's name is noted here because the second document must not load the page, which is
    // where the name could otherwise be found.
    stream = p->ArchiveName;
    doc.SaveToStream(project);
  }
  project.seek(0);
  TdtpDocument doc;
  doc.LoadFromStream(project);
  ASSERT_FALSE(doc.Pages(1)->IsLoaded());
  ASSERT_TRUE(doc.Storage().StreamExists(stream));
  // The shape, and with it the stream's name, is known from the page's XML alone, so deleting has
  // to look into the unread page. Otherwise the picture would stay in the archive with nothing
  // referring to it.
  doc.DeletePage(1);
  EXPECT_EQ(doc.PageCount(), 1);
  EXPECT_FALSE(doc.Storage().StreamExists(stream));

  // A page whose stream is missing can still be deleted.
  TdtpDocument broken;
  LoadArchive(broken, {{QStringLiteral("Index.xml"), CreateXmlDocument(QStringLiteral("Document"))->WriteToString()},
                       {QStringLiteral("Page0001.xml"), PageStream(1, QStringLiteral("One"))},
                       {QStringLiteral("Page0003.xml"), PageStream(3, QStringLiteral("Three"))}});
  // Page 2 has no stream, and the failed attempt to read it must not stop the deletion. The page
  // behind moves up and still finds its own content.
  broken.DeletePage(1);
  ASSERT_EQ(broken.PageCount(), 2);
  broken.SetCurrentPageIndex(1);
  EXPECT_EQ(broken.Pages(1)->GetName(), QStringLiteral("Three"));
}
