/*
 * Catches exceptions at the point where Qt delivers events and turns each into one line of text.
 * TOrvatiaApplication::notify passes the receiver, the message and any error code to
 * HandleException, which has FormatEntry build the line, then prints, stores and possibly shows
 * it. The exception ends there and the event loop goes on.
 */
#include "app/program/exceptionhandler.h"

#include "platform/core/errorcode.h"
#include "platform/core/exception.h"
#include "platform/ui/messdlgs.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QSysInfo>
#include <QTime>
#include <QWidget>
#include <cstdio>

namespace {
// Compared with the whole message in HandleException, so code that raises this error must use
// exactly the same text.
const QString SaveFileError = QStringLiteral("save file error !!!");

QString UserName() {
  QString name = qEnvironmentVariable("USER");
  if (name.isEmpty()) name = qEnvironmentVariable("LOGNAME");
  return name;
}
} // namespace

TExceptionHandler::TExceptionHandler(const QString &LogFileDir) : FLogFileDir(LogFileDir) {
  // An empty folder name means the current directory, while LogFileDir() still returns the empty
  // text.
  const QDir dir(LogFileDir.isEmpty() ? QDir::currentPath() : LogFileDir);
  // Only the existence of this file counts; the text is read from the other one. A final line
  // break there leaves an empty last entry in the list.
  if (QFileInfo::exists(dir.filePath(QStringLiteral("VrekLog.loge")))) {
    QFile f(dir.filePath(QStringLiteral("VrekLog.log")));
    if (f.open(QIODevice::ReadOnly | QIODevice::Text))
      FLog = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
  }
  ShowError = [](const QString &Text) {
    QMessageBox::critical(nullptr, ApplicationTitle(), Text);
  };
}

QString TExceptionHandler::FormatEntry(const QObject *Sender, const QString &Message,
                                       std::optional<int> ErrorCode) const {
  // The program's own classes by their class name; the windows and controls built on Qt's
  // classes by the form name they carry (the main window is "frmMain", not "QMainWindow").
  QString from = Sender ? QString::fromLatin1(Sender->metaObject()->className()) : QString();
  // A Qt object without a name keeps its class name, so the entry still says what kind of object
  // it was.
  if (from.startsWith(QLatin1Char('Q')) && !Sender->objectName().isEmpty()) from = Sender->objectName();
  QString control;
  if (QWidget *active = QApplication::activeWindow())
    if (QWidget *focus = active->focusWidget()) control = focus->objectName();
  const QLocale locale;
  // An error code of 5 puts "Errorcode:5-> " before the date; without a code nothing is inserted.
  const QString code = ErrorCode ? QStringLiteral("Errorcode:%1-> ").arg(*ErrorCode) : QString();
  // All eight values go into a single arg call. With chained calls, a "%1" inside the message
  // would itself be replaced by a later value.
  return QStringLiteral("TExceptionHandler->From:%1->Active Control:%2-> with message:%3->%4Date:%5 Time:%6->"
                        "ComputerName:%7 UserName:%8")
      .arg(from, control, Message, code, locale.toString(QDate::currentDate(), QLocale::ShortFormat),
           locale.toString(QTime::currentTime(), QLocale::ShortFormat), QSysInfo::machineHostName(), UserName());
}

// The line goes to stderr whatever the flags say. Active governs only the list in memory, and
// ShowException only the box with the full line.
void TExceptionHandler::HandleException(const QObject *Sender, const QString &Message, std::optional<int> ErrorCode) {
  const QString line = FormatEntry(Sender, Message, ErrorCode);
  std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
  if (Active) FLog << QStringLiteral(" ") << line << QStringLiteral(" ");
  if (ShowException && ShowError) ShowError(line);
  if (Message == SaveFileError && ShowError) ShowError(Message);
}

TOrvatiaApplication::TOrvatiaApplication(int &Argc, char **Argv) : QApplication(Argc, Argv) {}

bool TOrvatiaApplication::notify(QObject *Receiver, QEvent *Event) {
  try {
    return QApplication::notify(Receiver, Event);
  } catch (const Exception &e) {
    // The cast on a pointer gives null for an exception without a code, where a cast on a
    // reference would throw.
    const auto *coded = dynamic_cast<const TErrorCode *>(&e);
    if (FHandler)
      FHandler->HandleException(Receiver, e.Message(), coded ? std::optional(coded->ErrorCode()) : std::nullopt);
    else std::fprintf(stderr, "%s\n", e.what());
  } catch (const std::exception &e) {
    if (FHandler) FHandler->HandleException(Receiver, QString::fromUtf8(e.what()));
    else std::fprintf(stderr, "%s\n", e.what());
  }
  // Reached only after a caught exception: the event counts as not handled. Types other than the
  // two above pass through.
  return false;
}
