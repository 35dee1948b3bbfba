/*
 * Keeps resource pointers in a vector ordered by use and asks those far back in it to release
 * their memory. Touch moves an entry to the front and counts; Tick, called in a loop by the
 * worker, weighs that count and the elapsed time before it calls Trim, which walks the list from
 * the front. FLock guards the list and the trim bookkeeping, FStopLock the stop flag.
 */
#include "engine/pictures/resourcethread.h"

#include "engine/pictures/resource.h"

#include <algorithm>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

TdtpResourceThread &TdtpResourceThread::Instance() {
  static TdtpResourceThread thread;
  return thread;
}

TdtpResourceThread::~TdtpResourceThread() { Stop(); }

void TdtpResourceThread::Add(TdtpResource *Resource) {
  std::lock_guard<std::recursive_mutex> g(FLock);
  if (std::find(FList.begin(), FList.end(), Resource) == FList.end()) FList.insert(FList.begin(), Resource);
}

void TdtpResourceThread::Remove(TdtpResource *Resource) {
  std::lock_guard<std::recursive_mutex> g(FLock);
  std::erase(FList, Resource);
}

void TdtpResourceThread::Touch(TdtpResource *Resource) {
  std::lock_guard<std::recursive_mutex> g(FLock);
  if (FList.empty() || FList.front() == Resource) return;
  auto it = std::find(FList.begin(), FList.end(), Resource);
  if (it != FList.end()) {
    FList.erase(it);
    FList.insert(FList.begin(), Resource);
  }
  ++FTouches;
}

int TdtpResourceThread::Count() {
  std::lock_guard<std::recursive_mutex> g(FLock);
  return int(FList.size());
}

// The lock ends with the call, so a caller that goes on using the pointer holds the resource lock
// around both; re-entrancy allows that.
TdtpResource *TdtpResourceThread::GetResources(int Index) {
  std::lock_guard<std::recursive_mutex> g(FLock);
  return Index >= 0 && Index < int(FList.size()) ? FList[size_t(Index)] : nullptr;
}

void TdtpResourceThread::Trim() {
  std::lock_guard<std::recursive_mutex> g(FLock);
  if (FList.size() <= size_t(KeptResources)) return;
  // Release may not change the list, but iterate over a copy all the same.
  const std::vector<TdtpResource *> list = FList;
  int64_t sum = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    // The sum is tested before an entry is added: with 300, 300 and 100 MiB at the front, the
    // second is kept and raises the sum to 600, and the third is released, as is everything after
    // it.
    if (i >= size_t(KeptResources) || sum > MemoryBudget) {
      list[i]->Release();
    } else {
      sum += list[i]->MemorySize();
    }
  }
}

bool TdtpResourceThread::Tick(int64_t NowMs) {
  std::lock_guard<std::recursive_mutex> g(FLock);
  // Both limits are strict: 2000 ms or 20 touches do nothing, 2001 ms with 21 touches trims.
  if (NowMs - FLastTrim <= TrimIntervalMs || FTouches <= TrimTouches) return false;
  Trim();
  FLastTrim = NowMs;
  FTouches = 0;
  return true;
}

void TdtpResourceThread::Start() {
  if (FThread.joinable()) return;
  {
    std::lock_guard<std::mutex> g(FStopLock);
    FStop = false;
  }
  FThread = std::thread([this] { Execute(); });
}

void TdtpResourceThread::Stop() {
  if (!FThread.joinable()) return;
  {
    std::lock_guard<std::mutex> g(FStopLock);
    FStop = true;
  }
  FStopSignal.notify_all();
  // The loop may be in Tick waiting for FLock, so a caller holding the resource lock could wait
  // here forever.
  FThread.join();
}

void TdtpResourceThread::Execute() {
  // Below normal priority: the trim must never compete with the user's work.
  setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 5);
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> l(FStopLock);
  while (!FStop) {
    // Tick runs without FStopLock, so Stop can set the flag during a trim.
    l.unlock();
    const auto now = std::chrono::steady_clock::now();
    Tick(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
    l.lock();
    FStopSignal.wait_for(l, std::chrono::milliseconds(10), [this] { return FStop; });
  }
}

void LockResources() { TdtpResourceThread::Instance().Lock().lock(); }
void UnlockResources() { TdtpResourceThread::Instance().Lock().unlock(); }
void TrimResources() { TdtpResourceThread::Instance().Trim(); }
