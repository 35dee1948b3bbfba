// The version check against a local server, the pictures of projects and the welcome dialog.

#include "engine/storage/sdstorage.h"
#include "output/projectpreview.h"
#include "output/versioncheck.h"
#include "output/welcome.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

namespace {

void App() {
  static int argc = 1;
  static char name[] = "welcome_test";
  static char *argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// Answers every request with one response and closes the connection; counts the requests.
class TFakeServer : public QObject {
public:
  int Status = 200;
  QByteArray ContentType = "text/html; charset=utf-8";
  QByteArray Body = "201";
  QByteArray Location;
  QStringList Methods;

  TFakeServer() {
    FServer.listen(QHostAddress::LocalHost);
    connect(&FServer, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket *socket = FServer.nextPendingConnection()) {
        auto *request = new QByteArray;
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
          *request += socket->readAll();
          if (!request->contains("\r\n\r\n")) return;
          const QByteArray method = request->left(request->indexOf(' '));
          Methods << QString::fromLatin1(method);
          QByteArray head = "HTTP/1.1 " + QByteArray::number(Status) + " X\r\nContent-Type: " + ContentType +
                            "\r\nContent-Length: " + QByteArray::number(Body.size()) + "\r\nConnection: close\r\n";
          if (!Location.isEmpty()) head += "Location: " + Location + "\r\n";
          socket->write(head + "\r\n" + (method == "GET" ? Body : QByteArray()));
          socket->disconnectFromHost();
          request->clear();
        });
        connect(socket, &QTcpSocket::disconnected, socket, [socket, request] {
          delete request;
          socket->deleteLater();
        });
      }
    });
  }
  QString Address() const { return QStringLiteral("http://127.0.0.1:%1").arg(FServer.serverPort()); }

private:
  QTcpServer FServer;
};

// Runs the check to its end; the number of OnNewerVersion calls.
int RunCheck(TVersionCheck &Check, bool AutoUpdate, const QString &Server) {
  int newer = 0;
  Check.OnNewerVersion = [&](int) { ++newer; };
  Check.CheckForUpdate(AutoUpdate, Server);
  QElapsedTimer clock;
  clock.start();
  while (Check.Running() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return newer;
}

TEST(VersionCheckTest, TheAnswerDecidesAndEveryFailureIsSilentYetDone) {
  App();
  struct Case {
    const char *Name;
    int Status;
    QByteArray Type, Body;
    int Requests, Newer;
  } cases[] = {
      {"newer with a character set", 200, "text/html; charset=utf-8", "201", 2, 1},
      {"trimmed", 200, "text/html", " 305\r\n", 2, 1},
      {"same version", 200, "text/html", "200", 2, 0},
      {"not html", 200, "text/plain", "201", 1, 0},
      {"not found", 404, "text/html", "201", 1, 0},
      {"not a number", 200, "text/html", "abc", 2, 0},
      {"too long", 200, "text/html", QByteArray(65, ' ') + "201", 2, 0},
      {"too large", 200, "text/html", "1000000", 2, 0},
  };
  for (const Case &c : cases) {
    TFakeServer server;
    server.Status = c.Status;
    server.ContentType = c.Type;
    server.Body = c.Body;
    TVersionCheck check;
    EXPECT_EQ(RunCheck(check, true, server.Address()), c.Newer) << c.Name;
    EXPECT_TRUE(check.UpdateChecked()) << c.Name;
    EXPECT_EQ(server.Methods.size(), c.Requests) << c.Name;
    EXPECT_EQ(server.Methods.value(0), QStringLiteral("HEAD")) << c.Name;
    // Once per run: a second showing asks nothing.
    EXPECT_EQ(RunCheck(check, true, server.Address()), 0) << c.Name;
    EXPECT_EQ(server.Methods.size(), c.Requests) << c.Name;
  }
}

TEST(VersionCheckTest, NoRequestWithoutAutoUpdateOrServerNorARedirectOffTheHost) {
  App();
  TFakeServer server;
  for (const auto &[on, address] : {std::pair{false, server.Address()}, std::pair{true, QString()}}) {
    TVersionCheck check;
    EXPECT_EQ(RunCheck(check, on, address), 0);
    EXPECT_TRUE(check.UpdateChecked());
  }
  EXPECT_TRUE(server.Methods.isEmpty());

  TFakeServer elsewhere, redirecting;
  redirecting.Status = 302;
  redirecting.Location = (elsewhere.Address() + QStringLiteral("/update/versionovz.htm")).toLatin1();
  TVersionCheck check;
  EXPECT_EQ(RunCheck(check, true, redirecting.Address()), 0);
  EXPECT_TRUE(check.UpdateChecked());
  EXPECT_TRUE(elsewhere.Methods.isEmpty());
}

TEST(VersionCheckTest, VersionPageAndBodyParsing) {
  EXPECT_EQ(TVersionCheck::VersionPageUrl(QStringLiteral("upd.example:8080")).toString(),
            QStringLiteral("http://upd.example:8080/update/versionovz.htm"));
  EXPECT_EQ(TVersionCheck::VersionPageUrl(QStringLiteral("https://upd.example/x?y#z")).toString(),
            QStringLiteral("https://upd.example/update/versionovz.htm"));
  for (const char *bad : {"", "  ", "ftp://upd.example", "file:///etc/passwd", "http://"})
    EXPECT_TRUE(TVersionCheck::VersionPageUrl(QString::fromLatin1(bad)).isEmpty()) << bad;
  const std::pair<const char *, int> bodies[] = {{"201", 201}, {"\t999999 \n", 999999}, {"0", 0}, {"+5", -1},
                                                 {"-5", -1},   {"1e3", -1},           {"", -1}, {"2 01", -1}};
  for (const auto &[body, version] : bodies) EXPECT_EQ(TVersionCheck::ParseVersion(body), version) << body;
}

// Project files: a storage container whose "thumb" is a picture of the given colour.
QByteArray Jpeg(QColor Colour, QSize Size = QSize(60, 40)) {
  QImage image(Size, QImage::Format_RGB32);
  image.fill(Colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG");
  return bytes;
}

void WriteProject(const QString &File, QColor Thumb) {
  TsdStorage storage;
  QByteArray bytes = Jpeg(Thumb);
  QBuffer thumb(&bytes);
  thumb.open(QIODevice::ReadOnly);
  storage.WriteStream(QStringLiteral("thumb"), thumb);
  storage.SaveToFile(File);
}

void WriteFile(const QString &File, const QByteArray &Bytes) {
  QFile f(File);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(Bytes);
}

TEST(ProjectPreviewTest, BesideJpegThenThumbThenNoImage) {
  App();
  QTemporaryDir dir;
  const QString noImage = dir.filePath(QStringLiteral("noimage.jpg"));
  WriteFile(noImage, Jpeg(Qt::blue));
  WriteProject(dir.filePath(QStringLiteral("both.ovp")), Qt::red);
  WriteFile(dir.filePath(QStringLiteral("both.jpg")), Jpeg(Qt::green));
  WriteProject(dir.filePath(QStringLiteral("thumb.ovp")), Qt::red);
  WriteFile(dir.filePath(QStringLiteral("damaged.ovp")), "STOR and nothing that holds");
  struct Case {
    const char *File;
    TPreviewSource Source;
    QColor Colour;
  } cases[] = {{"both.ovp", TPreviewSource::psBesideJpeg, Qt::green},
               {"thumb.ovp", TPreviewSource::psThumb, Qt::red},
               {"damaged.ovp", TPreviewSource::psNoImage, Qt::blue},
               {"missing.ovp", TPreviewSource::psNoImage, Qt::blue}};
  for (const Case &c : cases) {
    TPreviewSource source{};
    const QImage image = ProjectPreview(dir.filePath(QString::fromLatin1(c.File)), noImage, QSize(30, 20), &source);
    EXPECT_EQ(source, c.Source) << c.File;
    ASSERT_FALSE(image.isNull()) << c.File;
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    EXPECT_LT(std::abs(centre.red() - c.Colour.red()) + std::abs(centre.green() - c.Colour.green()) +
                  std::abs(centre.blue() - c.Colour.blue()),
              40)
        << c.File;
  }
}

class TFakeWelcomeHost : public TWelcomeHost {
public:
  QStringList Recent;
  QString NoImage;
  QList<int> Opened;
  int Opens = 0, Backs = 0, UpdateDialogs = 0, LanguageChanges = 0;
  bool Enabled = true, Auto = false;
  int SkinApplied = 0; // the main window's tiles given the skin's colours again
  QStringList RecentProjects() override { return Recent; }
  void OpenRecent(int Index) override { Opened << Index; }
  void OpenProject() override { ++Opens; }
  void BackToEditor() override { ++Backs; }
  void ShowWizard() override {}
  QStringList LanguageNames() override { return {QStringLiteral("English"), QStringLiteral("Polski")}; }
  int LanguageIndex() override { return FLanguage; }
  void ChangeLanguage(int Index) override {
    FLanguage = Index;
    ++LanguageChanges;
  }
  QStringList SkinNames() override { return {QStringLiteral("Plain")}; }
  int SkinIndex() override { return 0; }
  void ChangeSkin(int) override {}
  QString Translate(const QString &Constant) override {
    return Constant == u"strBackToEditor" && FLanguage == 1 ? QStringLiteral("Powrót") : QString();
  }
  QString ActionHint(const QString &Action) override { return Action == u"acFileNew" ? QStringLiteral("New project") : QString(); }
  QString LabelText(const QString &) override { return {}; }
  bool AutoUpdate() override { return Auto; }
  void SetAutoUpdate(bool On) override { Auto = On; }
  QString UpdateServer() override { return {}; }
  int ShowUpdateDialog() override { return ++UpdateDialogs, 7; }
  void OpenDownloadPage() override {}
  void OpenConstantUrl(const QString &) override {}
  QString NoImageFile() override { return NoImage; }
  void ApplySkinColors(const QColor &, const QColor &) override {}
  void ApplySkinBackground() override { ++SkinApplied; }
  void SetMainWindowEnabled(bool On) override { Enabled = On; }

private:
  int FLanguage = 0;
};

void Wait(int Ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < Ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(WelcomeTest, RecentProjectsGiveEightThumbnailsAndAThumbnailOpensItsEntry) {
  App();
  QTemporaryDir dir;
  TFakeWelcomeHost host;
  host.NoImage = dir.filePath(QStringLiteral("noimage.jpg"));
  WriteFile(host.NoImage, Jpeg(Qt::blue));
  for (int i = 0; i < 12; ++i) {
    host.Recent << dir.filePath(QStringLiteral("p%1.ovp").arg(i));
    WriteProject(host.Recent.last(), Qt::red);
  }
  TVersionCheck check;
  TfrmWelcome welcome(host, check);
  welcome.show();
  EXPECT_FALSE(host.Enabled);
  EXPECT_EQ(welcome.windowTitle(), QStringLiteral("New project"));
  EXPECT_EQ(welcome.History()->count(), 12);
  ASSERT_EQ(welcome.Thumbnails()->count(), TfrmWelcome::ThumbnailCount);
  EXPECT_EQ(welcome.Thumbnails()->item(7)->text(), QStringLiteral("p7"));
  EXPECT_FALSE(welcome.Thumbnails()->item(0)->icon().isNull());
  EXPECT_FALSE(welcome.findChild<QWidget *>(QStringLiteral("sBitBtn1"))->isVisible()) << "the wizard stays hidden";

  // The one-shot timer runs the check once; without AutoUpdate it only counts as done.
  Wait(200);
  EXPECT_TRUE(check.UpdateChecked());
  EXPECT_EQ(host.UpdateDialogs, 0);

  welcome.cbLanguageChange(1);
  EXPECT_EQ(host.LanguageChanges, 1);
  EXPECT_EQ(welcome.findChild<QPushButton *>(QStringLiteral("sBitBtn3"))->text(), QStringLiteral("Powrót"));
  welcome.cbLanguageChange(1);
  EXPECT_EQ(host.LanguageChanges, 1) << "the same language changes nothing";

  welcome.ImageEnMView1ImageSelect(3);
  EXPECT_FALSE(welcome.isVisible());
  EXPECT_TRUE(host.Enabled);
  EXPECT_TRUE(host.Opened.isEmpty()) << "the entry opens after 250 ms";
  Wait(400);
  EXPECT_EQ(host.Opened, QList<int>{3});
  welcome.ImageEnMView1ImageSelect(9);
  Wait(400);
  EXPECT_EQ(host.Opened, QList<int>{3}) << "entries past the eighth have no thumbnail";
}

// However the dialog ends, the main window works again: Esc rejects it without a close event.
TEST(WelcomeTest, EveryWayOutEnablesTheMainWindow) {
  App();
  TFakeWelcomeHost host;
  TVersionCheck check;
  TfrmWelcome welcome(host, check);
  const std::pair<const char *, std::function<void()>> endings[] = {
      {"Esc", [&] { QTest::keyClick(&welcome, Qt::Key_Escape); }},
      {"title bar", [&] {
         QCloseEvent close;
         QCoreApplication::sendEvent(welcome.windowHandle(), &close);
       }},
      {"Open", [&] { QTest::mouseClick(welcome.findChild<QPushButton *>(QStringLiteral("sBitBtn2")), Qt::LeftButton); }},
      {"Back to editor",
       [&] { QTest::mouseClick(welcome.findChild<QPushButton *>(QStringLiteral("sBitBtn3")), Qt::LeftButton); }},
  };
  for (const auto &[way, end] : endings) {
    welcome.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&welcome)) << way;
    EXPECT_FALSE(host.Enabled) << way;
    const int skinned = host.SkinApplied;
    end();
    Wait(50);
    EXPECT_FALSE(welcome.isVisible()) << way;
    EXPECT_TRUE(host.Enabled) << way;
    EXPECT_EQ(host.SkinApplied, skinned + 1) << way << ": the dialog's end is handled once";
  }
  EXPECT_EQ(host.Opens, 1);
  EXPECT_EQ(host.Backs, 1);
}

} // namespace
