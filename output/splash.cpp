/*
 * Builds one dialog that serves as the splash or as the about box and drives it from its show
 * event. The constructor creates the widgets for both and fixes the height, which FormShow then
 * reads through IsAboutBox to pick the branch. As a splash it starts the timer, whose ticks fill
 * the bar and finally end the dialog; as an about box it stops the timer and fills in the version
 * and the links. Link addresses pass through SafeUrl before they reach a label, and one that is
 * refused leaves plain text.
 */
#include "output/splash.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString ProductSite = QStringLiteral("www.orvatia.example");

// The address goes into an HTML attribute, so it is escaped; with an empty one the label shows the
// site's name without a link.
QString Link(const QString &Url) {
  return Url.isEmpty() ? ProductSite
                       : QStringLiteral("<a href=\"%1\">%2</a>").arg(Url.toHtmlEscaped(), ProductSite);
}

} // namespace

TfrmSplash::TfrmSplash(int Height, const TSplashInfo &Info, QWidget *Parent) : QDialog(Parent), FInfo(Info) {
  setObjectName(QStringLiteral("frmSplash"));
  setWindowTitle(QStringLiteral("Orvatia"));
  // The splash has no border; the about box a single-line one.
  setWindowFlags(Height == AboutHeight ? Qt::Dialog : Qt::Dialog | Qt::FramelessWindowHint);
  setStyleSheet(QStringLiteral("QDialog#frmSplash { background-color: #DADADA; }"));
  auto *layout = new QVBoxLayout(this);
  Image1 = new QLabel(QStringLiteral("Orvatia"), this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setAlignment(Qt::AlignCenter);
  QFont title = Image1->font();
  title.setPointSize(28);
  title.setBold(true);
  Image1->setFont(title);
  layout->addWidget(Image1);
  sLabelFX1 = new QLabel(this);
  sLabelFX1->setObjectName(QStringLiteral("sLabelFX1"));
  sLabelFX1->hide();
  layout->addWidget(sLabelFX1);
  stranslated1 = new QLabel(Info.TranslatedBy, this);
  stranslated1->setObjectName(QStringLiteral("stranslated1"));
  layout->addWidget(stranslated1);
  auto *links = new QGridLayout;
  for (int i = 0; i < 3; ++i) {
    FLinkCaptions[i] = new QLabel(this);
    FLinks[i] = new QLabel(this);
    FLinks[i]->setObjectName(QStringLiteral("sWebLabel%1").arg(i + 1));
    FLinks[i]->setTextFormat(Qt::RichText);
    FLinks[i]->setOpenExternalLinks(true);
    links->addWidget(FLinkCaptions[i], i, 0);
    links->addWidget(FLinks[i], i, 1);
    FLinkCaptions[i]->hide();
    FLinks[i]->hide();
  }
  layout->addLayout(links);
  auto *credits = new QPlainTextEdit(this);
  credits->setObjectName(QStringLiteral("sMemo1"));
  credits->setReadOnly(true);
  credits->setPlainText(QStringLiteral("Built with Qt, SQLite, zlib, libjpeg-turbo, libpng, OpenJPEG, Little CMS, FreeType, "
                                       "fontconfig, FriBidi and exiv2."));
  credits->setVisible(Height == AboutHeight);
  layout->addWidget(credits);
  pgb1 = new QProgressBar(this);
  pgb1->setObjectName(QStringLiteral("pgb1"));
  pgb1->setRange(0, 100);
  pgb1->setValue(0);
  pgb1->setTextVisible(false);
  layout->addWidget(pgb1);
  auto *ok = new QPushButton(QStringLiteral("Ok"), this);
  ok->setObjectName(QStringLiteral("sBitBtn1"));
  ok->setVisible(Height == AboutHeight);
  connect(ok, &QPushButton::clicked, this, [this] { done(1); });
  layout->addWidget(ok, 0, Qt::AlignRight);
  Timer1 = new QTimer(this);
  Timer1->setInterval(50);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  // More than layout: IsAboutBox compares height() with AboutHeight, so this fixed height is what
  // tells FormShow which form it is.
  setFixedSize(460, Height);
}

TfrmSplash::~TfrmSplash() = default;

// Strict parsing rejects malformed addresses. A relative address has no scheme and one of another
// scheme does not match, so both give an empty string, which callers take as "no link".
QString TfrmSplash::SafeUrl(const QString &Url) {
  const QUrl url(Url.trimmed(), QUrl::StrictMode);
  return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty()
             ? url.toString(QUrl::FullyEncoded)
             : QString();
}

QString TfrmSplash::DownloadUrl(const TSplashInfo &Info) {
  QUrl url(SafeUrl(Info.UpdateUrl));
  if (url.isEmpty()) return QString();
  auto encoded = [](const QString &Value) { return QString::fromLatin1(QUrl::toPercentEncoding(Value)); };
  // The query replaces one the address already had. Skin "Dark Blue" and language 7 give
  // "v=2.0&th=Dark%20Blue&l=7"; an "&" in a name becomes "%26" and cannot start a new parameter.
  // The three values go into a single arg() call because chained calls could take a "%20" from an
  // encoded value for a place marker.
  url.setQuery(QStringLiteral("v=%1&th=%2&l=%3")
                   .arg(encoded(QString::fromLatin1(Version)), encoded(Info.SkinName), QString::number(Info.LanguageID)),
               QUrl::TolerantMode);
  return url.toString(QUrl::FullyEncoded);
}

void TfrmSplash::showEvent(QShowEvent *Event) {
  QDialog::showEvent(Event);
  // Spontaneous show events come from the window system, for example when a minimized window is
  // restored, and must not run the set-up again.
  if (!Event->spontaneous()) FormShow();
}

void TfrmSplash::FormShow() {
  // The bare default text means that no translator is named, so the line is hidden.
  stranslated1->setVisible(FInfo.TranslatedBy != QStringLiteral("Translated by:"));
  if (!IsAboutBox()) {
    Timer1->start();
    return;
  }
  Timer1->stop();
  sLabelFX1->setText(QString::fromLatin1(Version));
  sLabelFX1->show();
  Image1->setFixedHeight(115);
  const QString urls[3] = {SafeUrl(FInfo.TemplateUrl), DownloadUrl(FInfo), SafeUrl(FInfo.OfficialSiteUrl)};
  const QString captions[3] = {FInfo.TemplatesCaption, FInfo.UpdatesCaption, FInfo.OfficialText};
  for (int i = 0; i < 3; ++i) {
    FLinkCaptions[i]->setText(captions[i]);
    FLinks[i]->setText(Link(urls[i]));
    FLinkCaptions[i]->show();
    FLinks[i]->show();
  }
  pgb1->hide();
  update();
}

void TfrmSplash::Timer1Timer() {
  // Steps of 4 take 25 ticks to reach 100, about 1.25 seconds at 50 ms each.
  pgb1->setValue(std::min(100, pgb1->value() + 4));
  if (pgb1->value() < 100 || FClosing) return;
  // Full: a short look at the full bar, then the splash closes.
  FClosing = true;
  Timer1->stop();
  // With this as the context object, Qt drops the call if the dialog is destroyed before the 100
  // ms are over.
  QTimer::singleShot(100, this, [this] { done(QDialog::Accepted); });
}

void TfrmSplash::closeEvent(QCloseEvent *Event) {
  Timer1->stop();
  QDialog::closeEvent(Event);
}

void ShowSplash(int Height, const TSplashInfo &Info, QWidget *Parent) {
  // Lives on the stack: exec() returns when the dialog ends, and the widgets go with it.
  TfrmSplash splash(Height, Info, Parent);
  splash.exec();
}
