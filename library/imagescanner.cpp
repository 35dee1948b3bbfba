/*
 * Fills thumbnail lists, checks folders against the image index and searches it, all on one
 * low-priority thread. A request passes through Post, which gives it a generation number and
 * queues TWorker::Run; requests run one after another, and results return as queued calls on the
 * scanner's thread. Both sides share the atomics of TShared: a newer request, Stop or the
 * destructor changes them, and the running job notices between files. The worker opens the index
 * at first need and groups its writes in transactions that end with a batch, a folder or the job.
 */
#include "library/imagescanner.h"

#include "engine/pictures/raster.h"
#include "engine/storage/sdstorage.h"
#include "library/imageindex.h"
#include "library/imagesearch.h"
#include "library/indexcontent.h"
#include "platform/core/exception.h"
#include "platform/core/filetime.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QSet>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <optional>

namespace {

// A batch goes out at least this often, so the first thumbnails show at once.
constexpr qint64 FlushMs = 100;
// A search with 250 hits sends 100, 100 and 50; the rest goes out when the search ends or is
// stopped.
constexpr int SearchBatch = 100;
constexpr int TemplatesBatch = 3;

QString WithSlash(const QString &Folder) { return TImageIndex::FolderKey(QDir::fromNativeSeparators(Folder)); }

// The picture files of a folder (Folder ends with "/") as full paths in name order, case
// ignored, each with its last-write time. A ".msk" beside a picture of the same name is that
// frame's mask, part of the frame, and not listed.
std::vector<TFolderFile> PicturesOf(const QString &Folder) {
  QHash<QString, bool> ByExtension; // the registry's answer per lower-case extension
  std::vector<TFolderFile> Files = ListFolderFiles(Folder, [&](const QString &Name) {
    const QString Extension = ExtractFileExt(Name).toLower();
    auto It = ByExtension.constFind(Extension);
    if (It == ByExtension.cend())
      It = ByExtension.insert(Extension, IsPictureFile(Name));
    return *It;
  });
  // Lower-case names are made once and sorted with the index of their file, instead of being made
  // again for each comparison. Names that differ only in case fall back to the exact name, which
  // gives them a fixed order.
  std::vector<std::pair<QString, size_t>> Keys;
  Keys.reserve(Files.size());
  for (size_t I = 0; I < Files.size(); ++I)
    Keys.emplace_back(Files[I].Name.toLower(), I);
  std::sort(Keys.begin(), Keys.end(), [&](const auto &A, const auto &B) {
    const int Order = A.first.compare(B.first);
    return Order != 0 ? Order < 0 : Files[A.second].Name < Files[B.second].Name;
  });
  const QString Mask = QStringLiteral(".msk");
  QSet<QString> Framed; // lower-case names without extension of the pictures that are not masks
  // The set must be complete before masks are judged, because "oval.msk" sorts before "oval.png".
  // With both present "oval" is in the set and the mask is dropped; a lone "star.msk" stays.
  for (const auto &Key : Keys)
    if (!Key.first.endsWith(Mask))
      Framed.insert(Key.first.left(Key.first.size() - ExtractFileExt(Key.first).size()));
  std::vector<TFolderFile> Sorted;
  Sorted.reserve(Files.size());
  for (const auto &Key : Keys)
    if (!Key.first.endsWith(Mask) || !Framed.contains(Key.first.chopped(Mask.size())))
      Sorted.push_back({Folder + Files[Key.second].Name, Files[Key.second].ModifyNs});
  return Sorted;
}

QStringList SubfoldersOf(const QString &Folder) {
  QDir Dir(Folder);
  return Dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
}

// Halves go to the even number under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int RoundHalfEven(double X) { return int(std::nearbyint(X)); }

} // namespace

// Files of any kind and folders count, at every depth, but not what lies directly in Folder: a
// folder with one picture and a subfolder holding two files gives 2.
int CountSubfolderEntries(const QString &Folder) {
  int Count = 0;
  for (const QString &Sub : SubfoldersOf(WithSlash(Folder))) {
    QDirIterator It(WithSlash(Folder) + Sub, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (It.hasNext()) {
      It.next();
      ++Count;
    }
  }
  return Count;
}

// Held by scanner and worker together. StopAsked starts as true, so nothing counts as running
// before the first request, and the range 0 to -1 means that no row is on screen yet.
struct TImageScanner::TShared {
  std::atomic<int> Latest{0};
  std::atomic<bool> StopAsked{true};
  std::atomic<bool> Terminating{false};
  std::atomic<int> Pending{0}; // requests posted and not yet finished
  std::atomic<int> VisibleGeneration{0};
  std::atomic<int> VisibleFirst{0};
  std::atomic<int> VisibleLast{-1};
};

// Lives on the scanner's thread only while it is built and deleted; in between its methods run on
// the worker thread. The index, the transaction and the timer therefore need no lock.
class TImageScanner::TWorker : public QObject {
public:
  TWorker(TImageScanner &Scanner, std::shared_ptr<TShared> Shared, QString SettingsFolder, bool ReadOnly,
          QString NoImageFile)
      : FScanner(Scanner), FShared(std::move(Shared)), FSettingsFolder(std::move(SettingsFolder)),
        FReadOnly(ReadOnly), FNoImageFile(std::move(NoImageFile)) {}

  TImageScanner &Scanner() { return FScanner; }
  int G = 0; // generation of the job in hand

  // Reports to the scanner's and the request's events.
  void Progress(int Position, int Maximum) {
    Deliver(&TImageScanner::OnProgress, G, Position, Maximum);
    // The handler is copied into the call, because Run clears FEvents when the job ends, possibly
    // before the queued call is carried out.
    if (FEvents.OnProgress)
      QMetaObject::invokeMethod(
          &FScanner, [F = FEvents.OnProgress, Position, Maximum] { F(Position, Maximum); }, Qt::QueuedConnection);
  }

  // Runs the scanner's event on its own thread.
  template <class TEvent, class... TArgs> void Deliver(TEvent TImageScanner::*Event, TArgs... Args) {
    // Arguments are copied, while the event itself is looked up only when the call runs on the
    // scanner's thread. With the scanner as context, Qt drops calls still queued when it is
    // destroyed.
    QMetaObject::invokeMethod(
        &FScanner,
        [S = &FScanner, Event, Args...] {
          if (S->*Event)
            (S->*Event)(Args...);
        },
        Qt::QueuedConnection);
  }

  // StopAsked alone is not enough: Post clears it for the next request, and a job stopped earlier
  // would go on. The generation test keeps it stopped.
  bool Stopped() const { return FShared->StopAsked || FShared->Latest != G || FShared->Terminating; }

  // Opened on the worker thread at first use and then kept. If opening throws, FIndex stays empty
  // and the next call tries again.
  TImageIndex &Index() {
    if (!FIndex)
      FIndex = std::make_unique<TImageIndex>(FSettingsFolder, FReadOnly);
    return *FIndex;
  }
  TImageIndex *IndexOrNull() {
    try {
      return &Index();
    } catch (const Exception &) {
      return nullptr;
    }
  }
  bool ReadOnly() const { return FReadOnly; }

  // The rows of a folder by path; none when the folder has no row.
  QHash<QString, TIndexedFile> FolderRows(const QString &Folder, std::optional<int64_t> &TableID) {
    QHash<QString, TIndexedFile> Rows;
    // A second instance may find no index at all: it shows the folder without one.
    TImageIndex *I = FReadOnly ? IndexOrNull() : &Index();
    // An empty TableID tells the caller that the folder has no row yet; IndexFile fills it in with
    // the first file it writes.
    TableID = I ? I->FindFolder(Folder) : std::nullopt;
    if (TableID)
      for (TIndexedFile &Row : I->FolderFiles(*TableID))
        Rows.insert(Row.Path, std::move(Row));
    return Rows;
  }

  // The file index step: a new or changed file gets its row written (unless read-only).
  // Returns the row as it now stands.
  TIndexedFile IndexFile(const QString &Path, const QString &Folder, std::optional<int64_t> &TableID,
                         const TIndexedFile *Known, int64_t Modify) {
    TIndexedFile Row = Known ? *Known : TIndexedFile{};
    Row.Path = Path;
    // Any difference counts, not just a newer time, so a file replaced by an older copy is read
    // again.
    if (Known && Known->Modify == Modify)
      return Row;
    if (FReadOnly) {
      // Shown, not stored: the view reads the file itself.
      Row.Keywords = ReadIndexedContent(Path).Keywords;
      Row.Thumb.clear();
      return Row;
    }
    const TIndexedContent Content = ReadIndexedContent(Path);
    Row.Modify = Modify;
    Row.Keywords = Content.Keywords;
    Row.Thumb = Content.Thumb;
    // TableID is the caller's variable, so the folder row is looked up or added once and then
    // serves the other files of the folder.
    if (!TableID)
      TableID = Index().EnsureFolder(Folder);
    Row.TableID = TableID.value_or(0);
    Begin();
    // UpdateFile goes by path, so the Known that ViewDir passes, with only a path and a time, is
    // sufficient.
    if (Known)
      Index().UpdateFile(Row);
    else
      Row.ID = Index().InsertFile(Row);
    return Row;
  }

  // Writes are grouped in transactions that end with each batch sent.
  void Begin() {
    if (!FTransaction)
      FTransaction = std::make_unique<TSqliteTransaction>(Index().Database());
  }
  void Commit() {
    if (FTransaction) {
      FTransaction->Commit();
      FTransaction.reset();
    }
  }

  // An empty batch still commits, so the closing call of a job also stores rows that produced no
  // entry. The rows are committed before the entries are announced, and the flush time starts
  // anew.
  void Send(QList<TScanEntry> &Batch) {
    Commit();
    if (!Batch.isEmpty())
      Deliver(&TImageScanner::OnEntriesReady, G, Batch);
    Batch.clear();
    FSent.restart();
  }

  // Lists the folder, sends the stored thumbnails of unchanged files as the query steps
  // through them (at once when the rows on screen are all in hand), then makes the missing
  // ones, those on screen first.
  void ViewDir(const QString &Folder) {
    const std::vector<TFolderFile> Files = PicturesOf(Folder);
    QStringList Paths;
    Paths.reserve(qsizetype(Files.size()));
    QHash<QString, int> Positions;
    Positions.reserve(qsizetype(Files.size()));
    for (const TFolderFile &File : Files) {
      Positions.insert(File.Name, int(Paths.size()));
      Paths.append(File.Name);
    }
    // Goes out before any entry, because the Index of an entry is a position in this list.
    Deliver(&TImageScanner::OnListed, G, Folder, Paths);
    // A second instance may find no index at all: it shows the folder without one.
    TImageIndex *I = FReadOnly ? IndexOrNull() : &Index();
    std::optional<int64_t> TableID = I ? I->FindFolder(Folder) : std::nullopt;
    std::vector<int64_t> Stored(Files.size(), NoRow); // the row's Modify, StoredShown once sent
    QList<TScanEntry> Batch;
    TVisibleCount Visible;
    if (TableID)
      I->ReadFolderThumbs(*TableID, [&](const QString &Path, int64_t Modify, const QByteArray &Thumb) {
        if (Stopped())
          return false;
        // Rows of files that are no longer in the folder have no position and are passed over;
        // they stay in the index.
        const int At = Positions.value(Path, -1);
        if (At < 0 || Stored[size_t(At)] == StoredShown)
          return true;
        // The old time is kept as a sign that a row exists. Such a file is later updated, while
        // one still at NoRow is inserted.
        if (Modify != Files[size_t(At)].ModifyNs) {
          Stored[size_t(At)] = Modify;
          return true;
        }
        Stored[size_t(At)] = StoredShown;
        Batch.append(Entry(At, Path, Thumb));
        if (Visible.AllShown(*FShared, G, Stored, At))
          Send(Batch);
        return true;
      });
    Send(Batch);
    std::vector<int> Missing;
    for (size_t N = 0; N < Files.size(); ++N)
      if (Stored[N] != StoredShown)
        Missing.push_back(int(N));
    // Counted from all files, not just the missing ones: 100 files give batches of 33, and a
    // single file gives 0.33, rounded to 0 and raised to 1.
    const int PerBatch = std::max(1, RoundHalfEven(Paths.size() / 3.0));
    std::vector<bool> Done(size_t(Paths.size()), false);
    for (size_t Made = 0; Made < Missing.size(); ++Made) {
      // Must come before any file is made: after a stop during the reading above, files whose rows
      // were not reached still stand at NoRow and would be inserted a second time.
      if (Stopped())
        break;
      // The visible range may change while the loop runs, so the next file is chosen anew each
      // time. Done makes sure that each missing file is taken once.
      const int N = NextMissing(Missing, Done);
      Done[size_t(N)] = true;
      TIndexedFile Known;
      Known.Path = Paths[N];
      Known.Modify = Stored[size_t(N)];
      const TIndexedFile Row =
          IndexFile(Paths[N], Folder, TableID, Known.Modify == NoRow ? nullptr : &Known, Files[size_t(N)].ModifyNs);
      Batch.append(Entry(N, Paths[N], Row.Thumb));
      if (Batch.size() >= PerBatch || FSent.elapsed() >= FlushMs || VisibleDone(Missing, Done))
        Send(Batch);
    }
    Send(Batch);
  }

  // Marks of the stored rows while a folder's thumbnails are read.
  static constexpr int64_t NoRow = INT64_MIN, StoredShown = INT64_MIN + 1;

  // Counts the rows on screen whose stored thumbnails are sent; tells once when all are.
  struct TVisibleCount {
    int First = 0, Last = -1, Shown = 0;
    bool Told = false;
    // After row At was sent.
    bool AllShown(const TShared &Shared, int G, const std::vector<int64_t> &Stored, int At) {
      if (Told || Shared.VisibleGeneration != G)
        return false;
      // The range is cut to the list: rows 0 to 11 on screen with 5 files become 0 to 4, and the
      // fifth thumbnail sent completes it.
      const int F = std::max(0, int(Shared.VisibleFirst)), L = std::min(int(Shared.VisibleLast), int(Stored.size()) - 1);
      if (F != First || L != Last) {
        First = F, Last = L;
        // After scrolling the count starts over from Stored, so the caller has to mark row At as
        // StoredShown before calling.
        Shown = 0;
        for (int N = F; N <= L; ++N)
          Shown += Stored[size_t(N)] == StoredShown;
      } else if (At >= F && At <= L) {
        ++Shown;
      }
      // Once told, the remaining stored thumbnails are collected into one batch. An empty range
      // never counts as complete.
      return Told = F <= L && Shown >= L - F + 1;
    }
  };

  // The next missing entry, those on screen first.
  int NextMissing(const std::vector<int> &Missing, const std::vector<bool> &Done) const {
    // A range reported for another generation belongs to another list, so its positions are
    // ignored and the files are taken in list order.
    if (FShared->VisibleGeneration == G) {
      const int First = FShared->VisibleFirst, Last = FShared->VisibleLast;
      for (const int I : Missing)
        if (I >= First && I <= Last && !Done[size_t(I)])
          return I;
    }
    for (const int I : Missing)
      if (!Done[size_t(I)])
        return I;
    return Missing.front();
  }
  // True when every missing entry on screen is made (checked once per file; the lists are short).
  bool VisibleDone(const std::vector<int> &Missing, const std::vector<bool> &Done) const {
    if (FShared->VisibleGeneration != G)
      return false;
    const int First = FShared->VisibleFirst, Last = FShared->VisibleLast;
    // Without a missing file on screen there is nothing to hurry for, and the batch waits for its
    // size or time.
    bool Any = false;
    for (const int I : Missing)
      if (I >= First && I <= Last) {
        if (!Done[size_t(I)])
          return false;
        Any = true;
      }
    // Once sent, later files stay batched until the next flush.
    if (Any && !FVisibleSent) {
      FVisibleSent = true;
      return true;
    }
    return false;
  }

  // Search hits and templates pass -1 as Index, since they have no position in a list sent
  // beforehand.
  TScanEntry Entry(int Index, const QString &Path, const QByteArray &Image, const QString &Top = QStringLiteral("0")) {
    TScanEntry E;
    E.Index = Index;
    E.Path = Path;
    E.BottomText = QFileInfo(Path).fileName();
    E.TopText = Top;
    E.Image = Image;
    return E;
  }

  // Visits the subfolders of Root but not the pictures directly in it. Position is passed by
  // reference, so progress runs on through all levels.
  void Check(const QString &Root, int &Position, int Maximum) {
    for (const QString &Sub : SubfoldersOf(Root)) {
      const QString Folder = Root + Sub + u'/';
      std::optional<int64_t> TableID;
      const QHash<QString, TIndexedFile> Rows = FolderRows(Folder, TableID);
      for (const TFolderFile &File : PicturesOf(Folder)) {
        if (Stopped())
          return;
        const auto It = Rows.constFind(File.Name);
        IndexFile(File.Name, Folder, TableID, It == Rows.cend() ? nullptr : &*It, File.ModifyNs);
        Progress(++Position, Maximum);
        // No batches are sent here, so the transaction is ended about once a second instead;
        // otherwise a large folder would keep it open to its end.
        if (FSent.elapsed() >= 1000) {
          Commit();
          FSent.restart();
        }
      }
      Commit();
      Check(Folder, Position, Maximum);
      if (Stopped())
        return;
    }
  }

  void Templates(const QString &Folder) {
    QDir Dir(Folder);
    const QStringList Names = Dir.entryList({QStringLiteral("*.ovp")}, QDir::Files,
                                            QDir::Name | QDir::IgnoreCase);
    QList<TScanEntry> Batch;
    for (const QString &Name : Names) {
      // Stop does not end this job; a newer request or the destructor does.
      if (FShared->Terminating || FShared->Latest != G)
        break;
      const QString Path = Folder + Name;
      TsdStorage Storage;
      try {
        Storage.OpenFile(Path);
        // A template without this stream gets no entry at all, while one that fails to open or
        // read is shown with the substitute picture.
        if (Storage.StreamExists(QStringLiteral("thumb"))) {
          QByteArray Bytes;
          QBuffer Buffer(&Bytes);
          Buffer.open(QIODevice::ReadWrite);
          Storage.ReadStream(QStringLiteral("thumb"), Buffer);
          Batch.append(Entry(-1, Path, Bytes, QStringLiteral("none")));
        }
      } catch (const Exception &) {
        Batch.append(Entry(-1, Path, NoImage(), QStringLiteral("none")));
      }
      Storage.Clear();
      if (Batch.size() >= TemplatesBatch)
        Send(Batch);
    }
    Send(Batch);
  }

  QByteArray NoImage() {
    // Read at first need and kept. If the file cannot be opened the result is empty, and the next
    // call tries again.
    if (FNoImage.isEmpty()) {
      QFile File(FNoImageFile);
      if (File.open(QIODevice::ReadOnly))
        FNoImage = File.readAll();
    }
    return FNoImage;
  }

  QStringList ListFolders(const QString &Root) {
    QStringList Result;
    ListFoldersInto(Root, Result);
    return Result;
  }
  void ListFoldersInto(const QString &Root, QStringList &List) {
    const QStringList Subs = SubfoldersOf(Root);
    // All folders of one level are listed before any deeper one: a, b and a/c come out in this
    // order. A folder without pictures is left out, but its subfolders are still visited.
    for (const QString &Sub : Subs)
      if (!PicturesOf(Root + Sub + u'/').empty())
        List.append(Root + Sub);
    for (const QString &Sub : Subs) {
      if (Stopped())
        return;
      ListFoldersInto(Root + Sub + u'/', List);
    }
  }

  void Search(const QString &Folder, bool AllBelow, const QString &Text) {
    const QStringList Words = SplitSearchWords(Text);
    if (Words.isEmpty())
      return;
    QStringList Folders;
    if (AllBelow)
      Folders = ListFolders(Folder);
    // The chosen folder itself comes last, after those below it; without AllBelow it is the only
    // one.
    Folders.append(Folder);
    QList<TScanEntry> Batch;
    const bool Single = Folders.size() == 1;
    for (int F = 0; F < Folders.size() && !Stopped(); ++F) {
      const QString Dir = WithSlash(Folders[F]);
      std::optional<int64_t> TableID;
      const QHash<QString, TIndexedFile> Rows = FolderRows(Dir, TableID);
      const std::vector<TFolderFile> Files = PicturesOf(Dir);
      // A single folder reports every tenth file: 45 files give 4.5, rounded to 4, and the steps
      // at 10, 20, 30 and 40 reach it. Several folders report one step each.
      const int Maximum = Single ? std::max(1, RoundHalfEven(double(Files.size()) / 10.0)) : int(Folders.size());
      for (size_t I = 0; I < Files.size(); ++I) {
        if (Stopped())
          break;
        const QString &Path = Files[I].Name;
        const auto It = Rows.constFind(Path);
        // New and changed files are indexed on the way, so the words are compared with the current
        // keywords even in a folder never shown before.
        const TIndexedFile Row = IndexFile(Path, Dir, TableID, It == Rows.cend() ? nullptr : &*It, Files[I].ModifyNs);
        if (MatchesSearch(Words, Row.Keywords, QFileInfo(Path).fileName())) {
          Batch.append(Entry(-1, Path, Row.Thumb));
          if (Batch.size() >= SearchBatch)
            Send(Batch);
        }
        if (Single && (I + 1) % 10 == 0)
          Progress(int(I + 1) / 10, Maximum);
      }
      Commit();
      if (!Single)
        Progress(F + 1, Maximum);
    }
    Send(Batch);
  }

  // Runs one request unless a later one replaced it.
  void Run(int Generation, const std::function<void(TWorker &)> &Job, const TRequestEvents &Events) {
    G = Generation;
    FEvents = Events;
    bool WasStopped = true;
    QString Failure;
    // A request replaced while it waited skips its job but still passes through the lines below,
    // so Pending stays right and its finish is reported as stopped.
    if (!FShared->Terminating && FShared->Latest == G) {
      FSent.start();
      FVisibleSent = false;
      try {
        Job(*this);
        // Stores what the job wrote since its last batch, also after a stop. Inside the try, a
        // failing commit is reported like any other failure.
        Commit();
        WasStopped = Stopped();
      } catch (const std::exception &E) {
        // The open transaction is given up without a commit, so the next job does not continue in
        // it.
        FTransaction.reset();
        const auto *Own = dynamic_cast<const Exception *>(&E);
        Failure = Own ? Own->Message() : QString::fromLocal8Bit(E.what());
        Deliver(&TImageScanner::OnFailed, G, Failure);
      }
    }
    // Lowered before the finish is announced, so a handler that asks ScanStopped no longer counts
    // this request.
    --FShared->Pending;
    Deliver(&TImageScanner::OnFinished, G, WasStopped);
    if (FEvents.OnDone)
      QMetaObject::invokeMethod(
          &FScanner, [F = FEvents.OnDone, WasStopped, Failure] { F(WasStopped, Failure); }, Qt::QueuedConnection);
    FEvents = {};
  }

  // The failure of a job that reports one itself.
  void Fail(const QString &Message) { throw EDatabaseError(Message); }

private:
  TImageScanner &FScanner;
  std::shared_ptr<TShared> FShared;
  QString FSettingsFolder;
  bool FReadOnly;
  QString FNoImageFile;
  QByteArray FNoImage;
  std::unique_ptr<TImageIndex> FIndex;
  // Declared after FIndex and so destroyed before it, as the transaction works on the database the
  // index owns.
  std::unique_ptr<TSqliteTransaction> FTransaction;
  QElapsedTimer FSent;
  // Mutable because VisibleDone is const and notes here that the rows on screen went out; Run
  // resets it for each job.
  mutable bool FVisibleSent = false;
  TRequestEvents FEvents;
};

TImageScanner::TImageScanner(const QString &SettingsFolder, bool ReadOnly, const QString &NoImageFile,
                             QObject *Parent)
    : QObject(Parent), FShared(std::make_shared<TShared>()), FThread(std::make_unique<QThread>()) {
  qRegisterMetaType<TScanEntry>();
  qRegisterMetaType<QList<TScanEntry>>();
  FThread->setObjectName(QStringLiteral("ImageScanner"));
  // Created without a parent, since Qt does not move an object with a parent to another thread.
  FWorker = new TWorker(*this, FShared, SettingsFolder, ReadOnly, NoImageFile);
  FWorker->moveToThread(FThread.get());
  FThread->start(QThread::LowPriority);
}

TImageScanner::~TImageScanner() {
  // Set first, so that a running job ends at its next test; quit takes effect only once that job
  // returns. The worker may be deleted only after the wait, when its thread no longer uses it.
  FShared->Terminating = true;
  FThread->quit();
  FThread->wait();
  delete FWorker;
}

int TImageScanner::Post(std::function<void(TWorker &)> Job, TRequestEvents Events) {
  // The new generation must be set before StopAsked is cleared. The other way round, a job just
  // stopped could find the flag false and its own number still the latest, and would carry on.
  const int Generation = ++FShared->Latest;
  FShared->StopAsked = false;
  // Raised before the call is queued, so the worker cannot lower it first.
  ++FShared->Pending;
  QMetaObject::invokeMethod(
      FWorker, [W = FWorker, Generation, Job = std::move(Job), Events = std::move(Events)] { W->Run(Generation, Job, Events); }, Qt::QueuedConnection);
  return Generation;
}

int TImageScanner::FillImage(const QString &Folder, const QString &Mode, TRequestEvents Events) {
  const QString Dir = WithSlash(Folder);
  if (Mode == u"viewdir")
    return Post([Dir](TWorker &W) { W.ViewDir(Dir); }, std::move(Events));
  if (Mode == u"check")
    return Post([Dir](TWorker &W) {
      // Counting walks the whole tree, so it is done inside the job and does not hold up the
      // caller.
      int Position = 0;
      const int Maximum = CountSubfolderEntries(Dir);
      W.Progress(0, Maximum);
      W.Check(Dir, Position, Maximum);
    }, std::move(Events));
  if (Mode == u"templates")
    return Post([Dir](TWorker &W) { W.Templates(Dir); }, std::move(Events));
  // An unknown mode posts nothing, and the request in hand goes on undisturbed.
  return -1;
}

int TImageScanner::SearchImageIndex(const QString &Folder, bool AllBelow, const QString &Text) {
  const QString Dir = WithSlash(Folder);
  return Post([Dir, AllBelow, Text](TWorker &W) { W.Search(Dir, AllBelow, Text); });
}

int TImageScanner::ListPictureFolders(const QString &Root) {
  const QString Dir = WithSlash(Root);
  return Post([Dir](TWorker &W) {
    // After a stop the list holds only the folders found so far; OnFinished, which follows, tells
    // that it was stopped.
    const QStringList Folders = W.ListFolders(Dir);
    W.Deliver(&TImageScanner::OnFoldersListed, W.G, Folders);
  });
}

int TImageScanner::RunJob(std::function<QString(TImageIndex *, const TJobProgress &)> Fn, TRequestEvents Events) {
  return Post(
      [Fn = std::move(Fn)](TWorker &W) {
        // Fn runs on the worker thread and gets a null index when none can be opened. An empty
        // result means success; any other text is thrown and reaches OnFailed and OnDone.
        const QString Message = Fn(W.IndexOrNull(), [&W](int Position, int Maximum) { W.Progress(Position, Maximum); });
        if (!Message.isEmpty())
          W.Fail(Message);
      },
      std::move(Events));
}

// True as soon as a stop is asked for, even while the job is still finishing its current file.
bool TImageScanner::ScanStopped() const { return FShared->StopAsked || FShared->Pending == 0; }

void TImageScanner::Stop() { FShared->StopAsked = true; }

int TImageScanner::Generation() const { return FShared->Latest; }

void TImageScanner::SetVisibleRange(int Generation, int First, int Last) {
  // The generation is written last: a worker that finds its own number there for the first time
  // also finds the range that belongs to it.
  FShared->VisibleFirst = First;
  FShared->VisibleLast = Last;
  FShared->VisibleGeneration = Generation;
}
