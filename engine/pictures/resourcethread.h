#pragma once
// The one lock of all resources, their most-recently-used list, and the low-priority thread
// that trims it: from time to time, resources beyond the ten most recent, or beyond a memory
// budget of 512 MiB, are asked to give their decoded pictures back.
//
// Lock order everywhere: the resource lock before the storage container's own lock.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TdtpResource;

class TdtpResourceThread {
public:
  static constexpr int KeptResources = 10;
  static constexpr int64_t MemoryBudget = int64_t(512) * 1024 * 1024;
  static constexpr int TrimIntervalMs = 2000;
  static constexpr int TrimTouches = 20;

  // The program's one list and lock; the thread itself runs only between Start and Stop.
  static TdtpResourceThread &Instance();

  void Add(TdtpResource *Resource);
  void Remove(TdtpResource *Resource);
  // Moves the resource to the front (counted as a touch unless it was first already).
  void Touch(TdtpResource *Resource);
  int Count();
  // The resource at Index, nullptr outside the list.
  TdtpResource *GetResources(int Index);
  // Releases every resource from the eleventh most recent on, and every resource met once
  // the memory of those kept before it exceeds the budget.
  void Trim();
  // One step of the thread's loop at time Now (milliseconds): trims when more than
  // TrimIntervalMs have passed since the last trim and more than TrimTouches were counted.
  // True when it trimmed. The thread calls it every 10 ms; tests call it with their own clock.
  bool Tick(int64_t NowMs);

  void Start();
  // Stops and joins the thread; resources may be destroyed only after this.
  void Stop();
  bool Running() const { return FThread.joinable(); }

  std::recursive_mutex &Lock() { return FLock; }

private:
  TdtpResourceThread() = default;
  ~TdtpResourceThread();
  void Execute();

  std::recursive_mutex FLock;
  std::vector<TdtpResource *> FList; // most recent first
  int64_t FLastTrim = 0;
  int FTouches = 0;
  std::thread FThread;
  std::mutex FStopLock;
  std::condition_variable FStopSignal;
  bool FStop = false;
};

// Enter and leave the resource lock (re-entrant); the document brackets its filing with them.
// The locks of the program are taken in one order, outermost first: a project file's container
// (a save holds it while the document writes itself into the file), the resource lock, the
// document's own store, then the page read-ahead's list. Nothing holding a later one takes an
// earlier one; reading a stream that lies in a container's source file takes no lock.
void LockResources();
void UnlockResources();
// Runs the trim at once on the calling thread.
void TrimResources();

// Holds the resource lock for a scope.
class TResourceLockGuard {
public:
  TResourceLockGuard() { LockResources(); }
  ~TResourceLockGuard() { UnlockResources(); }
  TResourceLockGuard(const TResourceLockGuard &) = delete;
  TResourceLockGuard &operator=(const TResourceLockGuard &) = delete;
};
