/*
 * Asks the update server for its version number once and reports a newer one. CheckForUpdate sends
 * the HEAD request, HeadFinished follows it with the GET, and GetFinished parses the collected
 * body. One reply is active at a time in FReply, and each ending goes through Finish.
 */
#include "output/versioncheck.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

const QString VersionPage = QStringLiteral("/update/version") + QStringLiteral("ovz") + QStringLiteral(".htm");

} // namespace

TVersionCheck::TVersionCheck(QObject *Parent) : QObject(Parent), FManager(new QNetworkAccessManager(this)) {}

TVersionCheck::~TVersionCheck() {
  if (FReply) {
    // Disconnecting comes first because abort emits finished at once, which would run a handler on
    // an object being destroyed.
    FReply->disconnect(this);
    FReply->abort();
  }
}

bool TVersionCheck::Running() const { return FReply != nullptr; }

QUrl TVersionCheck::VersionPageUrl(const QString &Server) {
  const QString text = Server.trimmed();
  if (text.isEmpty()) return {};
  QUrl server(text.contains(QStringLiteral("://")) ? text : QStringLiteral("http://") + text, QUrl::StrictMode);
  if (!server.isValid() || server.host().isEmpty() || (server.scheme() != u"http" && server.scheme() != u"https"))
    return {};
  // The address is rebuilt from three parts, so a user name, path or query in Server is dropped:
  // "host:8080/x" keeps only the host and port 8080. Without a port, port() gives -1, which
  // setPort takes as the default.
  QUrl url;
  url.setScheme(server.scheme());
  url.setHost(server.host());
  url.setPort(server.port());
  url.setPath(VersionPage);
  return url;
}

int TVersionCheck::ParseVersion(const QByteArray &Body) {
  if (Body.size() > MaxBodySize) return -1;
  const QByteArray digits = Body.trimmed();
  // Six digits cap the number at 999999, which is MaxVersion and fits an int. A sign or inner
  // space fails the digit test below.
  if (digits.isEmpty() || digits.size() > 6) return -1;
  for (const char c : digits)
    if (c < '0' || c > '9') return -1;
  return digits.toInt();
}

void TVersionCheck::CheckForUpdate(bool AutoUpdate, const QString &Server) {
  if (FChecked || Running()) return;
  FUrl = AutoUpdate ? VersionPageUrl(Server) : QUrl();
  if (FUrl.isEmpty()) {
    Finish(-1);
    return;
  }
  Send(true);
}

void TVersionCheck::Send(bool Head) {
  QNetworkRequest request(FUrl);
  request.setRawHeader("Accept", "text/html, */*");
  request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Mozilla/3.0 (compatible; Indy Library)"));
  // A redirect may not leave the server's scheme, host and port.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  request.setTransferTimeout(TimeoutMs);
  FBody.clear();
  if (Head) {
    FReply = FManager->head(request);
    connect(FReply, &QNetworkReply::finished, this, &TVersionCheck::HeadFinished);
  } else {
    FReply = FManager->get(request);
    connect(FReply, &QNetworkReply::readyRead, this, &TVersionCheck::BodyRead);
    connect(FReply, &QNetworkReply::finished, this, &TVersionCheck::GetFinished);
  }
}

void TVersionCheck::HeadFinished() {
  QNetworkReply *reply = FReply;
  // FReply is cleared before Send stores the next reply in it or Finish runs the callbacks.
  FReply = nullptr;
  reply->deleteLater();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
  if (reply->error() != QNetworkReply::NoError || status != 200 || !type.startsWith(QStringLiteral("text/html"))) {
    Finish(-1);
    return;
  }
  Send(false);
}

void TVersionCheck::BodyRead() {
  // Reading one byte past the limit tells a body of exactly 64 bytes from a longer one.
  FBody += FReply->read(MaxBodySize + 1 - FBody.size());
  // Anything past the limit makes the answer unusable: stop reading it.
  if (FBody.size() > MaxBodySize || FReply->bytesAvailable() > 0) {
    // The extra letter keeps the body unparsable even if its first part is all digits. The abort
    // then ends the check through GetFinished.
    FBody.append('x');
    FReply->abort();
  }
}

void TVersionCheck::GetFinished() {
  QNetworkReply *reply = FReply;
  if (!reply) return;
  FReply = nullptr;
  reply->deleteLater();
  if (reply->error() == QNetworkReply::NoError && FBody.size() <= MaxBodySize) FBody += reply->read(MaxBodySize + 1 - FBody.size());
  const bool ok = reply->error() == QNetworkReply::NoError &&
                  reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
  Finish(ok ? ParseVersion(FBody) : -1);
}

void TVersionCheck::Finish(int Version) {
  // Set before the callbacks: a modal dialog in OnNewerVersion runs its own event loop, where
  // another CheckForUpdate call must return at once.
  FChecked = true;
  if (Version > ThisVersion && OnNewerVersion) OnNewerVersion(Version);
  if (OnFinished) OnFinished();
}
