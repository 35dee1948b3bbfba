#include "platform/core/processors.h"
#include "platform/core/rowpool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sched.h>

namespace {
// The threads that ran a job of Rows rows, each of which must run once; slow rows take a
// millisecond.
std::set<std::thread::id> ThreadsOfJob(int Rows, bool Slow) {
  std::mutex lock;
  std::set<std::thread::id> seen;
  std::vector<std::atomic<int>> hits(static_cast<size_t>(Rows));
  TRowPool::Instance().Run(0, Rows, [&](int y) {
    hits[size_t(y)]++;
    if (Slow) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::lock_guard<std::mutex> g(lock);
    seen.insert(std::this_thread::get_id());
  });
  for (auto &h : hits)
    EXPECT_EQ(h.load(), 1);
  return seen;
}
} // namespace

TEST(RowPool, EveryRowRunsOnceOffTheCaller) {
  for (int workers : {1, 3}) {
    TRowPool::Instance().SetWorkerCount(workers);
    std::vector<std::atomic<int>> hits(1000);
    std::atomic<bool> onCaller{false};
    const auto caller = std::this_thread::get_id();
    ParallelRows(0, 1000, [&](int y) {
      hits[y]++;
      if (std::this_thread::get_id() == caller) onCaller = true;
    });
    for (auto &h : hits) EXPECT_EQ(h.load(), 1);
    EXPECT_FALSE(onCaller.load()) << workers;
  }
  TRowPool::Instance().SetWorkerCount(int(std::thread::hardware_concurrency()));
}

TEST(RowPool, RethrowsAndNestedRunsInline) {
  EXPECT_THROW(ParallelRows(0, 10, [](int y) { if (y == 5) throw std::runtime_error("x"); }), std::runtime_error);
  std::atomic<int> total{0};
  ParallelRows(0, 4, [&](int) { ParallelRows(0, 4, [&](int) { total++; }); });
  EXPECT_EQ(total.load(), 16);
  ParallelRows(5, 5, [&](int) { total++; });
  EXPECT_EQ(total.load(), 16);
}

// Jobs of a thread that spares workers leave them out, never all of them; the scope ends with
// its thread's jobs taking every worker again.
TEST(RowPool, SparedWorkersStayOutOfTheJobs) {
  TRowPool &pool = TRowPool::Instance();
  const int restore = pool.WorkerCount();
  pool.SetWorkerCount(4);
  // The number of workers a job of slow rows ran on.
  auto workersOf = [] { return ThreadsOfJob(64, true).size(); };
  for (const int spare : {1, 3, 9}) {
    const TRowPool::TSpare scope(spare);
    EXPECT_LE(workersOf(), size_t(std::max(1, 4 - spare))) << spare;
    // Another thread's jobs meanwhile run on that thread (below).
    std::size_t other = 0;
    std::thread([&] { other = workersOf(); }).join();
    EXPECT_EQ(other, 1u) << spare;
  }
  EXPECT_GT(workersOf(), 3u);
  pool.SetWorkerCount(restore);
}

// Beside a thread whose jobs leave workers to others, another thread's jobs run on that thread
// itself, every row once, without waiting for the workers; once the sparing ends they are the
// workers' again. The sparing thread's own jobs, and its jobs within a TSpare(0), are never spared.
TEST(RowPool, JobsBesideASparingThreadRunOnTheirOwnThread) {
  TRowPool &pool = TRowPool::Instance();
  const int restore = pool.WorkerCount();
  pool.SetWorkerCount(4);
  // Where the rows of a job of this thread ran: on it, on workers, or both.
  auto where = [] {
    std::set<bool> onCaller;
    for (const std::thread::id &t : ThreadsOfJob(200, false))
      onCaller.insert(t == std::this_thread::get_id());
    return onCaller;
  };
  std::atomic<int> step{0};
  std::set<bool> sparerOwn, sparerWithin;
  bool sparerSpared = true, sparerSparedWithin = true;
  std::thread sparer([&] {
    const TRowPool::TSpare spare(1);
    sparerSpared = pool.Spared();
    sparerOwn = where();
    {
      const TRowPool::TSpare none(0);
      sparerSparedWithin = pool.Spared();
      sparerWithin = where();
    }
    step = 1;
    while (step.load() != 2)
      std::this_thread::yield();
  });
  while (step.load() != 1)
    std::this_thread::yield();
  EXPECT_TRUE(pool.Spared());
  EXPECT_EQ(where(), std::set<bool>{true});
  step = 2;
  sparer.join();
  EXPECT_FALSE(pool.Spared());
  EXPECT_EQ(where(), std::set<bool>{false});
  EXPECT_FALSE(sparerSpared);
  EXPECT_FALSE(sparerSparedWithin);
  EXPECT_EQ(sparerOwn, std::set<bool>{false});
  EXPECT_EQ(sparerWithin, std::set<bool>{false});
  pool.SetWorkerCount(restore);
}

// New workers must not take the last job for a new one: every run after a change of the
// worker count does all of its rows before it returns.
TEST(RowPool, RunsAfterChangingTheWorkerCountAreComplete) {
  TRowPool &pool = TRowPool::Instance();
  const int restore = pool.WorkerCount();
  for (int round = 0; round < 500; ++round) {
    pool.SetWorkerCount(8);
    std::atomic<int> done{0};
    pool.Run(0, 40, [&done](int) { done.fetch_add(1); });
    ASSERT_EQ(done.load(), 40) << "round " << round;
  }
  pool.SetWorkerCount(restore);
}

// Workers watch for the next job before they sleep, and a job ends when its rows are done,
// whichever workers joined it: many short jobs back to back must each run every row once, and
// no row of a job may run after its Run returned.
TEST(RowPool, ShortJobsBackToBackRunEveryRowOnceAndNoneLate) {
  TRowPool &pool = TRowPool::Instance();
  const int restore = pool.WorkerCount();
  std::atomic<int> current{0}, late{0};
  for (int workers : {2, 8}) {
    pool.SetWorkerCount(workers);
    for (int round = 0; round < 20000; ++round) {
      const int rows = 1 + round % 13, minRows = 1 + round % 3;
      // A wake without a job must not make a worker take the last job again.
      if (round % 7 == 0) pool.WakeWorkers();
      current = round;
      std::vector<std::atomic<int>> hits(static_cast<size_t>(rows));
      ParallelRows(
          0, rows,
          [&, round](int y) {
            if (current.load() != round) late++;
            hits[size_t(y)]++;
          },
          minRows);
      for (auto &h : hits) ASSERT_EQ(h.load(), 1) << "round " << round;
      // Every few rounds a pause long enough for the workers to fall asleep.
      if (round % 2000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  }
  EXPECT_EQ(late.load(), 0);
  pool.SetWorkerCount(restore);
}

// A process limited to some processors (taskset, a container) sizes its work by those.
TEST(UsableProcessors, FollowTheAffinityMask) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(UsableProcessorCount(), CPU_COUNT(&all));
  if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one processor";
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
    if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &two), ++taken;
  // Only this thread is limited, on a thread of its own.
  int seen = 0;
  std::thread([&] {
    if (sched_setaffinity(0, sizeof two, &two) == 0) seen = UsableProcessorCount();
  }).join();
  EXPECT_EQ(seen, 2);
}
