// Project files on a real document: the round trip, the older forms, files that are no
// project, saves that fail and the load modes.

#include "app/program/projectfiles.h"
#include "tests/app/apptestenv.h"
#include "calendar/calendar.h"
#include "calendar/calendarshape.h"
#include "effects/effects.h"
#include "engine/document/document.h"
#include "engine/document/pageguides.h"
#include "engine/engine.h"
#include "engine/photos/cropbitmap.h"
#include "engine/pictures/resource.h"
#include "engine/shapes/polygonshape.h"
#include "engine/storage/sdstorage.h"
#include "engine/storage/xmlfactory.h"
#include "platform/core/folders.h"
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/jpegcodec.h"
#include "platform/xml/packedxml.h"

#include <QApplication>
#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/resource.h>

namespace {

// Runs saves and loads of a real document through TProjectFiles in a temporary folder, then checks
// the document, the settings and what a recording host was told. The fixture routes the document's
// additional-info callbacks into TProjectFiles, which is how calendar settings travel inside a
// project; a test may swap a callback to write a different form. Byte-level checks open the saved
// file as a storage whose "pagepfnew" stream is itself a storage, holding the page streams. The
// environment object is registered during static initialization, before the tests run, and is
// owned by googletest, so nothing here deletes it.
const auto *const Environment = ::testing::AddGlobalTestEnvironment(new TAppTestEnvironment);

// Stands in for the program's windows: questions get a preset answer instead of a dialog, and each
// notification is recorded, so a test can check what happened and also what did not.
class TFakeHost : public TProjectFilesHost {
public:
  // Errors and questions arrive here alike. An empty Messages list is therefore the proof that a
  // load or save reported nothing, and Answer is what AskSaveChanges gets back from its question.
  int ProjectMessage(const QString &Text, TMsgDlgType, TMsgDlgButtons) override {
    Messages << Text;
    return Answer;
  }
  // Names other than these two give an empty string. The %s is the place of the file name: with
  // y.ovp the question becomes "Save y.ovp?".
  QString Constant(const QString &Name) override {
    if (Name == QStringLiteral("save")) return QStringLiteral("Save %s?");
    if (Name == QStringLiteral("strStrona")) return QStringLiteral("Page");
    return QString();
  }
  void AddRecentFile(const QString &FileName) override { Recent << FileName; }
  // The hook runs while LoadProjectFile is still at work, which lets a test change the document as
  // the calendar step would, before the open has finished.
  void AfterProjectLoaded() override {
    ++AfterLoads;
    if (OnAfterLoad) OnAfterLoad();
  }
  // Takes the set names at the moment the calendar is started. Reading them after the load would
  // not show whether they were already in place by then. Without a Sets function nothing is
  // recorded.
  void StartProjectCalendar() override {
    if (Sets) StartedWithSets << Sets();
  }
  std::function<void()> OnAfterLoad;
  std::function<QString()> Sets;
  QStringList Messages, Recent, StartedWithSets;
  int Answer = mrOk;
  int AfterLoads = 0;
};

QByteArray ReadAll(const QString &Name) {
  QFile f(Name);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

// ASSERT_TRUE needs a void function and leaves only this helper: when the file can't be opened the
// test is marked failed, but its caller goes on.
void WriteAll(const QString &Name, const QByteArray &Bytes) {
  QFile f(Name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(Bytes);
}

QByteArray Compress(const QByteArray &Bytes) { return DeflateZlib(Bytes); }

using TStreams = std::map<QString, QByteArray>;

// Keyed by name, so two storages can be compared whatever the order of their streams.
TStreams AllStreams(TsdStorage &S) {
  TStreams streams;
  for (int i = 0; i < S.StreamCount(); ++i) {
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    S.ReadStream(S.StreamNames(i), b);
    streams[S.StreamNames(i)] = b.data();
  }
  return streams;
}

// The streams of the document inside a project file, as stored.
TStreams DocumentStreams(const QString &Name) {
  TsdStorage project;
  project.OpenFile(Name);
  QBuffer document;
  document.open(QIODevice::ReadWrite);
  project.ReadStream(QStringLiteral("pagepfnew"), document);
  TsdStorage inner;
  inner.LoadFromStream(document);
  return AllStreams(inner);
}

// Gives a page's content as XML for comparison, whichever form its stream is stored in. A page may
// not have been read yet, hence EnsureLoaded before it is written out.
QByteArray PageXml(TdtpPage &Page) {
  Page.EnsureLoaded();
  auto xml = CreateXmlDocument(QStringLiteral("PageK"));
  Page.SaveToXml(xml->Root());
  return xml->WriteToString();
}

class ProjectFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Files works on the fixture's own Doc, Host and Settings, so a test can change those directly
    // and see the effect in the next save or load.
    Files = std::make_unique<TProjectFiles>(Doc, Host, Settings);
    Doc.OnSaveAdditionalInfo = [this](TdtpDocument *, TXmlNode &N) { Files->DocumentSaveAdditionalInfo(N); };
    Doc.OnLoadAdditionalInfo = [this](TdtpDocument *, TXmlNode &N) { Files->DocumentLoadAdditionalInfo(N); };
  }
  // Two pages; the first of the given size with a rectangle, the second with two ellipses.
  void BuildDocument(float Width = 297, float Height = 210) {
    // AddShape puts a shape on the current page, so the page index has to be switched before each
    // group of shapes. The first page is current again at the end.
    Doc.SetPageCount(2);
    Doc.Pages(0)->SetPageWidth(Width);
    Doc.Pages(0)->SetPageHeight(Height);
    Doc.SetCurrentPageIndex(0);
    auto rect = std::make_unique<TdtpRectangleShape>();
    rect->SetBounds(10, 10, 100, 50);
    rect->SetFillColor(TColor(0x2040E0));
    Doc.AddShape(std::move(rect));
    Doc.SetCurrentPageIndex(1);
    for (int i = 0; i < 2; ++i) {
      auto e = std::make_unique<TdtpEllipseShape>();
      // Left, top, width and height: the ellipses span 20 to 45 and 50 to 75 across, so they don't
      // overlap.
      e->SetBounds(20.0f + 30 * i, 20, 25, 25);
      Doc.AddShape(std::move(e));
    }
    Doc.SetCurrentPageIndex(0);
  }
  // The document's own bytes, without the project container around them; the older file forms are
  // built from these.
  QByteArray DocumentStream() {
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    Doc.SaveToStream(b);
    return b.data();
  }
  QString Path(const char *Name) const { return Dir.filePath(QString::fromLatin1(Name)); }
  // Expects what BuildDocument made: one shape on the first page, two on the second. The modified
  // flag and undo count come last because showing a page may read it first, and that must not
  // count as an edit. The second page stays current afterwards.
  void ExpectLoadedDocument() {
    ASSERT_EQ(Doc.PageCount(), 2);
    Doc.SetCurrentPageIndex(0);
    EXPECT_EQ(Doc.GetShapeCount(), 1);
    Doc.SetCurrentPageIndex(1);
    EXPECT_EQ(Doc.GetShapeCount(), 2);
    EXPECT_FALSE(Doc.Modified());
    EXPECT_EQ(Doc.UndoCount(), 0);
  }

  QTemporaryDir Dir;
  TdtpDocument Doc;
  TFakeHost Host;
  TProgramSettings Settings;
  // Declared last and so destroyed first, while the document, host and settings it was built with
  // still exist.
  std::unique_ptr<TProjectFiles> Files;
};

TEST_F(ProjectFilesTest, SaveAndLoadRoundTrip) {
  const struct {
    float W, H;
    // Landscape, portrait and square. The preview follows the orientation and not the exact ratio:
    // 297 x 210 gives 300 x 200.
    QSize Preview;
  } pages[] = {{297, 210, {300, 200}}, {210, 297, {200, 300}}, {300, 300, {300, 300}}};
  for (const auto &p : pages) {
    Doc.RemoveAllPages();
    BuildDocument(p.W, p.H);
    Settings.Calendar.HolidaySet = QStringLiteral("Polska");
    Settings.Calendar.NewRecordYear = 2027;
    const QString name = Path("round.ovp");
    // A guide down the middle of page 1: an editing aid, absent from the preview.
    TdtpPageGuides &guides = Doc.Pages(0)->Guides();
    guides.SetGuide(guides.AddGuide(false), TFloatPoint{p.W / 2, 0}, TFloatPoint{p.W / 2, p.H});
    Doc.SetModified(true);
    ASSERT_TRUE(Files->SaveProjectFile(name));
    EXPECT_FALSE(Doc.Modified());
    EXPECT_EQ(Files->FileName, name);
    EXPECT_EQ(Host.Recent.last(), name);
    EXPECT_EQ(Doc.CurrentPageIndex(), 0);

    TsdStorage storage;
    storage.OpenFile(name);
    ASSERT_TRUE(storage.StreamExists(QStringLiteral("thumb")));
    ASSERT_TRUE(storage.StreamExists(QStringLiteral("pagepfnew")));
    QBuffer thumb;
    thumb.open(QIODevice::ReadWrite);
    storage.ReadStream(QStringLiteral("thumb"), thumb);
    const QImage preview = QImage::fromData(thumb.data(), "JPG");
    EXPECT_EQ(preview.size(), p.Preview) << p.W << " x " << p.H;
    // The samples run down the middle of the lower half, clear of the rectangle, which ends at 110
    // across and 60 down. On the 210 wide page the middle, 105, does cross the rectangle, but
    // sampling starts near 148 down. Blank paper has green near 255, and the margin down to 200
    // allows for JPEG loss; a guide drawn there would pull it lower.
    for (int y = preview.height() / 2; y < preview.height(); y += 10)
      EXPECT_GT(qGreen(preview.pixel(preview.width() / 2, y)), 200) << y;
    storage.Clear();

    // Wiped so that the values checked below can only come from the file. Both years are 0 here
    // and both must be 2027 after the load, from the NewRecordYear set before the save.
    Settings.Calendar.HolidaySet.clear();
    Settings.Calendar.Year = Settings.Calendar.NewRecordYear = 0;
    Files->FileName.clear();
    ASSERT_TRUE(Files->LoadProjectFile(name));
    ExpectLoadedDocument();
    EXPECT_FLOAT_EQ(Doc.Pages(0)->GetPageWidth(), p.W);
    EXPECT_EQ(Files->FileName, name);
    EXPECT_EQ(Settings.Calendar.HolidaySet, QStringLiteral("Polska"));
    EXPECT_EQ(Settings.Calendar.Year, 2027);
    EXPECT_EQ(Settings.Calendar.NewRecordYear, 2027);
    EXPECT_FLOAT_EQ(Doc.RenderDPI(), 300);
  }
  EXPECT_TRUE(Host.Messages.isEmpty());
}

TEST_F(ProjectFilesTest, OpensTheOlderForms) {
  BuildDocument();
  const QByteArray stream = DocumentStream();
  // A container with the compressed "pagepf".
  {
    TsdStorage s;
    QBuffer packed;
    // QBuffer ignores setData once it is open, so the bytes go in before open.
    packed.setData(Compress(stream));
    packed.open(QIODevice::ReadOnly);
    s.WriteStream(QStringLiteral("pagepf"), packed);
    s.SaveToFile(Path("old.ovp"));
  }
  // Here the document is the whole file, with no project container; the next file is the same
  // stream, compressed as a whole.
  Doc.SaveToFile(Path("bare.ovp"));
  WriteAll(Path("zlib.ovp"), Compress(stream));
  for (const char *name : {"old.ovp", "bare.ovp", "zlib.ovp"}) {
    // Emptied first, so the pages found afterwards come from the file and not from BuildDocument.
    Doc.RemoveAllPages();
    ASSERT_TRUE(Files->LoadProjectFile(Path(name))) << name;
    ExpectLoadedDocument();
    EXPECT_TRUE(Host.Messages.isEmpty()) << name;
  }
}

// The templates the program ships open, with their pages, placeholders and month grids.
TEST_F(ProjectFilesTest, ShippedTemplatesOpen) {
  struct Case {
    const char *File;
    int Pages, Photos, Calendars;
  } cases[] = {{"templates/Calendar 12 months.ovp", 12, 12, 12},
               {"templates/Three photos.ovp", 1, 3, 1},
               {"templates/Blank A4.ovp", 1, 0, 0},
               {"new/Blank A4.ovp", 1, 0, 0},
               {"newblank/Blank A4.ovp", 1, 0, 0}};
  for (const Case &c : cases) {
    Files->LoadMode = QStringLiteral("nowy");
    ASSERT_TRUE(Files->LoadProjectFile(ProgramFolder() + QString::fromLatin1(c.File))) << c.File;
    EXPECT_TRUE(Host.Messages.isEmpty()) << c.File;
    EXPECT_TRUE(Files->FileName.isEmpty()) << "a template opens unnamed";
    ASSERT_EQ(Doc.PageCount(), c.Pages) << c.File;
    int photos = 0, calendars = 0;
    for (int p = 0; p < Doc.PageCount(); ++p) {
      // GetShapeCount and Shapes refer to the current page, so each page is made current before
      // its shapes are counted.
      Doc.SetCurrentPageIndex(p);
      for (int i = 0; i < Doc.GetShapeCount(); ++i) {
        // Photo placeholders are recognized by name, calendars by type; each comparison adds 0 or
        // 1. The totals are for the whole document, for example 12 pages with one of each.
        photos += Doc.Shapes(i)->GetName() == u"Photo";
        calendars += dynamic_cast<TdtpCalendarShape *>(Doc.Shapes(i)) != nullptr;
      }
    }
    EXPECT_EQ(photos, c.Photos) << c.File;
    EXPECT_EQ(calendars, c.Calendars) << c.File;
  }
  EXPECT_TRUE(QFile::exists(ProgramFolder() + QStringLiteral("new/Blank A4.jpg")));
}

TEST_F(ProjectFilesTest, FilesThatAreNoProjectAreReported) {
  WriteAll(Path("stor.ovp"), QByteArray("STOR") + QByteArray(200, 'x'));
  WriteAll(Path("garbage.ovp"), QByteArray(300, '\x5A'));
  // 8,388,608 equal bytes pack into a small file. It is not loaded as a project but inflated
  // directly below, with a cap of 1,048,576 bytes, an eighth of its full size.
  WriteAll(Path("bomb.ovp"), Compress(QByteArray(8 << 20, 'a')));
  for (const char *name : {"stor.ovp", "garbage.ovp", "missing.ovp"}) {
    // Each pass starts with a named two-page project open, so the checks show that a failed load
    // leaves one page and no name instead of the previous project.
    BuildDocument();
    Files->FileName = Path("before.ovp");
    Host.Messages.clear();
    EXPECT_FALSE(Files->LoadProjectFile(Path(name))) << name;
    ASSERT_EQ(Host.Messages.size(), 1) << name;
    EXPECT_TRUE(Host.Messages[0].contains(QString::fromLatin1(name))) << Host.Messages[0].toStdString();
    EXPECT_EQ(Doc.PageCount(), 1);
    EXPECT_TRUE(Files->FileName.isEmpty());
    EXPECT_FALSE(Doc.Modified());
    EXPECT_TRUE(Host.Recent.isEmpty());
  }
  // Inflation stops at its cap.
  QFile bomb(Path("bomb.ovp"));
  ASSERT_TRUE(bomb.open(QIODevice::ReadOnly));
  EXPECT_THROW(InflateZlib(bomb, 1 << 20), EInvalidFile);
}

TEST_F(ProjectFilesTest, AFailedSaveKeepsTheOldFileAndTheModifiedFlag) {
  BuildDocument();
  const QString name = Path("keep.ovp");
  ASSERT_TRUE(Files->SaveProjectFile(name));
  const QByteArray old = ReadAll(name);
  Doc.SetCurrentPageIndex(0);
  // Leaves the document modified and with an undo step, both of which must outlive the failed
  // saves below.
  Doc.AddShape(std::make_unique<TdtpStarShape>());
  Host.Recent.clear();

  // A read-only file.
  QFile::setPermissions(name, QFileDevice::ReadOwner);
  // A name other than the target, so a failed save that took over the target's name would be
  // noticed.
  Files->FileName = Path("other.ovp");
  EXPECT_FALSE(Files->SaveProjectFile(name));
  EXPECT_EQ(ReadAll(name), old);
  EXPECT_TRUE(Doc.Modified());
  EXPECT_EQ(Files->FileName, Path("other.ovp"));
  EXPECT_TRUE(Host.Recent.isEmpty());
  ASSERT_EQ(Host.Messages.size(), 1);
  // Writable again, so that the next save can fail through the size limit alone.
  QFile::setPermissions(name, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

  // A write cut short, as on a full disk.
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  const rlimit old_limit = limit;
  // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored, it
  // turns into a failed write that the save can report.
  const auto handler = std::signal(SIGXFSZ, SIG_IGN);
  // Half the old file: for 10,000 bytes, writing stops at 5,000. Only the soft limit is lowered,
  // so the process may raise it again without extra rights.
  limit.rlim_cur = rlim_t(old.size() / 2);
  setrlimit(RLIMIT_FSIZE, &limit);
  const bool saved = Files->SaveProjectFile(name);
  // The limit applies to every file the process writes, so it is lifted and the handler put back
  // before any expectation can print. That is why the result is kept in a variable first.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, handler);
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadAll(name), old);
  EXPECT_TRUE(Doc.Modified());
  // Only keep.ovp is left: the interrupted save leaves no partial file beside it.
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files).size(), 1);

  // The undo list goes on working.
  EXPECT_GT(Doc.UndoCount(), 0);
}

// A save after a change to one page of a reopened project rewrites that page only: the other
// pages' streams and thumbnails go into the new file byte for byte, and every page reopens with
// its content, its photo's bytes those of the file it was taken from.
TEST_F(ProjectFilesTest, ASaveAfterOnePageChangedCarriesTheOtherPagesOver) {
  constexpr int Pages = 3;
  Doc.SetPageCount(Pages);
  std::vector<QByteArray> jpegs;
  for (int i = 0; i < Pages; ++i) {
    // Widths of 96, 104 and 112 and shifted reds make three different JPEGs, so a photo that ended
    // up on the wrong page would show. On the last picture red reaches 382; the carry falls on an
    // alpha bit that is already set, so the pixel stays opaque and red wraps to 126.
    TBitmap32 picture(96 + 8 * i, 64);
    for (int y = 0; y < picture.Height(); ++y)
      for (int x = 0; x < picture.Width(); ++x)
        picture.Pixel(x, y) = TColor32(0xFF000000u | uint32_t(x * 2 + i * 80) << 16 | uint32_t(y * 3) << 8 | 0x40);
    const QString file = Dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
    {
      // The inner scope closes the file, so everything is written before ReadAll fetches the
      // bytes.
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      WriteJpeg(&f, picture, {85, TJpegSubsampling::jss420});
    }
    jpegs.push_back(ReadAll(file));
    Doc.SetCurrentPageIndex(i);
    auto photo = std::make_unique<TdtpCropBitmap>();
    // The document takes over the shape in AddShape; this pointer reaches it afterwards. Photo
    // first, rectangle second gives them indexes 0 and 1, which the later steps rely on.
    TdtpCropBitmap *p = photo.get();
    Doc.AddShape(std::move(photo));
    p->SetBounds(10, 10, 120, 80);
    p->Image()->SetStorage(skEmbedded);
    ASSERT_TRUE(p->LoadPictureFile(file));
    auto rect = std::make_unique<TdtpRectangleShape>();
    rect->SetBounds(20, 150, 60, 30);
    Doc.AddShape(std::move(rect));
  }
  // Without stored thumbnails there would be no Thumb streams to compare.
  Doc.SetStoreThumbnails(true);
  const QString name = Path("pages.ovp");
  ASSERT_TRUE(Files->SaveProjectFile(name));
  const TStreams before = DocumentStreams(name);
  // Stream names count from one: Page0002 is the page with index 1, the one changed below.
  ASSERT_TRUE(before.count(QStringLiteral("Page0002.xml")) && before.count(QStringLiteral("Thumb0002.bmp")));

  ASSERT_TRUE(Files->LoadProjectFile(name));
  // Page 3's stored stream in the other form the reader takes, text XML: only a save that
  // carries the stored bytes over, instead of writing the page again, keeps it so.
  QByteArray page3 = [&] {
    auto xml = CreateXmlDocument(QStringLiteral("PageK"));
    xml->Root()->WriteAttributeString(QStringLiteral("Index"), QStringLiteral("3"));
    Doc.Pages(2)->SaveToXml(xml->Root());
    return xml->WriteToString();
  }();
  {
    QBuffer b(&page3);
    b.open(QIODevice::ReadOnly);
    // Written into the storage of the open document, after the load, because that is where the
    // next save takes the streams of unchanged pages from.
    Doc.Storage().WriteStream(QStringLiteral("Page0003.xml"), b);
  }
  Doc.SetCurrentPageIndex(1);
  // Moves the rectangle from 20 to 40, on the second page only.
  Doc.Shapes(1)->SetDocLeft(40);
  // Taken before the save, as the content expected after reopening. PageXml loads every page, so
  // the save must also tell a page that was merely read from one that was changed.
  std::vector<QByteArray> pages;
  for (int i = 0; i < Pages; ++i)
    pages.push_back(PageXml(*Doc.Pages(i)));
  ASSERT_TRUE(Files->SaveProjectFile(name));
  const TStreams after = DocumentStreams(name);
  for (const auto &[stream, bytes] : before) {
    ASSERT_TRUE(after.count(stream)) << stream.toStdString();
    // The second page's stream and thumbnail may differ, and so may the index; all other streams
    // must match byte for byte.
    const bool changed = stream.contains(QLatin1String("0002")) || stream == QStringLiteral("Index.xml");
    if (!changed) {
      EXPECT_TRUE(after.at(stream) == (stream == QStringLiteral("Page0003.xml") ? page3 : bytes))
          << stream.toStdString();
    }
  }
  EXPECT_TRUE(after.at(QStringLiteral("Page0002.xml")) != before.at(QStringLiteral("Page0002.xml")));

  ASSERT_TRUE(Files->LoadProjectFile(name));
  ASSERT_EQ(Doc.PageCount(), Pages);
  for (int i = 0; i < Pages; ++i) {
    EXPECT_EQ(PageXml(*Doc.Pages(i)), pages[size_t(i)]) << "page " << i + 1;
    auto *photo = dynamic_cast<TdtpCropBitmap *>(Doc.Pages(i)->GetShapes(0));
    ASSERT_TRUE(photo) << "page " << i + 1;
    // Equal to the original JPEG file, so the picture was not encoded again in either save.
    EXPECT_TRUE(photo->Image()->PictureData() == jpegs[size_t(i)]) << "page " << i + 1;
  }
  EXPECT_TRUE(Host.Messages.isEmpty());
}

// The project keeps the calendar language it was made in: opened where another language is the
// program's, it names its own. A project without one opens with the program's. Every open starts
// the project's calendar with the sets it names and nothing edited in it.
TEST_F(ProjectFilesTest, TheProjectKeepsItsCalendarLanguage) {
  TCalendarSettings &calendar = Settings.Calendar;
  Host.Sets = [&calendar] { return calendar.HolidaySet + u'/' + calendar.NameDaySet; };
  BuildDocument();
  calendar.Language = QStringLiteral("Polski");
  calendar.SetLocale(QLocale(QLocale::Polish, QLocale::Poland));
  calendar.HolidaySet = QStringLiteral("Polska");
  calendar.NameDaySet = QStringLiteral("Imieniny");
  ASSERT_TRUE(Files->SaveProjectFile(Path("polish.ovp")));
  // Without the value, as projects were written before.
  Doc.OnSaveAdditionalInfo = [](TdtpDocument *, TXmlNode &N) { N.WriteInteger(QStringLiteral("CurrentYear"), 2027); };
  // Holds just the year: no language and no set names.
  ASSERT_TRUE(Files->SaveProjectFile(Path("older.ovp")));

  calendar.Language = QStringLiteral("British English");
  calendar.SetLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
  calendar.HolidaySet = QStringLiteral("English");
  calendar.NameDaySet = QStringLiteral("(none)");
  // Raised beforehand so the load has something to clear.
  calendar.HolidaysEditedInProject = calendar.TableEditedInProject[etHoliday] = true;
  ASSERT_TRUE(Files->LoadProjectFile(Path("polish.ovp")));
  EXPECT_EQ(calendar.Locale().name(), QStringLiteral("pl_PL"));
  // The array counts from 0 and standaloneMonthName from 1; both mean January.
  EXPECT_EQ(calendar.FormatSettings().LongMonthNames[0], QLocale(QLocale::Polish).standaloneMonthName(1));
  EXPECT_TRUE(calendar.Language.isEmpty()) << "the dialog shows the item of the locale";
  EXPECT_EQ(Host.StartedWithSets, QStringList{QStringLiteral("Polska/Imieniny")});
  EXPECT_FALSE(calendar.HolidaysEditedInProject);
  EXPECT_FALSE(calendar.TablesEditedInProject());

  calendar.Language = QStringLiteral("Deutsch");
  calendar.SetLocale(QLocale(QLocale::German, QLocale::Germany));
  ASSERT_TRUE(Files->LoadProjectFile(Path("older.ovp")));
  // This project names no language, so the German choice made before the load stands, locale
  // included.
  EXPECT_EQ(calendar.Language, QStringLiteral("Deutsch"));
  EXPECT_EQ(calendar.Locale().name(), QStringLiteral("de_DE"));
  EXPECT_EQ(Host.StartedWithSets.size(), 2);
}

TEST_F(ProjectFilesTest, LoadModes) {
  BuildDocument();
  const QString name = Path("template.ovp");
  ASSERT_TRUE(Files->SaveProjectFile(name));
  Host.Recent.clear();
  Files->LoadMode = QStringLiteral("nowy");
  ASSERT_TRUE(Files->LoadProjectFile(name));
  EXPECT_TRUE(Files->FileName.isEmpty());
  EXPECT_TRUE(Host.Recent.isEmpty());
  // The "nowy" load runs the after-load step; the count must still be 1 after the "style" load
  // below.
  EXPECT_EQ(Host.AfterLoads, 1);
  Files->LoadMode = QStringLiteral("style");
  ASSERT_TRUE(Files->LoadProjectFile(name));
  EXPECT_EQ(Files->FileName, name);
  EXPECT_EQ(Host.Recent, QStringList{name});
  EXPECT_EQ(Host.AfterLoads, 1) << "the document settings and the calendar dialog are skipped";
  // Pages read only when they are first shown record no undo either.
  ExpectLoadedDocument();
}

// A project in a templates folder (or below it, or reached through a link) opens as a new
// unnamed project in every load mode, kept out of the recent files, and the calendar settings
// propose the year chosen before (the current one when none was) instead of the template's.
TEST_F(ProjectFilesTest, AProjectInATemplatesFolderOpensUnnamed) {
  BuildDocument();
  // Goes into all four files as the project's own year, apart from the years chosen in the cases.
  Settings.Calendar.Year = Settings.Calendar.NewRecordYear = 2016;
  ASSERT_TRUE(QDir().mkpath(Path("Templates/sub")));
  ASSERT_TRUE(QDir().mkpath(Path("TemplatesOther")));
  for (const char *name : {"Templates/a.ovp", "Templates/sub/b.ovp", "TemplatesOther/c.ovp", "d.ovp"})
    ASSERT_TRUE(Files->SaveProjectFile(Path(name))) << name;
  ASSERT_TRUE(QFile::link(Path("Templates"), Path("linked")));
  // "TemplatesOther" begins with the same letters but is a different folder, so a match must end
  // at a folder boundary. The second entry does not exist and must do no harm.
  Files->TemplateFolders = {Path("Templates") + QStringLiteral("/"), Path("missing/")};
  const int current = QDate::currentDate().year();
  struct TCase {
    const char *Name, *Mode;
    int Chosen;
    bool Template;
  } Cases[] = {{"Templates/a.ovp", "loadnew", 2027, true}, {"Templates/sub/b.ovp", "", 0, true},
               {"linked/a.ovp", "", 2030, true},           {"TemplatesOther/c.ovp", "", 2027, false},
               {"d.ovp", "loadnew", 2027, false},          {"d.ovp", "nowy", 2028, true}};
  for (const TCase &c : Cases) {
    Host.Recent.clear();
    Files->LoadMode = QString::fromLatin1(c.Mode);
    Settings.Calendar.Year = c.Chosen;
    ASSERT_TRUE(Files->LoadProjectFile(Path(c.Name))) << c.Name;
    EXPECT_EQ(Files->IsTemplate(Path(c.Name)), c.Template && QString::fromLatin1(c.Mode) != u"nowy") << c.Name;
    EXPECT_EQ(Files->FileName.isEmpty(), c.Template) << c.Name;
    EXPECT_EQ(Host.Recent.isEmpty(), c.Template) << c.Name;
    EXPECT_EQ(Settings.Calendar.Year, 2016) << c.Name << ": the project's own year, for the shift";
    EXPECT_EQ(Settings.Calendar.ProposedYear, c.Template ? (c.Chosen ? c.Chosen : current) : 0) << c.Name;
  }
  EXPECT_FALSE(Files->IsTemplate(QString()));
  EXPECT_FALSE(Files->IsTemplate(Path("Templates")));
}

// What the calendar step changes while a project opens (a year shifted, say) leaves the project
// unmodified yet is written by the next save, also on pages the person did not touch.
TEST_F(ProjectFilesTest, ChangesOfTheOpenAreKeptByTheNextSave) {
  BuildDocument();
  const QString name = Path("shifted.ovp");
  ASSERT_TRUE(Files->SaveProjectFile(name));
  Host.OnAfterLoad = [this] {
    // Pages may still be unread at this point, so they are loaded before a shape on the second one
    // is reached.
    Doc.LoadPages();
    Doc.Pages(1)->GetShapes(0)->SetBounds(70, 80, 25, 25);
  };
  ASSERT_TRUE(Files->LoadProjectFile(name));
  // Removed so that the reopen below doesn't move the shape again; the 70 and 80 then have to come
  // from the saved file.
  Host.OnAfterLoad = nullptr;
  EXPECT_FALSE(Doc.Modified());
  EXPECT_FALSE(Doc.Pages(0)->Modified()) << "an unchanged page keeps its stored stream";
  ASSERT_TRUE(Files->SaveProjectFile(Path("again.ovp")));
  ASSERT_TRUE(Files->LoadProjectFile(Path("again.ovp")));
  Doc.LoadPages();
  EXPECT_FLOAT_EQ(Doc.Pages(1)->GetShapes(0)->DocLeft(), 70);
  EXPECT_FLOAT_EQ(Doc.Pages(1)->GetShapes(0)->DocTop(), 80);
}

TEST_F(ProjectFilesTest, TheSaveQuestionNamesTheFile) {
  Files->FileName = Path("y.ovp");
  Host.Answer = mrCancel;
  EXPECT_EQ(Files->AskSaveChanges(), mrCancel);
  // The name appears without its folder.
  EXPECT_EQ(Host.Messages.last(), QStringLiteral("Save y.ovp?"));
  // An unnamed project leaves no place holder in the question.
  Files->FileName.clear();
  Files->AskSaveChanges();
  EXPECT_EQ(Host.Messages.last(), QStringLiteral("Save ?"));
}

TEST(PreviewSizeTest, FollowsThePageOrientation) {
  EXPECT_EQ(TProjectFiles::PreviewSize(297, 210), QSize(300, 200));
  EXPECT_EQ(TProjectFiles::PreviewSize(210, 297), QSize(200, 300));
  EXPECT_EQ(TProjectFiles::PreviewSize(300, 300), QSize(300, 300));
}

} // namespace
