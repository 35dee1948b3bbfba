// The image library's speed goals: a folder of photo-like JPEGs (2000 x 1500, each over
// 100,000 bytes, no EXIF thumbnail; made once and kept in the temporary folder) indexed from
// scratch against vipsthumbnail -s 60 over the same files, a rescan of the unchanged folder
// against listing and stat-ing it, and the first screen of a never-seen and of an indexed
// folder (every name and the first 24 thumbnails).
//   bench_library [--quick]   --quick uses 200 files and fewer turns

#include "bench/goals.h"
#include "engine/pictures/rasterformats.h"
#include "library/imagescanner.h"
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/jpegcodec.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <random>
#include <sys/stat.h>

namespace {

constexpr int FirstScreen = 24;

// A smooth picture with fine grain; each file differs by its gradient and grain offset.
void MakePhotos(const QString &Folder, int Count) {
  QDir().mkpath(Folder);
  std::mt19937 Random(7);
  std::vector<int8_t> Grain(1 << 16);
  for (int8_t &G : Grain)
    G = int8_t(int(Random() % 41) - 20);
  TBitmap32 Picture(2000, 1500);
  for (int N = 0; N < Count; ++N) {
    const QString Name = Folder + QStringLiteral("/photo%1.jpg").arg(N, 4, 10, QLatin1Char('0'));
    if (QFileInfo(Name).size() > 100000)
      continue;
    for (int Y = 0; Y < 1500; ++Y) {
      TColor32 *Row = Picture.ScanLine(Y);
      for (int X = 0; X < 2000; ++X) {
        const int G = Grain[size_t((X * 31 + Y * 977 + N * 4099) & 0xFFFF)];
        auto C = [&](int Base) { return uint32_t(std::clamp(Base + G, 0, 255)); };
        Row[X] = TColor32(0xFF000000u | C((X + N * 13) % 2000 * 255 / 2000) << 16 | C(Y * 255 / 1500) << 8 |
                          C((X + Y + N * 7) % 256));
      }
    }
    QFile File(Name);
    File.open(QIODevice::WriteOnly);
    WriteJpeg(&File, Picture, TJpegWriteSettings{});
  }
}

// One "viewdir" request: Wait returns at its end, or once the first screen is in (every
// name and the first thumbnails) when FirstOnly is set; Finish then stops the rest and waits
// for the worker, outside the time taken.
class TScanRun {
public:
  TScanRun(TImageScanner &Scanner, const QString &Folder, bool FirstOnly) : FScanner(Scanner), FFirstOnly(FirstOnly) {
    FScanner.OnListed = [this](int, const QString &, const QStringList &Paths) {
      FListed = int(Paths.size());
      FHave.assign(Paths.size(), false);
    };
    FScanner.OnEntriesReady = [this](int, const QList<TScanEntry> &Entries) {
      for (const TScanEntry &E : Entries)
        if (E.Index >= 0 && E.Index < FirstScreen && !FHave[size_t(E.Index)])
          FHave[size_t(E.Index)] = true, ++FMade;
    };
    FScanner.OnFinished = [this](int, bool) { FDone = true; };
    const int G = FScanner.FillImage(Folder, QStringLiteral("viewdir"));
    FScanner.SetVisibleRange(G, 0, FirstScreen - 1);
  }
  void Wait() {
    while (!FDone && !(FFirstOnly && FListed >= 0 && FMade >= std::min(FirstScreen, FListed))) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      QThread::usleep(200);
    }
  }
  void Finish() {
    FScanner.Stop();
    while (!FDone)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }

private:
  TImageScanner &FScanner;
  const bool FFirstOnly;
  bool FDone = false;
  int FListed = -1, FMade = 0;
  std::vector<bool> FHave;
};

void Scan(TImageScanner &Scanner, const QString &Folder) {
  TScanRun Run(Scanner, Folder, false);
  Run.Wait();
  Run.Finish();
}

// A first screen timed up to its last thumbnail; the stop and the end of the worker's job
// come after, untimed.
struct TFirstScreenJob {
  std::unique_ptr<TImageScanner> Owned;
  std::unique_ptr<TScanRun> Run;
  void Start(TImageScanner &Scanner, const QString &Folder) {
    Run = std::make_unique<TScanRun>(Scanner, Folder, true);
    Run->Wait();
  }
  void Finish() {
    Run->Finish();
    Run.reset();
    Owned.reset();
  }
};

// A new scanner over a new settings folder: the index made from nothing.
void ScanNew(const QString &Settings, const QString &Folder) {
  TImageScanner Scanner(Settings, false, QString());
  Scan(Scanner, Folder);
}

void ListAndStat(const QString &Folder) {
  const QStringList Names = QDir(Folder).entryList(QDir::Files, QDir::Name);
  struct stat Info {};
  for (const QString &Name : Names)
    ::stat(QFile::encodeName(Folder + u'/' + Name).constData(), &Info);
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication App(argc, argv);
  const bool Quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const int Count = Quick ? 200 : 1000;
  const int Runs = Quick ? 1 : 3;
  RegisterRasterFormats();
  const QString Photos = QDir::tempPath() + QStringLiteral("/orv-bench-library-%1").arg(Count);
  std::printf("making %d photos in %s (kept for later runs)\n", Count, qPrintable(Photos));
  std::fflush(stdout);
  MakePhotos(Photos, Count);
  const QString Vips = FindProgram("ORV_VIPSTHUMBNAIL", QStringLiteral("vipsthumbnail"));
  QStringList Files;
  for (const QString &Name : QDir(Photos).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
    Files.append(Photos + u'/' + Name);
  const QStringList First(Files.mid(0, FirstScreen));

  QTemporaryDir Work;
  int Turn = 0;
  auto FreshSettings = [&] {
    const QString Dir = Work.filePath(QStringLiteral("settings%1").arg(++Turn));
    QDir().mkpath(Dir);
    return Dir;
  };
  auto VipsOver = [&](const QStringList &Of) {
    const QString Out = Work.filePath(QStringLiteral("vips%1").arg(++Turn));
    QDir().mkpath(Out);
    RunProgram(Vips, QStringList{QStringLiteral("-s"), QStringLiteral("60"), QStringLiteral("-o"),
                                 Out + QStringLiteral("/%s.jpg")} + Of);
  };

  std::printf("\nIndexing %d photos from scratch against vipsthumbnail -s 60\n", Count);
  if (Vips.isEmpty()) {
    GoalSkipped("index from scratch / vipsthumbnail", "vipsthumbnail not found");
    GoalSkipped("first screen of a new folder / vipsthumbnail on 24", "vipsthumbnail not found");
  } else {
    const std::vector<double> T = MedianTimesMs(
        {{"index from scratch", [&] { ScanNew(FreshSettings(), Photos); }}, {"vipsthumbnail", [&] { VipsOver(Files); }}},
        Runs);
    Goal("index from scratch / vipsthumbnail", T[0] / T[1], 1.5);
    std::printf("\nThe first screen (all names, %d thumbnails) of a never-seen folder\n", FirstScreen);
    TFirstScreenJob New;
    const std::vector<double> F = MedianTimesMs({{"first screen, new folder",
                                                  [&] {
                                                    New.Owned = std::make_unique<TImageScanner>(FreshSettings(), false, QString());
                                                    New.Start(*New.Owned, Photos);
                                                  },
                                                  [&] { New.Finish(); }},
                                                 {"vipsthumbnail on 24", [&] { VipsOver(First); }}},
                                                Runs + 2);
    Goal("first screen of a new folder / vipsthumbnail on 24", F[0] / F[1], 1.5);
  }

  std::printf("\nThe indexed folder against listing and stat-ing it\n");
  // The program keeps one scanner with its open index, as here.
  TImageScanner Kept(FreshSettings(), false, QString());
  Scan(Kept, Photos);
  TFirstScreenJob Indexed;
  const std::vector<double> R = MedianTimesMs({{"rescan unchanged", [&] { Scan(Kept, Photos); }},
                                               {"first screen, indexed", [&] { Indexed.Start(Kept, Photos); },
                                                [&] { Indexed.Finish(); }},
                                               {"list and stat", [&] { ListAndStat(Photos); }}},
                                              Runs + 4);
  const double List = R[2];
  Goal("rescan unchanged / list and stat", R[0] / List, 3.0);
  Goal("first screen of an indexed folder / list and stat", R[1] / List, 2.0);
  return GoalSummary();
}
