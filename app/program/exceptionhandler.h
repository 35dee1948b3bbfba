#pragma once
// TExceptionHandler: records every exception that escapes an event handler as one formatted
// line in a list held in memory (a blank line, the entry, a blank line), and on stderr. The
// message "save file error !!!" is always shown to the user. TOrvatiaApplication is the
// application object whose event delivery catches those exceptions and hands them over.

#include <QApplication>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

class QObject;

class TExceptionHandler {
public:
  // Fills the log from "VrekLog.log" in LogFileDir when "VrekLog.loge" exists there.
  explicit TExceptionHandler(const QString &LogFileDir = QString());

  bool Active = true;
  bool ShowException = false;
  const QString &LogFileDir() const { return FLogFileDir; }
  const QStringList &Log() const { return FLog; }

  // The line of one exception: Sender is the object whose event raised it (nil when none);
  // an exception with an error code (TErrorCode) gets the form that writes it.
  QString FormatEntry(const QObject *Sender, const QString &Message, std::optional<int> ErrorCode = {}) const;
  void HandleException(const QObject *Sender, const QString &Message, std::optional<int> ErrorCode = {});
  // Shows a text in an error box; tests replace it.
  std::function<void(const QString &Text)> ShowError;

private:
  QString FLogFileDir;
  QStringList FLog;
};

class TOrvatiaApplication : public QApplication {
public:
  TOrvatiaApplication(int &Argc, char **Argv);
  // Not owned; nil leaves exceptions to stderr only.
  void SetExceptionHandler(TExceptionHandler *Handler) { FHandler = Handler; }
  bool notify(QObject *Receiver, QEvent *Event) override;

private:
  TExceptionHandler *FHandler = nullptr;
};
