#pragma once
// TImageScanner: the scans and searches of the image index on a worker thread of their own,
// with their own connection to "images.adb", so the window never waits for them. Requests
// are FillImage ("viewdir", "check", "templates"), SearchImageIndex and ListPictureFolders;
// each carries a generation. A new request stops the running one (it ends after the file in
// hand) and runs after it; Stop ends the running one the same way (ScanStopped). Results come
// back through the On... events, run on the thread that made the scanner and tagged with
// their generation; those of a generation that is no longer the latest can be dropped.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// One entry of a thumbnail view, sent by a scan.
struct TScanEntry {
  // "viewdir": the entry's place in the listing sent by Listed; -1 for an entry to append.
  int Index = -1;
  QString Path;       // the info text: full path (for "noimage", the project's path)
  QString BottomText; // the file name
  QString TopText;    // "0" (usage count not yet counted) or "none" (templates)
  // The stored thumbnail or the project's "thumb"; empty: the view reads Path itself.
  QByteArray Image;
};

// Events of one request, besides the scanner's own (run on the scanner's thread).
struct TRequestEvents {
  std::function<void(int Position, int Maximum)> OnProgress;
  // Failure is empty unless the request raised.
  std::function<void(bool Stopped, const QString &Failure)> OnDone;
};

// A job's report of its progress, callable on the worker thread.
using TJobProgress = std::function<void(int Position, int Maximum)>;

// Entries (files and folders) in every subfolder below Folder at every depth; the entries
// directly in Folder are not counted.
int CountSubfolderEntries(const QString &Folder);

class TImageScanner : public QObject {
public:
  // The worker opens SettingsFolder + "images.adb" on its first request; ReadOnly (a second
  // instance) writes nothing. NoImageFile is the picture of a project that cannot be read.
  TImageScanner(const QString &SettingsFolder, bool ReadOnly, const QString &NoImageFile, QObject *Parent = nullptr);
  // Stops the running request and waits for the worker.
  ~TImageScanner() override;

  // "viewdir": OnListed with every picture file of the folder at once, then OnEntriesReady with
  // the stored thumbnails from one query, then with the made ones (visible entries first),
  // indexing new and changed files. "check": indexes the files of every subfolder at every
  // depth (not those of Folder itself), with OnProgress per file. "templates": one entry per
  // "*.ovp" project of the folder with its "thumb", "noimage" for a bad project. Returns the
  // generation; -1 for an unknown mode.
  int FillImage(const QString &Folder, const QString &Mode, TRequestEvents Events = {});
  // Searches the folder (AllBelow: and every folder below it that holds pictures) for files
  // whose keywords or name hold every word of Text; matches come in batches of 100.
  int SearchImageIndex(const QString &Folder, bool AllBelow, const QString &Text);
  // OnFoldersListed with every folder below Root that holds a picture file: the direct
  // subfolders first, then depth first each one's own list.
  int ListPictureFolders(const QString &Root);

  // True while nothing runs or once a stop was asked.
  bool ScanStopped() const;
  void Stop();
  int Generation() const;
  // The entries of a "viewdir" listing now on screen; their thumbnails are made first.
  void SetVisibleRange(int Generation, int First, int Last);
  // Runs a job on the worker thread with its index connection (the rebuild dialog's jobs).
  // Fn receives the index (nil when it cannot be opened) and a progress report, and returns
  // a message, empty for success; Events.OnDone receives it as the failure.
  int RunJob(std::function<QString(class TImageIndex *, const TJobProgress &)> Fn, TRequestEvents Events = {});

  // Events, each with the generation of its request.
  std::function<void(int, const QString &Folder, const QStringList &Paths)> OnListed;
  std::function<void(int, const QList<TScanEntry> &Entries)> OnEntriesReady;
  std::function<void(int, int Position, int Maximum)> OnProgress;
  std::function<void(int, const QStringList &Folders)> OnFoldersListed;
  // Every request ends with OnFinished; Stopped when it ended early.
  std::function<void(int, bool Stopped)> OnFinished;
  std::function<void(int, const QString &Message)> OnFailed;

public:
  struct TShared;
  class TWorker;

private:
  int Post(std::function<void(TWorker &)> Job, TRequestEvents Events = {});

  std::shared_ptr<TShared> FShared;
  std::unique_ptr<class QThread> FThread;
  TWorker *FWorker = nullptr; // lives on FThread, deleted after it ends
};
