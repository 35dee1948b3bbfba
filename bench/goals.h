#pragma once
// Goals of the benchmarks: jobs timed side by side in one run and the ratios between them
// checked against a limit. Jobs are run in turns (one run of each, then again), so that a
// changing load on the machine falls on all of them alike; the figure of a job is the
// median of its runs.

#include <QStringList>

#include <functional>
#include <string>
#include <vector>

struct TBenchJob {
  std::string Name;
  std::function<void()> Run;
  std::function<void()> After = {}; // untimed, after each run (the job's own clearing up)
};

// Median milliseconds of each job over Runs turns, after one turn of warming up that is not
// counted. Prints every job's median.
std::vector<double> MedianTimesMs(const std::vector<TBenchJob> &Jobs, int Runs);

// Runs Program with Arguments and waits for it; throws when it cannot start or fails.
void RunProgram(const QString &Program, const QStringList &Arguments);
// The path of a program from the environment variable Variable, else from PATH; empty when
// not found.
QString FindProgram(const char *Variable, const QString &Name);

// Prints "goal <Text>: <Value> (limit <Limit>) met|NOT MET" and records the outcome;
// Value <= Limit meets it.
bool Goal(const std::string &Text, double Value, double Limit, const char *Unit = "x");
// A goal that could not be measured (a missing tool): recorded as not met.
void GoalSkipped(const std::string &Text, const std::string &Why);
// Prints how many goals were met; 0 when all were, 1 otherwise.
int GoalSummary();
