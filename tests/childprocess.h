#pragma once
// The helper programs of the tests (ImageMagick, poppler, setpriv, the program itself), started
// with posix_spawn. Not QProcess: Qt starts its child with a clone that shares this process's
// memory and runs Qt's own code in it until exec, unseen by ThreadSanitizer; what that child
// writes through the sanitizer's interceptors lands in the parent thread's state, and the
// sanitizer reports races that are none. posix_spawn's child runs only the C library's own code
// before exec.
//
// The child's standard input is /dev/null; its output and errors go to anonymous memory files,
// read when wanted, so a child that runs long never blocks on a full pipe.

#include <QByteArray>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

class TChildProcess {
public:
  TChildProcess() = default;
  // A child still running is killed.
  ~TChildProcess() {
    Kill();
    CloseOutput();
  }
  TChildProcess(const TChildProcess &) = delete;
  TChildProcess &operator=(const TChildProcess &) = delete;

  // The child's environment is this process's with these changes.
  void SetVariable(const QString &Name, const QString &Value) { Changes[Name.toStdString()] = Value.toStdString(); }
  void RemoveVariable(const QString &Name) { Changes[Name.toStdString()].reset(); }
  // The child's errors go where its output goes, in the order written.
  void MergeOutput() { Merged = true; }

  // Program is looked up on PATH unless it is a path. False, with Error() saying why, when it
  // cannot start.
  bool Start(const QString &Program, const QStringList &Arguments) {
    Kill();
    CloseOutput();
    Status = -1;
    const QString path = QStandardPaths::findExecutable(Program);
    if (path.isEmpty()) {
      Why = Program + QStringLiteral(" is not found");
      return false;
    }
    std::vector<std::string> args{path.toStdString()};
    for (const QString &a : Arguments) args.push_back(a.toStdString());
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
      const std::string entry(*e);
      if (!Changes.count(entry.substr(0, entry.find('=')))) env.push_back(entry);
    }
    for (const auto &[name, value] : Changes)
      if (value) env.push_back(name + '=' + *value);
    std::vector<char *> argv, envp;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    OutFd = ::memfd_create("child-output", MFD_CLOEXEC);
    ErrFd = Merged ? -1 : ::memfd_create("child-errors", MFD_CLOEXEC);
    if (OutFd < 0 || (!Merged && ErrFd < 0)) {
      Why = QStringLiteral("no memory file for the output of ") + Program;
      CloseOutput();
      return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, OutFd, 1);
    posix_spawn_file_actions_adddup2(&actions, Merged ? OutFd : ErrFd, 2);
    const int failed = ::posix_spawn(&Pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
      Pid = -1;
      Why = Program + QStringLiteral(" cannot start: ") + QString::fromLocal8Bit(::strerror(failed));
      CloseOutput();
      return false;
    }
    return true;
  }

  // Whether it ended within TimeoutMs; a child still running then is left running.
  bool WaitForFinished(int TimeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (Running()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Pid < 0 && Status != -1;
  }

  bool Running() {
    if (Pid < 0) return false;
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(Pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (got == 0) return true;
    Status = got == Pid ? status : -1;
    Pid = -1;
    return false;
  }

  void Kill() {
    if (!Running()) return;
    ::kill(Pid, SIGKILL);
    int status = 0;
    while (::waitpid(Pid, &status, 0) < 0 && errno == EINTR) {
    }
    Status = status;
    Pid = -1;
  }

  // The exit code of a child that ended by itself; -1 for one killed, still running or never started.
  int ExitCode() const { return Pid < 0 && Status != -1 && WIFEXITED(Status) ? WEXITSTATUS(Status) : -1; }
  QByteArray Output() const { return ReadAll(OutFd); }
  // Empty when merged into the output.
  QByteArray Errors() const { return ReadAll(ErrFd); }
  QString Error() const { return Why; }

private:
  static QByteArray ReadAll(int Fd) {
    QByteArray all;
    if (Fd < 0) return all;
    char chunk[1 << 14];
    off_t at = 0;
    ssize_t got;
    while ((got = ::pread(Fd, chunk, sizeof chunk, at)) > 0) {
      all.append(chunk, qsizetype(got));
      at += got;
    }
    return all;
  }
  void CloseOutput() {
    for (int *fd : {&OutFd, &ErrFd})
      if (*fd >= 0) {
        ::close(*fd);
        *fd = -1;
      }
  }

  std::map<std::string, std::optional<std::string>> Changes;
  bool Merged = false;
  pid_t Pid = -1;
  int Status = -1;
  int OutFd = -1, ErrFd = -1;
  QString Why;
};
