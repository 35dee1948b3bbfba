#include "platform/core/rowpool.h"

#include "platform/core/processors.h"
#include "platform/core/vectorstate.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {
thread_local bool GIsPoolWorker = false;
thread_local int GSpareWorkers = 0; // TRowPool::TSpare of the calling thread

// Waking a sleeping thread costs tens of microseconds (far more on a virtual machine), more
// than many jobs take, and the jobs of one render follow each other closely. So a worker
// that finishes, and a caller waiting for its job, watch for the next event a while before
// they sleep: at first pausing, then giving the processor to any other thread that wants it.
constexpr auto SpinTime = std::chrono::microseconds(5), YieldTime = std::chrono::microseconds(2000);

// Calls Ready() until it returns true, for at most SpinTime + YieldTime; whether it did.
template <class F> bool WatchFor(F &&Ready) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    for (int i = 0; i < 32; ++i) {
      if (Ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
      _mm_pause();
#endif
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    if (waited >= SpinTime + YieldTime) return Ready();
    if (waited >= SpinTime) std::this_thread::yield();
  }
}

// The published job in one word: its generation, the workers it wants and how many have
// joined it. A worker joins by raising the count while the generation is the one it read, so
// it never joins a job that has been closed or replaced.
constexpr int CountBits = 16;
constexpr uint64_t CountMask = (uint64_t(1) << CountBits) - 1;
constexpr uint32_t Gen(uint64_t S) { return uint32_t(S >> 32); }
constexpr uint64_t Wanted(uint64_t S) { return (S >> CountBits) & CountMask; }
constexpr uint64_t Joined(uint64_t S) { return S & CountMask; }
constexpr uint64_t State(uint32_t G, uint64_t W, uint64_t J) { return (uint64_t(G) << 32) | (W << CountBits) | J; }
} // namespace

struct TRowPool::TImpl {
  std::mutex RunLock;          // one Run at a time
  std::atomic<int> Sparing{0}; // threads whose jobs leave workers to others (TSpare)
  std::mutex ErrorLock;
  std::vector<std::thread> Workers;
  // Workers.size(), for callers on other threads while SetWorkerCount replaces them.
  std::atomic<int> Count{0};
  std::atomic<bool> Stop{false};
  std::atomic<uint64_t> Job{0};
  // Workers between looking at Job to join and leaving the job (or giving up joining): a
  // closed job's fields are not reused before they are gone.
  std::atomic<int> Active{0};
  std::atomic<int> Sleepers{0};
  std::atomic<uint32_t> WakeCount{0}; // sleeping workers wait for it to change
  std::atomic<int> RowsLeft{0};       // the caller waits for it to reach 0
  const std::function<void(int)> *Row = nullptr;
  std::atomic<int> Next{0};
  int Last = 0;
  std::exception_ptr Error;

  void Start(int N) {
    Stop = false;
    // New workers wait for the next job: the generation of the last one is not theirs.
    const uint32_t current = Gen(Job.load());
    for (int i = 0; i < N; ++i)
      Workers.emplace_back([this, current] { Loop(current); });
    Count = N;
  }
  void WakeAll() {
    WakeCount.fetch_add(1);
    WakeCount.notify_all();
  }
  void WakeSleepers() {
    if (Sleepers.load() > 0) WakeAll();
  }
  void Join() {
    Stop = true;
    WakeAll();
    for (auto &t : Workers)
      t.join();
    Workers.clear();
  }
  void Sleep(uint32_t Seen) {
    const uint32_t wake = WakeCount.load();
    ++Sleepers;
    // Counted before looking at the job: a caller that publishes after this look sees the
    // sleeper and changes WakeCount.
    if (!Stop && Gen(Job.load()) == Seen) WakeCount.wait(wake);
    --Sleepers;
  }
  // Joins a job newer than Seen if it has a place left, taking it as Seen either way.
  bool TryJoin(uint32_t &Seen) {
    ++Active;
    uint64_t s = Job.load(std::memory_order_acquire);
    while (Gen(s) != Seen) {
      if (Joined(s) >= Wanted(s)) break;
      if (Job.compare_exchange_weak(s, s + 1, std::memory_order_acq_rel)) {
        Seen = Gen(s);
        return true;
      }
    }
    Seen = Gen(s);
    --Active;
    return false;
  }
  void Work() {
    ClearVectorUpperState();
    const std::function<void(int)> &row = *Row;
    for (;;) {
      const int y = Next.fetch_add(1, std::memory_order_relaxed);
      if (y >= Last) break;
      try {
        row(y);
      } catch (...) {
        std::lock_guard<std::mutex> g(ErrorLock);
        if (!Error) Error = std::current_exception();
      }
      if (RowsLeft.fetch_sub(1, std::memory_order_acq_rel) == 1) RowsLeft.notify_one();
    }
    --Active;
  }
  void Loop(uint32_t Seen) {
    GIsPoolWorker = true;
    for (;;) {
      auto ready = [&] {
        return Stop.load(std::memory_order_relaxed) || Gen(Job.load(std::memory_order_relaxed)) != Seen;
      };
      if (!WatchFor(ready)) Sleep(Seen);
      if (Stop) return;
      if (TryJoin(Seen)) Work();
    }
  }
};

TRowPool &TRowPool::Instance() {
  static TRowPool pool;
  return pool;
}

TRowPool::TRowPool() : FImpl(new TImpl) { FImpl->Start(UsableProcessorCount()); }

TRowPool::~TRowPool() {
  FImpl->Join();
  delete FImpl;
}

namespace {
// Counts the thread among those whose jobs leave workers to others while it has Spare of them.
void SetSpare(std::atomic<int> &Sparing, int Spare) {
  if ((Spare > 0) != (GSpareWorkers > 0)) Sparing += Spare > 0 ? 1 : -1;
  GSpareWorkers = Spare;
}
} // namespace

TRowPool::TSpare::TSpare(int Count) : FBefore(GSpareWorkers) {
  SetSpare(Instance().FImpl->Sparing, std::max(0, Count));
}

TRowPool::TSpare::~TSpare() { SetSpare(Instance().FImpl->Sparing, FBefore); }

bool TRowPool::Spared() const { return GSpareWorkers == 0 && FImpl->Sparing.load(std::memory_order_relaxed) > 0; }

int TRowPool::WorkerCount() const { return FImpl->Count.load(); }

void TRowPool::WakeWorkers() {
  // A woken worker finds no new job and watches for one before it sleeps again.
  FImpl->WakeSleepers();
}

void TRowPool::SetWorkerCount(int Count) {
  std::lock_guard<std::mutex> g(FImpl->RunLock);
  FImpl->Join();
  FImpl->Start(std::clamp(Count, 1, int(CountMask)));
}

void TRowPool::Run(int First, int Last, const std::function<void(int)> &Row, int MinRows) {
  if (First >= Last) return;
  // Nested work, and a job no larger than one worker's share, runs here: waking a worker
  // costs more than such a job.
  if (GIsPoolWorker || (MinRows > 1 && Last - First <= MinRows)) {
    for (int y = First; y < Last; ++y)
      Row(y);
    return;
  }
  TImpl &p = *FImpl;
  // Beside a thread whose jobs leave workers to others, this thread is one of those others:
  // its rows run here, on its own processor, until that thread's work is over, and the workers
  // take the rest.
  while (Spared()) {
    Row(First++);
    if (First == Last) return;
  }
  std::lock_guard<std::mutex> runGuard(p.RunLock);
  const int workers = static_cast<int>(p.Workers.size());
  const int wanted = std::clamp((Last - First) / std::max(1, MinRows), 1, std::max(1, workers - GSpareWorkers));
  p.Row = &Row;
  p.Next.store(First, std::memory_order_relaxed);
  p.Last = Last;
  p.Error = nullptr;
  p.RowsLeft.store(Last - First, std::memory_order_relaxed);
  // The job's word, published last, makes the fields above visible to the workers joining it.
  const uint32_t gen = Gen(p.Job.load()) + 1;
  p.Job.store(State(gen, uint64_t(wanted), 0));
  p.WakeSleepers();
  // Done when every row is: a worker that wakes late finds the job closed.
  auto done = [&] { return p.RowsLeft.load(std::memory_order_acquire) == 0; };
  if (!WatchFor(done))
    for (int left = p.RowsLeft.load(); left != 0; left = p.RowsLeft.load())
      p.RowsLeft.wait(left);
  uint64_t s = p.Job.load();
  while (!p.Job.compare_exchange_weak(s, State(gen, Wanted(s), Wanted(s)))) {
  }
  // Joined workers leave once they find no row; one about to join sees the job closed.
  while (p.Active.load() != 0)
    std::this_thread::yield();
  p.Row = nullptr;
  if (p.Error) std::rethrow_exception(p.Error);
}
