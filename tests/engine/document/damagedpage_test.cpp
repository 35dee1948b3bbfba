// A page whose stream cannot be read keeps what the file held for it through every page
// command and its undo: its stored page and thumbnail streams go with it to its new number,
// and a save and a reopen give the same bytes back.

#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/storage/sdstorage.h"
#include "engine/storage/xmlfactory.h"
#include "platform/xml/nativexml.h"
#include "tests/engine/shapetestkit.h"

#include <QBuffer>
#include <functional>
#include <vector>
#include <gtest/gtest.h>

namespace {

QByteArray PageStream(int N, const QString &Name) {
  auto xml = CreateXmlDocument(QStringLiteral("PageK"));
  xml->Root()->WriteAttributeString(QStringLiteral("Index"), QString::number(N));
  xml->Root()->WriteString(QStringLiteral("Name"), Name);
  return xml->WriteToBinaryString();
}

// Page 2 of four ends half-way through its stream.
const QByteArray Broken = PageStream(2, QStringLiteral("A name long enough to be cut off")).chopped(12);
const QByteArray StoredThumb("stored thumbnail");

QByteArray Read(TdtpDocument &Doc, const QString &Name) {
  QBuffer b;
  b.open(QIODevice::ReadWrite);
  if (Doc.Storage().StreamExists(Name)) Doc.Storage().ReadStream(Name, b);
  return b.data();
}

// A damaged first page is raised once every page is made.
void Open(TdtpDocument &Doc, QIODevice &Stream) {
  Stream.seek(0);
  try {
    Doc.LoadFromStream(Stream);
  } catch (const Exception &) {
    EXPECT_TRUE(Doc.Pages(0) && Doc.Pages(0)->LoadFailed());
  }
}

void OpenDamaged(TdtpDocument &Doc) {
  TsdStorage s;
  auto put = [&s](const QString &Name, const QByteArray &Data) {
    QByteArray copy = Data;
    QBuffer b(&copy);
    b.open(QIODevice::ReadOnly);
    s.WriteStream(Name, b);
  };
  put(QStringLiteral("Index.xml"), CreateXmlDocument(QStringLiteral("Document"))->WriteToString());
  put(QStringLiteral("Page0001.xml"), PageStream(1, QStringLiteral("One")));
  put(QStringLiteral("Page0002.xml"), Broken);
  put(QStringLiteral("Thumb0002.bmp"), StoredThumb);
  put(QStringLiteral("Page0003.xml"), PageStream(3, QStringLiteral("Three")));
  put(QStringLiteral("Page0004.xml"), PageStream(4, QStringLiteral("Four")));
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  s.SaveToStream(out);
  Open(Doc, out);
}

// The names of the pages in order, "#" for the damaged one; the pages are read on the way.
QString Names(TdtpDocument &Doc) {
  QStringList names;
  for (int i = 0; i < Doc.PageCount(); ++i) {
    try {
      Doc.Pages(i)->EnsureLoaded();
    } catch (const std::exception &) {
    }
    names << (Doc.Pages(i)->LoadFailed() ? QStringLiteral("#") : Doc.Pages(i)->GetName());
  }
  return names.join(QLatin1Char(' '));
}

QString PageName(int At) { return QStringLiteral("Page%1.xml").arg(At + 1, 4, 10, QLatin1Char('0')); }
QString ThumbName(int At) { return QStringLiteral("Thumb%1.bmp").arg(At + 1, 4, 10, QLatin1Char('0')); }

// The damaged page's stored streams under each number At + 1, in the archive as it stands,
// after a save, and in the saved file opened again, where the pages are still damaged ones.
void ExpectStoredAt(TdtpDocument &Doc, const std::vector<int> &At, const QString &Order) {
  SCOPED_TRACE(Order.toStdString());
  for (int at : At) {
    EXPECT_EQ(Read(Doc, PageName(at)), Broken) << at;
    EXPECT_EQ(Read(Doc, ThumbName(at)), StoredThumb) << at;
  }
  QBuffer file;
  file.open(QIODevice::ReadWrite);
  Doc.SaveToStream(file);
  TdtpDocument back;
  Open(back, file);
  for (int at : At) {
    EXPECT_EQ(Read(Doc, PageName(at)), Broken) << at;
    EXPECT_EQ(Read(back, PageName(at)), Broken) << at;
    EXPECT_EQ(Read(back, ThumbName(at)), StoredThumb) << at;
  }
  EXPECT_EQ(Names(back), Order);
}

struct TPageCommand {
  const char *Name;
  std::function<void(TdtpDocument &)> Run;
  std::vector<int> DamagedAt;
  const char *Order;
};

class DamagedPageTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterTestShapeClasses();
    RegisterPageClasses();
  }
};

TEST_F(DamagedPageTest, KeepsItsStoredStreamsThroughEveryPageCommandAndItsUndo) {
  const std::vector<TPageCommand> commands = {
      {"moved to the front", [](TdtpDocument &D) { D.MovePage(1, 0); }, {0}, "# One Three Four"},
      {"moved to the end", [](TdtpDocument &D) { D.MovePage(1, 3); }, {3}, "One Three Four #"},
      {"a page inserted before", [](TdtpDocument &D) { D.InsertPage(0, nullptr); }, {2}, "1 One # Three Four"},
      {"a page inserted after", [](TdtpDocument &D) { D.InsertPage(2, nullptr); }, {1}, "One # 3 Three Four"},
      {"a page before deleted", [](TdtpDocument &D) { D.DeletePage(0); }, {0}, "# Three Four"},
      {"a page after deleted", [](TdtpDocument &D) { D.DeletePage(3); }, {1}, "One # Three"},
      {"a page moved across it forwards", [](TdtpDocument &D) { D.MovePage(0, 3); }, {0}, "# Three Four One"},
      {"a page moved across it backwards", [](TdtpDocument &D) { D.MovePage(3, 0); }, {2}, "Four One # Three"},
      {"a page copied before it", [](TdtpDocument &D) { D.CopyPage(0, 0); }, {2}, "One One # Three Four"},
      // The copy holds what the file holds for the damaged page, never an empty page.
      {"copied to the end", [](TdtpDocument &D) { D.CopyPage(1, 3); }, {1, 4}, "One # Three Four #"},
      {"copied to the front", [](TdtpDocument &D) { D.CopyPage(1, 0); }, {0, 2}, "# One # Three Four"},
  };
  const QString original = QStringLiteral("One # Three Four");
  for (const TPageCommand &c : commands) {
    // Shown before the command (marked damaged) or never shown (read by the command itself).
    for (const bool shown : {true, false}) {
      SCOPED_TRACE(std::string(c.Name) + (shown ? ", shown first" : ", never shown"));
      TdtpDocument doc;
      OpenDamaged(doc);
      if (shown) {
        EXPECT_ANY_THROW(doc.SetCurrentPageIndex(1));
        EXPECT_TRUE(doc.Pages(1)->LoadFailed());
      }
      doc.ClearUndo();
      c.Run(doc);
      for (int at : c.DamagedAt) {
        ASSERT_TRUE(doc.Pages(at));
        // Marked when read; a page the command did not need stays unread.
        EXPECT_TRUE(doc.Pages(at)->LoadFailed() || !doc.Pages(at)->IsLoaded()) << at;
      }
      ExpectStoredAt(doc, c.DamagedAt, QString::fromLatin1(c.Order));
      ASSERT_TRUE(doc.Undo());
      ExpectStoredAt(doc, {1}, original);
      ASSERT_TRUE(doc.Redo());
      ExpectStoredAt(doc, c.DamagedAt, QString::fromLatin1(c.Order));
    }
  }
}

// Moved twice, it leaves nothing of itself under the numbers it passed.
TEST_F(DamagedPageTest, MovedTwiceLeavesNothingUnderItsFormerNumbers) {
  TdtpDocument doc;
  OpenDamaged(doc);
  doc.MovePage(1, 0);
  doc.MovePage(0, 2);
  ExpectStoredAt(doc, {2}, QStringLiteral("One Three # Four"));
  EXPECT_NE(Read(doc, QStringLiteral("Page0001.xml")), Broken);
  EXPECT_NE(Read(doc, QStringLiteral("Page0002.xml")), Broken);
  EXPECT_TRUE(Read(doc, QStringLiteral("Thumb0001.bmp")).isEmpty());
  EXPECT_TRUE(Read(doc, QStringLiteral("Thumb0002.bmp")).isEmpty());
}

} // namespace
