/*
 * Follows picture resources through loading, storage, decoding and release, and then the trimming
 * of their memory. A resource moves between state 0 (nothing held), 1 (encoded bytes) and 2
 * (decoded bitmap as well). TByteResource replaces real picture formats with a bitmap as wide as
 * the data is long, so a width tells which bytes were decoded. The thread tests work on one shared
 * instance that lists the living resources, so leftovers from elsewhere would shift their
 * positions.
 */
#include "engine/pictures/resource.h"
#include "engine/pictures/resourcethread.h"
#include "engine/storage/xmlfactory.h"
#include "platform/core/folders.h"
#include "platform/xml/nativexml.h"
#include "platform/xml/xmlnode.h"
#include "tests/engine/shapetestkit.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
// A resource whose decoded form is a 1-pixel-high bitmap of its bytes, so decoding and
// encoding can be followed without picture formats.
class TByteResource : public TdtpResource {
public:
  QString ClassName() const override { return QStringLiteral("TByteResource"); }
  int Decodes = 0;
  int64_t Weight = 0; // extra decoded memory, to test the trim's budget
  // The extra weight counts only while a bitmap is held, so releasing the resource really lowers
  // the total that the trim sees.
  int64_t DecodedSize() override { return TdtpResource::DecodedSize() + (HasDecodedBitmap() ? Weight : 0); }
  // Acts like an edit from outside. DecodeBitmap also calls SetDecodedBitmap but leaves
  // BitmapModified alone, because a bitmap decoded from the data does not need encoding again. The
  // flag is set before Changed so that whatever reacts to the change can see it.
  void SetPicture(int Width) {
    auto b = std::make_unique<TBitmap32>(Width, 1);
    SetDecodedBitmap(std::move(b));
    BitmapModified = true;
    Changed();
  }

protected:
  // The counter rises before anything can fail, so failed attempts count too. Data starting with
  // "bad" throws before a bitmap is set, leaving the resource without a picture.
  void DecodeBitmap() override {
    ++Decodes;
    const QByteArray bytes = Data().ToByteArray();
    if (bytes.startsWith("bad")) throw EResourceError(QStringLiteral("Image file is corrupted"));
    SetDecodedBitmap(std::make_unique<TBitmap32>(int(bytes.size()), 1));
  }
  // Writes one 'p' per column, so encoded data can be told apart from bytes that came from a file:
  // width 3 gives "ppp".
  void EncodeBitmap() override { Data().write(QByteArray(Bitmap()->Width(), 'p')); }

public:
  using TdtpResource::LoadFileToStream;
};

class TPerformanceDocument : public TTestDocument {
public:
  bool Performance = false;
  bool PerformanceOption() const override { return Performance; }
};

// Creates the folders on the way, as "frames/f1.png" needs, and returns the path so that calls can
// be nested. The file is closed on return, so it can be read at once.
QString WriteFile(const QString &Path, const QByteArray &Bytes) {
  QDir().mkpath(QFileInfo(Path).absolutePath());
  QFile f(Path);
  f.open(QIODevice::WriteOnly);
  f.write(Bytes);
  return Path;
}
} // namespace

TEST(Resource, DpiRulesAndStorageNames) {
  QTemporaryDir dir;
  const QString file = WriteFile(dir.filePath(QStringLiteral("a.jpg")), "abcd");
  TPerformanceDocument doc;
  struct Row {
    // Loading from a file keeps 150, but drops 600 to 0 and turns 90321 into 150.
    float Dpi, Stored;
  } rows[] = {{600, 0}, {90321, 150}, {150, 150}};
  for (const Row &r : rows) {
    TByteResource res;
    res.Owner = &doc;
    res.LoadFromFile(file, 100, 80, r.Dpi);
    EXPECT_EQ(res.BitmapDpi, r.Stored);
  }
  // Reading XML caps the resolution at 300.
  auto xml = CreateXmlDocument(QStringLiteral("R"));
  xml->Root()->WriteFloat(QStringLiteral("BitmapDpi"), 600);
  TByteResource res;
  res.LoadFromXml(xml->Root());
  // The same 600 that LoadFromFile stored as 0 above becomes 300 when it comes from XML; the two
  // paths have different rules.
  EXPECT_EQ(res.BitmapDpi, 300);
  EXPECT_EQ(StorageKindName(skArchive), QStringLiteral("Archive"));
}

TEST(Resource, ArchiveStorageWritesStreams) {
  QTemporaryDir dir;
  const QString file = WriteFile(dir.filePath(QStringLiteral("photo.jpg")), "abcdef");
  TPerformanceDocument doc;
  TByteResource res;
  res.Owner = &doc;
  // Set before the load, so that the load itself writes the archive stream.
  res.SetStorage(skArchive);
  res.LoadFromFile(file, 0, 0, 0);
  // A file loaded into an archived resource is stored under its full file name.
  ASSERT_TRUE(doc.Archive.StreamExists(res.Filename));
  EXPECT_EQ(doc.Archive.Streams[res.Filename], QByteArray("abcdef"));
  EXPECT_EQ(res.ArchiveName, res.Filename);

  // A picture set on an embedded resource named just ".hck" gets a "TMP" stream.
  TByteResource pic;
  pic.Owner = &doc;
  pic.Filename = QStringLiteral(".hck");
  pic.SetPicture(3);
  // The reverse order of the case above: the picture exists first, and the switch to archive
  // storage has to encode it and write the stream. A name that is a bare extension cannot serve as
  // a stream name, hence the generated one.
  pic.SetStorage(skArchive);
  EXPECT_TRUE(pic.ArchiveName.startsWith(QLatin1String("TMP")));
  EXPECT_TRUE(pic.ArchiveName.endsWith(QLatin1String(".hck")));
  EXPECT_EQ(doc.Archive.Streams[pic.ArchiveName], QByteArray("ppp"));
  QStringList names;
  pic.ListArchiveNames(names);
  EXPECT_EQ(names, QStringList{pic.ArchiveName});
}

TEST(Resource, XmlRoundTripForEachKind) {
  QTemporaryDir dir;
  const QString file = WriteFile(dir.filePath(QStringLiteral("x.png")), "filebytes");
  for (TdtpStorageKind kind : {skNone, skExternal, skArchive, skEmbedded}) {
    TPerformanceDocument doc;
    TByteResource a;
    a.Owner = &doc;
    a.SetStorage(kind);
    a.LoadFromFile(file, 10, 20, 150);
    auto xml = CreateXmlDocument(QStringLiteral("Resource"));
    a.SaveToXml(*xml->Root());
    // Starts with nothing but the XML and the shared document, so archived bytes must come from
    // the document's archive and external ones from the file on disk.
    TByteResource b;
    b.Owner = &doc;
    b.LoadFromXml(xml->Root());
    EXPECT_EQ(b.Storage(), kind);
    EXPECT_EQ(b.Filename, a.Filename);
    EXPECT_EQ(b.BitmapWidth, 10);
    EXPECT_EQ(b.BitmapHeight, 20);
    EXPECT_EQ(b.BitmapDpi, 150);
    // State 1 fetches the encoded bytes without decoding them.
    b.SetState(1);
    // Without storage the name, measures and resolution survive the round trip, but the bytes do
    // not.
    const QByteArray expected = kind == skNone ? QByteArray() : QByteArray("filebytes");
    EXPECT_EQ(b.Data().ToByteArray(), expected) << StorageKindName(kind).toStdString();
    if (kind == skEmbedded) {
      EXPECT_NE(xml->Root()->NodeByName(u"Data"), nullptr);
    }
  }
}

TEST(Resource, EmbeddedDataIsCheckedAgainstItsText) {
  // Builds the node by hand so that the stated size and filter can disagree with the content. The
  // returned document owns the nodes; in the calls below it lives until the end of the full
  // expression, which keeps Root() valid during the load.
  auto make = [](const char *filter, int size, const QByteArray &bytes) {
    auto xml = CreateXmlDocument(QStringLiteral("R"));
    xml->Root()->WriteString(QStringLiteral("Storage"), QStringLiteral("Embedded"));
    TXmlNode *data = xml->Root()->NodeNew(QStringLiteral("Data"));
    data->WriteInteger(QStringLiteral("Size"), size);
    data->WriteString(QStringLiteral("Filter"), QString::fromLatin1(filter));
    data->NodeNew(QStringLiteral("Buffer"))->SetBinaryString(bytes);
    return xml;
  };
  TByteResource r;
  r.LoadFromXml(make("Base64", 3, "abc")->Root());
  EXPECT_EQ(r.Data().ToByteArray(), QByteArray("abc"));
  r.LoadFromXml(make("Base64", 1 << 30, "abc")->Root()); // a lying size is never allocated
  // The same resource held "abc" a moment ago, so a rejected size also clears the earlier data.
  EXPECT_EQ(r.Data().size(), 0);
  // An unknown filter name raises an error, whereas a wrong size merely leaves the data empty.
  EXPECT_THROW(r.LoadFromXml(make("Uuencode", 3, "abc")->Root()), EResourceError);
}

TEST(Resource, MissingFilesAndOldInstallFolder) {
  QTemporaryDir dir;
  // This setting is global and has to be reset at the end of the test, or later tests would look
  // in a folder that is deleted with dir.
  SetProgramFolder(dir.path());
  WriteFile(dir.filePath(QStringLiteral("frames/f1.png")), "frame");
  TPerformanceDocument doc;
  TByteResource r;
  r.Owner = &doc;
  r.SetStorage(skExternal);
  auto xml = CreateXmlDocument(QStringLiteral("R"));
  xml->Root()->WriteString(QStringLiteral("Storage"), QStringLiteral("External"));
  xml->Root()->WriteString(QStringLiteral("Filename"),
                           QStringLiteral("c:\\program files (x86)\\Denvarik\\Quillaby\\frames\\f1.png"));
  r.LoadFromXml(xml->Root());
  // The stored path does not exist here. Its tail, frames\f1.png, is looked up below the program
  // folder instead, which leads to the file written above.
  EXPECT_EQ(r.Data().ToByteArray(), QByteArray("frame"));
  EXPECT_FALSE(r.IsMissing());

  TByteResource gone;
  gone.SetStorage(skExternal);
  auto xml2 = CreateXmlDocument(QStringLiteral("R"));
  xml2->Root()->WriteString(QStringLiteral("Storage"), QStringLiteral("External"));
  xml2->Root()->WriteString(QStringLiteral("Filename"), dir.filePath(QStringLiteral("none.png")));
  gone.LoadFromXml(xml2->Root());
  // Asking for the data of a missing file gives an empty stream and sets the missing mark; the
  // direct LoadFileToStream call below throws instead.
  EXPECT_EQ(gone.Data().size(), 0);
  EXPECT_TRUE(gone.IsMissing());
  EXPECT_THROW(gone.LoadFileToStream(), EFileNoExists);

  // Names from project files match the files whatever their case.
  struct Row {
    const char *Field, *Name;
  } rows[] = {{"Filename", "C:\\PROGRAM FILES\\Denvarik\\Quillaby\\Frames\\F1.PNG"},
              {"RelativeFilename", "FRAMES\\f1.Png"}};
  for (const Row &row : rows) {
    TByteResource any;
    any.SetStorage(skExternal);
    auto x = CreateXmlDocument(QStringLiteral("R"));
    x->Root()->WriteString(QStringLiteral("Storage"), QStringLiteral("External"));
    // One field is written per row, so the absolute and the relative name each have to find the
    // file alone.
    x->Root()->WriteString(QString::fromLatin1(row.Field), QString::fromLatin1(row.Name));
    any.LoadFromXml(x->Root());
    EXPECT_EQ(any.Data().ToByteArray(), QByteArray("frame")) << row.Name;
  }
  SetProgramFolder(QString());
}

TEST(Resource, ExternalPicturesHoldNothingAfterRelease) {
  QTemporaryDir dir;
  const QString file = WriteFile(dir.filePath(QStringLiteral("p.raw")), "123456");
  TByteResource r;
  r.SetStorage(skExternal);
  r.LoadFromFile(file, 0, 0, 0);
  {
    // The inner block ends the access before Release is called, so the bitmap is no longer in use
    // by then.
    TdtpBitmapAccess access(r);
    ASSERT_TRUE(access);
    EXPECT_EQ(access->Width(), 6);
  }
  r.Release();
  // An external resource can read its file again, so Release drops the encoded bytes as well as
  // the bitmap. An embedded one falls back to state 1, as the next test shows.
  EXPECT_EQ(r.GetState(), 0);
  EXPECT_EQ(r.MemorySize(), 0);
  // And it reads the file again when needed.
  TdtpBitmapAccess again(r);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Width(), 6);
}

TEST(Resource, StatesDecodeLazilyAndFailuresLeaveNoPicture) {
  TByteResource r;
  QBuffer src;
  src.setData("12345");
  src.open(QIODevice::ReadOnly);
  r.LoadFromStream(&src, QStringLiteral(".raw"), 0);
  EXPECT_EQ(r.GetState(), 1);
  // Loading must not decode; the first access below does.
  EXPECT_EQ(r.Decodes, 0);
  {
    TdtpBitmapAccess access(r);
    ASSERT_TRUE(access);
    EXPECT_EQ(access->Width(), 5);
    EXPECT_EQ(r.AccessCount(), 1);
  }
  EXPECT_EQ(r.AccessCount(), 0);
  // Ending the access lowers the count but keeps the bitmap, so the state remains 2 until
  // something releases it.
  EXPECT_EQ(r.GetState(), 2);
  EXPECT_EQ(r.DecodedSize(), 5);
  r.Release(); // embedded: only the decoded form goes
  EXPECT_EQ(r.GetState(), 1);
  QBuffer bad;
  bad.setData("bad!");
  bad.open(QIODevice::ReadOnly);
  r.LoadFromStream(&bad, QStringLiteral(".raw"), 0);
  EXPECT_THROW(r.DecodedBitmap(), EResourceError);
  EXPECT_FALSE(r.HasDecodedBitmap());
  TdtpResource base;
  EXPECT_EQ(base.DecodedBitmap(), nullptr); // no data: no picture, no error
  // Unlocking without a lock throws, but the count has already been lowered by then and stays at
  // -1.
  EXPECT_THROW(base.Unlock(), EResourceError);
  EXPECT_EQ(base.AccessCount(), -1);
}

TEST(Resource, AssignWithinOneDocumentGetsItsOwnStream) {
  QTemporaryDir dir;
  const QString file = WriteFile(dir.filePath(QStringLiteral("p.jpg")), "pixels");
  TPerformanceDocument doc;
  TByteResource a;
  a.Owner = &doc;
  a.SetStorage(skArchive);
  a.LoadFromFile(file, 0, 0, 0);
  TByteResource b;
  b.Owner = &doc;
  b.Assign(a);
  // The copy does not take over the stream name, as two resources writing to one stream would
  // overwrite each other. Flush then stores the bytes under a name of its own.
  EXPECT_TRUE(b.ArchiveName.isEmpty());
  b.Flush();
  ASSERT_FALSE(b.ArchiveName.isEmpty());
  EXPECT_NE(b.ArchiveName, a.ArchiveName);
  EXPECT_EQ(doc.Archive.Streams[b.ArchiveName], QByteArray("pixels"));
}

TEST(ResourceThread, TrimKeepsTenRecentAndTheBudget) {
  auto &thread = TdtpResourceThread::Instance();
  std::vector<std::unique_ptr<TByteResource>> list;
  // Eleven is one more than the ten recent resources that a trim spares, so exactly one can go.
  for (int i = 0; i < 11; ++i) {
    list.push_back(std::make_unique<TByteResource>());
    QBuffer src;
    src.setData(QByteArray(8, 'x'));
    src.open(QIODevice::ReadOnly);
    list.back()->LoadFromStream(&src, QStringLiteral(".raw"), 0);
    list.back()->DecodedBitmap();
  }
  // The first created is now the least recent (eleventh).
  EXPECT_EQ(thread.GetResources(10), list[0].get());
  thread.Trim();
  EXPECT_EQ(list[0]->GetState(), 1);
  for (int i = 1; i < 11; ++i) EXPECT_EQ(list[size_t(i)]->GetState(), 2);
  // Destroying a resource takes it off the shared list.
  list.pop_back(); // ten left: nothing is released
  list[1]->DecodedBitmap();
  thread.Trim();
  EXPECT_EQ(list[1]->GetState(), 2);

  // The most recent resource holding more than the budget keeps its memory; every other goes.
  list.clear();
  for (int i = 0; i < 11; ++i) {
    list.push_back(std::make_unique<TByteResource>());
    QBuffer src;
    src.setData(QByteArray(4, 'x'));
    src.open(QIODevice::ReadOnly);
    list.back()->LoadFromStream(&src, QStringLiteral(".raw"), 0);
    list.back()->DecodedBitmap();
  }
  // 600 << 20 is 629,145,600 bytes, more than the whole budget on its own. Resources 1 to 9 are
  // among the ten most recent and still lose their bitmaps, so the budget overrides that
  // protection, except for the most recent one.
  list.back()->Weight = int64_t(600) << 20;
  thread.Trim();
  EXPECT_EQ(list.back()->GetState(), 2);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(list[size_t(i)]->GetState(), 1) << i;
  // The thread trims only after more than 20 touches and 2 s; touching the first one does not count.
  for (int i = 0; i < 22; ++i) thread.Touch(list[size_t(i % 2)].get()); // at least 21 counted
  EXPECT_TRUE(thread.Tick(int64_t(1) << 40)); // a known start: trimmed now, count reset
  // Position 0 is already the most recent, so these 30 touches change nothing. The tick below is
  // refused although 5 seconds have passed.
  for (int i = 0; i < 30; ++i) thread.Touch(thread.GetResources(0));
  EXPECT_FALSE(thread.Tick((int64_t(1) << 40) + 5000));
  for (int i = 0; i < 22; ++i) thread.Touch(list[size_t(i % 2)].get()); // at least 21 counted
  EXPECT_FALSE(thread.Tick((int64_t(1) << 40) + 1000)); // too soon
  // The refused tick did not clear the count, so the same touches are enough once the time is up.
  EXPECT_TRUE(thread.Tick((int64_t(1) << 40) + 5000));
  // Four more seconds have passed, so the time would allow a trim; the missing touches prevent it.
  EXPECT_FALSE(thread.Tick((int64_t(1) << 40) + 9000)); // the count starts again
}

TEST(ResourceThread, StartsAndStops) {
  auto &thread = TdtpResourceThread::Instance();
  thread.Start();
  EXPECT_TRUE(thread.Running());
  TByteResource r; // created and used while the thread runs
  r.GetState();
  // The instance outlives this test, so a thread left running could trim resources while other
  // tests check their states.
  thread.Stop();
  EXPECT_FALSE(thread.Running());
}
