// Hostile page streams: a few hundred kilobytes of binary XML that inflate to millions of empty
// "Shape" elements. Each project is opened in a child process under a memory limit and a time
// bound; the page is refused as damaged, with its reason, or opens with every shape it holds.

#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/storage/sdstorage.h"
#include "engine/storage/xmlfactory.h"
#include "platform/core/exception.h"
#include "platform/xml/nativexml.h"
#include "platform/xml/xmltext.h"
#include "tests/engine/shapetestkit.h"
#include "tests/platform/xmlbinarykit.h"
#include "tests/timebound.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <sys/resource.h>

namespace {

// A document archive of three pages, page 2 holding Stream.
void WriteArchive(const QString &Path, const QByteArray &Stream) {
  TsdStorage s;
  auto put = [&s](const QString &Name, const QByteArray &Data) {
    QByteArray copy = Data;
    QBuffer b(&copy);
    b.open(QIODevice::ReadOnly);
    s.WriteStream(Name, b);
  };
  auto page = [](int N) {
    auto xml = CreateXmlDocument(QStringLiteral("PageK"));
    xml->Root()->WriteAttributeString(QStringLiteral("Index"), QString::number(N));
    return xml->WriteToBinaryString();
  };
  put(QStringLiteral("Index.xml"), CreateXmlDocument(QStringLiteral("Document"))->WriteToString());
  put(QStringLiteral("Page0001.xml"), page(1));
  put(QStringLiteral("Page0002.xml"), Stream);
  put(QStringLiteral("Page0003.xml"), page(3));
  s.SaveToFile(Path);
}

#if defined(ORV_SLOW_CHECKS)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

long VirtualBytes() {
  long pages = 0;
  if (FILE *f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return pages * 4096;
}

// In the child: opens the project under the limits and says on the error stream what page 2
// became; the exit code tells whether the limits held.
[[noreturn]] void OpenUnderLimits(const QString &Path) {
  // The sanitizers reserve terabytes of address space and need their own memory.
  if (!Sanitized) {
    mallopt(M_ARENA_MAX, 2);
    const rlim_t limit = rlim_t(VirtualBytes()) + (rlim_t(1536) << 20);
    const rlimit as{limit, limit};
    setrlimit(RLIMIT_AS, &as);
  }
  RegisterTestShapeClasses();
  RegisterPageClasses();
  QElapsedTimer clock;
  clock.start();
  TdtpDocument doc;
  doc.LoadFromFile(Path);
  QString said = QStringLiteral("opened");
  try {
    doc.SetCurrentPageIndex(1);
  } catch (const Exception &e) {
    said = QStringLiteral("refused: ") + e.Message();
  } catch (const std::exception &e) {
    said = QStringLiteral("failed: ") + QString::fromLocal8Bit(e.what());
  }
  TdtpPage *page = doc.Pages(1);
  std::fprintf(stderr, "%s; damaged %d; shapes %d\n", said.toUtf8().constData(), int(page->LoadFailed()),
               page->GetShapeCount());
  // Every refresh of the window's commands hit-tests the page.
  uint8_t kind = 0;
  for (int i = 0; i < 20; ++i) doc.HitTest(TPoint{10 + i, 10 + i}, kind);
  const qint64 ms = clock.elapsed();
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  const long peakMb = use.ru_maxrss / 1024;
  std::fprintf(stderr, "took %lld ms, peak %ld MB\n", static_cast<long long>(ms), peakMb);
  const bool quick = ms < TimeBoundMs(10000);
  const bool small = Sanitized || peakMb < 700;
  std::fflush(stderr);
  std::_Exit(quick && small ? 0 : 1);
}

TEST(PageBomb, HostilePagesAreRefusedOrOpenedWithinBoundedTimeAndMemory) {
  constexpr uint32_t Found = 2800000; // the elements of the bomb as it was found
  constexpr int Plain = int(Found) * 6;
  const struct {
    const char *Why;
    uint32_t Count;
    int Filler, Trailing;
    const char *Said;
  } rows[] = {
      {"the bomb as found: trailing bytes make up the packing ratio", Found, 0, Plain / 30,
       "refused: Invalid binary XML: data after the compressed payload; damaged 1; shapes 0"},
      {"four times larger", 4 * Found, 0, 4 * Plain / 30,
       "refused: Invalid binary XML: data after the compressed payload; damaged 1; shapes 0"},
      {"packed within the ratio by random bytes", Found, Plain / 30, 0,
       "refused: The page holds more than 50000 shapes; damaged 1; shapes 0"},
      {"within the node bound, beyond the shape bound", MaxPageShapes + 1, MaxPageShapes / 5, 0,
       "refused: The page holds more than 50000 shapes; damaged 1; shapes 0"},
      {"at the shape bound", MaxPageShapes, MaxPageShapes / 5, 0, "opened; damaged 0; shapes 50000"},
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("bomb.dat"));
  for (const auto &r : rows) {
    SCOPED_TRACE(r.Why);
    {
      const QByteArray stream = ShapeBomb(r.Count, r.Filler, r.Trailing);
      std::printf("%s: a page stream of %lld bytes\n", r.Why, static_cast<long long>(stream.size()));
      WriteArchive(path, stream);
    }
    // Forked with nothing but this thread running, the child starts with little memory.
    EXPECT_EXIT(OpenUnderLimits(path), ::testing::ExitedWithCode(0), r.Said);
  }
}

} // namespace
