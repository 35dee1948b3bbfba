#pragma once
// One shared pool of worker threads for row-parallel pixel work. Rows are handed out
// one at a time through an atomic counter; the caller blocks until every row is done.
// The work runs on the workers, not on the calling thread, except when Run is called from a
// worker itself (nested work then runs inline to avoid a deadlock) and for a job of at most
// one worker's share (MinRows above 1 and no more rows than that), which runs inline too, and
// while another thread's jobs leave workers to others (TSpare): a thread without a TSpare of its
// own then works its rows itself, on the processor left to it, until that is over, and hands
// the rest to the workers.
// Idle workers watch for the next job for two milliseconds before they sleep, and a
// job is over when its rows are: a worker that wakes late finds it closed.

#include <algorithm>
#include <functional>

class TRowPool {
public:
  // The process-wide pool; created on first use with a worker for each processor the process
  // may run on (UsableProcessorCount).
  static TRowPool &Instance();

  // Calls Row(y) for every y in [First, Last) on the workers and waits for all of them.
  // An exception thrown by Row is rethrown here (the first one; the other rows still run).
  // Each worker taken gets at least MinRows rows: a small job wakes fewer workers, and one
  // within a single share wakes none.
  void Run(int First, int Last, const std::function<void(int)> &Row, int MinRows = 1);

  // A job follows soon (after some serial work): sleeping workers wake and watch for it, so
  // that it does not wait for their wake-up.
  void WakeWorkers();

  // While it lives, the jobs this thread runs leave Count workers (never all) to others: work
  // done beside a thread that keeps a processor busy.
  class TSpare {
  public:
    explicit TSpare(int Count);
    ~TSpare();
    TSpare(const TSpare &) = delete;
    TSpare &operator=(const TSpare &) = delete;

  private:
    int FBefore;
  };

  // Whether another thread's jobs leave workers to this one's (TSpare): its jobs then run on
  // its own processor until that is over, beside theirs.
  bool Spared() const;

  int WorkerCount() const;
  // Replaces the workers by Count new ones (at least 1); used by tests to compare 1 and N workers.
  void SetWorkerCount(int Count);

  ~TRowPool();
  TRowPool(const TRowPool &) = delete;
  TRowPool &operator=(const TRowPool &) = delete;

private:
  TRowPool();
  struct TImpl;
  TImpl *FImpl;
};

// Shorthand for TRowPool::Instance().Run.
inline void ParallelRows(int First, int Last, const std::function<void(int)> &Row, int MinRows = 1) {
  TRowPool::Instance().Run(First, Last, Row, MinRows);
}
// Rows of about RowPixels pixels each: each worker taken gets at least MinPixelsPerWorker.
constexpr int MinPixelsPerWorker = 32768;
inline int MinRowsFor(int RowPixels) { return std::max(1, MinPixelsPerWorker / std::max(1, RowPixels)); }
