#pragma once
// TVersionCheck: the once-per-run check for a newer version. A HEAD request for the version
// page on the update server, then a GET of its body, a decimal number; a number above this
// build's version raises OnNewerVersion. The requests run asynchronously on the GUI thread's
// event loop. Every failure ends the check silently and counts as done.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

class TVersionCheck : public QObject {
public:
  // This build's number on the version page.
  static constexpr int ThisVersion = 200;
  // The answer is refused when it is longer or names a larger number.
  static constexpr qint64 MaxBodySize = 64;
  static constexpr int MaxVersion = 999999;
  static constexpr int TimeoutMs = 10000;

  explicit TVersionCheck(QObject *Parent = nullptr);
  ~TVersionCheck() override;

  // The version page on Server ("host", "host:port" or an http or https address of which only
  // the scheme, host and port count); empty when Server names no usable host.
  static QUrl VersionPageUrl(const QString &Server);
  // The number of a version page's body: trimmed decimal digits up to MaxVersion, at most
  // MaxBodySize bytes; -1 otherwise.
  static int ParseVersion(const QByteArray &Body);

  // Runs the check unless it ran before in this program run. Without AutoUpdate or a usable
  // Server no request is made; the check still counts as done.
  void CheckForUpdate(bool AutoUpdate, const QString &Server);
  // Set once the check has run or failed (UpdateChecked).
  bool UpdateChecked() const { return FChecked; }
  bool Running() const;

  // A newer version was found; the handler may show a modal dialog.
  std::function<void(int Version)> OnNewerVersion;
  // The check is done (after OnNewerVersion, when that fired).
  std::function<void()> OnFinished;

private:
  QNetworkAccessManager *FManager;
  QPointer<QNetworkReply> FReply;
  QUrl FUrl;
  QByteArray FBody;
  bool FChecked = false;

  void Send(bool Head);
  void HeadFinished();
  void BodyRead();
  void GetFinished();
  void Finish(int Version);
};
