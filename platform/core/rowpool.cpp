#include "platform/core/rowpool.h"

#include "platform/core/vectorstate.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace {
thread_local bool GIsPoolWorker = false;
}

struct TRowPool::TImpl {
  std::mutex RunLock; // one Run at a time
  std::mutex M;
  std::condition_variable Wake, Done;
  std::vector<std::thread> Workers;
  bool Stop = false;
  unsigned Generation = 0;
  const std::function<void(int)> *Job = nullptr;
  std::atomic<int> Next{0};
  int Last = 0;
  int Busy = 0;
  // Workers wanted for the current job, and how many have joined it.
  int Wanted = 0, Joined = 0;
  std::exception_ptr Error;

  void Start(int Count) {
    Stop = false;
    // New workers wait for the next job: the generation of the last one is not theirs.
    const unsigned current = Generation;
    for (int i = 0; i < Count; ++i) Workers.emplace_back([this, current] { Loop(current); });
  }
  void Join() {
    {
      std::lock_guard<std::mutex> g(M);
      Stop = true;
    }
    Wake.notify_all();
    for (auto &t : Workers) t.join();
    Workers.clear();
  }
  void Loop(unsigned seen) {
    GIsPoolWorker = true;
    for (;;) {
      const std::function<void(int)> *job;
      {
        std::unique_lock<std::mutex> l(M);
        Wake.wait(l, [&] { return Stop || (Generation != seen && Joined < Wanted); });
        if (Stop) return;
        seen = Generation;
        ++Joined;
        job = Job;
      }
      ClearVectorUpperState();
      for (;;) {
        int y = Next.fetch_add(1);
        if (y >= Last) break;
        try {
          (*job)(y);
        } catch (...) {
          std::lock_guard<std::mutex> g(M);
          if (!Error) Error = std::current_exception();
        }
      }
      {
        std::lock_guard<std::mutex> g(M);
        if (--Busy == 0) Done.notify_all();
      }
    }
  }
};

TRowPool &TRowPool::Instance() {
  static TRowPool pool;
  return pool;
}

TRowPool::TRowPool() : FImpl(new TImpl) {
  FImpl->Start(std::max(1u, std::thread::hardware_concurrency()));
}

TRowPool::~TRowPool() {
  FImpl->Join();
  delete FImpl;
}

int TRowPool::WorkerCount() const { return static_cast<int>(FImpl->Workers.size()); }

void TRowPool::SetWorkerCount(int Count) {
  std::lock_guard<std::mutex> g(FImpl->RunLock);
  FImpl->Join();
  FImpl->Start(std::max(1, Count));
}

void TRowPool::Run(int First, int Last, const std::function<void(int)> &Row, int MinRows) {
  if (First >= Last) return;
  // Nested work, and a job no larger than one worker's share, runs here: waking a worker
  // costs more than such a job.
  if (GIsPoolWorker || (MinRows > 1 && Last - First <= MinRows)) {
    for (int y = First; y < Last; ++y) Row(y);
    return;
  }
  std::lock_guard<std::mutex> runGuard(FImpl->RunLock);
  std::exception_ptr error;
  {
    std::unique_lock<std::mutex> l(FImpl->M);
    FImpl->Job = &Row;
    FImpl->Next.store(First);
    FImpl->Last = Last;
    FImpl->Error = nullptr;
    const int workers = static_cast<int>(FImpl->Workers.size());
    const int wanted = std::clamp((Last - First) / std::max(1, MinRows), 1, workers);
    FImpl->Busy = FImpl->Wanted = wanted;
    FImpl->Joined = 0;
    ++FImpl->Generation;
    // A worker that wakes when the job already has its workers sleeps on; every wake-up
    // either joins or finds the job full, so no place is left open.
    if (wanted == workers)
      FImpl->Wake.notify_all();
    else
      for (int i = 0; i < wanted; ++i)
        FImpl->Wake.notify_one();
    FImpl->Done.wait(l, [&] { return FImpl->Busy == 0; });
    FImpl->Job = nullptr;
    error = FImpl->Error;
  }
  if (error) std::rethrow_exception(error);
}
