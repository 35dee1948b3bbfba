/*
 * Times jobs and keeps the score of a benchmark run. MedianTimesMs supplies the figures a
 * benchmark can compare, Goal and GoalSkipped add to the two counters shared here, and GoalSummary
 * turns those into an exit code, so it belongs after the last goal.
 */
#include "bench/goals.h"

#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace {
int GMet = 0, GTotal = 0;
}

std::vector<double> MedianTimesMs(const std::vector<TBenchJob> &Jobs, int Runs) {
  std::vector<std::vector<double>> times(Jobs.size());
  // Turn -1 is the warm-up: jobs and their After run as usual, but nothing is recorded.
  for (int turn = -1; turn < Runs; ++turn)
    for (size_t j = 0; j < Jobs.size(); ++j) {
      const auto start = std::chrono::steady_clock::now();
      Jobs[j].Run();
      const auto end = std::chrono::steady_clock::now();
      // The end time is already taken, so clearing up does not count.
      if (Jobs[j].After) Jobs[j].After();
      if (turn >= 0) times[j].push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
  std::vector<double> medians;
  for (size_t j = 0; j < Jobs.size(); ++j) {
    std::vector<double> &t = times[j];
    std::sort(t.begin(), t.end());
    const size_t n = t.size();
    // An even count averages the middle two: 1, 2, 3 and 10 ms give 2.5. No runs give 0.
    const double median = n == 0 ? 0 : n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
    // Jobs under a millisecond in microseconds.
    if (median < 1)
      std::printf("  %-58s %9.1f us  (median of %d, %.1f .. %.1f)\n", Jobs[j].Name.c_str(), median * 1000, Runs,
                  n ? t.front() * 1000 : 0.0, n ? t.back() * 1000 : 0.0);
    else
      std::printf("  %-58s %9.1f ms  (median of %d, %.1f .. %.1f)\n", Jobs[j].Name.c_str(), median, Runs,
                  n ? t.front() : 0.0, n ? t.back() : 0.0);
    medians.push_back(median);
  }
  std::fflush(stdout);
  return medians;
}

void RunProgram(const QString &Program, const QStringList &Arguments) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start(Program, Arguments);
  // The wait for the end has no time limit. The exit status is checked before the code, which
  // means nothing after a crash.
  if (!p.waitForStarted() || !p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    throw std::runtime_error("failed: " + Program.toStdString() + " " + Arguments.join(QLatin1Char(' ')).toStdString());
}

QString FindProgram(const char *Variable, const QString &Name) {
  const QString given = qEnvironmentVariable(Variable);
  if (!given.isEmpty()) return given;
  return QStandardPaths::findExecutable(Name);
}

bool Goal(const std::string &Text, double Value, double Limit, const char *Unit) {
  // A NaN value compares false and so counts as not met.
  const bool met = Value <= Limit;
  ++GTotal;
  GMet += met;
  // A limit under 0.1 shows a third decimal, so a figure at its limit does not print as equal.
  const int digits = Limit < 0.1 ? 3 : 2;
  std::printf("goal %s: %.*f%s (limit %.*f%s) %s\n", Text.c_str(), digits, Value, Unit, digits, Limit, Unit,
              met ? "met" : "NOT MET");
  std::fflush(stdout);
  return met;
}

void GoalSkipped(const std::string &Text, const std::string &Why) {
  // Only the total grows, so one skipped goal makes GoalSummary return 1.
  ++GTotal;
  std::printf("goal %s: not measured (%s) NOT MET\n", Text.c_str(), Why.c_str());
  std::fflush(stdout);
}

int GoalSummary() {
  std::printf("goals met: %d of %d\n", GMet, GTotal);
  return GMet == GTotal ? 0 : 1;
}
