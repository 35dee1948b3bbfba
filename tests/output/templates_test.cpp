// The template browser: the tile layout, the results per mode, the remembered sub-folders and
// deleting a project.

#include "output/templates.h"
#include "output/animatedpicture.h"
#include "output/templatetiles.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QScrollArea>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void App() {
  static int argc = 1;
  static char name[] = "templates_test";
  static char *argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

void Wait(int Ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < Ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(TemplateTilesTest, RowsWrapWhereTheBoxEnds) {
  const QSize wide(300, 200), portrait(300, 400), square(50, 50);
  struct Case {
    int Width, Zoom;
    std::vector<QSize> Pictures;
    size_t Index;
    QRect Tile;
    QPoint Caption;
  } cases[] = {
      {638, 1, {wide, wide, wide, wide, wide}, 3, QRect(461, 5, 150, 100), QPoint(461, 107)},
      {638, 1, {wide, wide, wide, wide, wide}, 4, QRect(5, 129, 150, 100), QPoint(5, 231)},
      {638, 1, {portrait}, 0, QRect(47, 5, 67, 100), QPoint(5, 107)},
      {638, 1, {wide, square}, 1, QRect(182, 5, 100, 100), QPoint(157, 107)},
      {638, 2, std::vector<QSize>(8, wide), 7, QRect(537, 5, 75, 50), QPoint(461, 231)},
      {638, 2, std::vector<QSize>(9, wide), 8, QRect(5, 57, 75, 50), QPoint(5, 355)},
      {638, 2, {portrait}, 0, QRect(26, 5, 33, 50), QPoint(5, 107)},
  };
  for (const Case &c : cases) {
    const std::vector<TTilePlace> places = LayoutTiles(c.Pictures, c.Width, c.Zoom);
    ASSERT_EQ(places.size(), c.Pictures.size());
    EXPECT_EQ(places[c.Index].Tile, c.Tile) << c.Zoom << " " << c.Index;
    EXPECT_EQ(places[c.Index].Caption, c.Caption) << c.Zoom << " " << c.Index;
  }
}

class TFakeTemplatesHost : public TTemplatesHost {
public:
  QString Program, Projects;
  QStringList Questions;
  int Answer = mrYes;
  QString ProgramFolder() override { return Program; }
  QString ProjectsFolder() override { return Projects; }
  QString NoImageFile() override { return {}; }
  QString Translate(const QString &) override { return {}; }
  QString TemplatesCaption() override { return QStringLiteral("Templates"); }
  int MessageDlg(const QString &Text, TMsgDlgType, TMsgDlgButtons) override {
    Questions << Text;
    return Answer;
  }
  QString ChooseProjectFile(QWidget *, const QString &) override { return {}; }
  QColor SkinBackgroundColor() override { return QColor(10, 20, 30); }
  QColor SkinTextColor() override { return QColor(200, 210, 220); }
  QString TemplatesUrl() override { return Url; }
  void OpenUrl(const QString &Address) override { Opened << Address; }
  QString Url;
  QStringList Opened;
};

class TemplatesTest : public ::testing::Test {
protected:
  void SetUp() override {
    App();
    Host.Program = Dir.filePath(QStringLiteral("program/"));
    Host.Projects = Dir.filePath(QStringLiteral("projects/"));
    QDir().mkpath(Host.Projects);
  }
  void Touch(const QString &File, int Width = 30, int Height = 20) {
    QDir().mkpath(QFileInfo(File).path());
    if (File.endsWith(QStringLiteral(".jpg"))) {
      QImage image(Width, Height, QImage::Format_RGB32);
      image.fill(Qt::gray);
      ASSERT_TRUE(image.save(File, "JPG"));
    } else {
      QFile f(File);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("x");
    }
  }
  QTemporaryDir Dir;
  TFakeTemplatesHost Host;
  TTemplateState State;
};

TEST_F(TemplatesTest, AStyleTileGivesItsObjectFileAndTheSubFolderIsRememberedByName) {
  const QString frames = Host.Program + QStringLiteral("objects/frames/");
  Touch(frames + QStringLiteral("a.jpg"), 300, 400);
  Touch(frames + QStringLiteral("a.qbw"));
  Touch(Host.Program + QStringLiteral("objects/plain/b.jpg"));
  State.ObjectResult = QStringLiteral("stale");
  {
    TfrmTemplates browser(Host, State, QStringLiteral("style"));
    EXPECT_TRUE(State.ObjectResult.isEmpty()) << "creating the browser clears the results";
    browser.show();
    EXPECT_EQ(browser.CurrentFolder(), Host.Program + QStringLiteral("objects/"));
    EXPECT_TRUE(browser.Tiles().empty());
    ASSERT_TRUE(browser.SelectFolder(QStringLiteral("frames")));
    ASSERT_EQ(browser.Tiles().size(), 1u);
    EXPECT_EQ(browser.Tiles()[0]->geometry(), QRect(47, 5, 67, 100)) << "a portrait tile";
    browser.ChooseItem(0);
    EXPECT_FALSE(browser.isVisible());
    Wait(400);
    EXPECT_EQ(browser.result(), QDialog::Accepted);
  }
  EXPECT_EQ(State.ObjectResult, frames + QStringLiteral("a.qbw"));
  EXPECT_EQ(TfrmTemplates::Result(State, QStringLiteral("style")), frames + QStringLiteral("a.qbw"));
  EXPECT_TRUE(TfrmTemplates::Result(State, QStringLiteral("textury")).isEmpty());

  // A folder that sorts first does not move the remembered one.
  QDir().mkpath(Host.Program + QStringLiteral("objects/0new"));
  TfrmTemplates again(Host, State, QStringLiteral("style"));
  again.show();
  EXPECT_EQ(again.CurrentFolder(), frames);
  EXPECT_EQ(again.Tiles().size(), 1u);
  TfrmTemplates textures(Host, State, QStringLiteral("textury"));
  textures.show();
  EXPECT_EQ(textures.CurrentFolder(), Host.Program + QStringLiteral("textures/")) << "each mode family its own";
}

TEST_F(TemplatesTest, GridModesListProjectsAndDeleteAsksOnce) {
  Touch(Host.Projects + QStringLiteral("x.ovp"));
  Touch(Host.Projects + QStringLiteral("y.ovp"));
  Touch(Host.Projects + QStringLiteral("y.jpg"));
  TfrmTemplates browser(Host, State, QStringLiteral("creator"));
  browser.show();
  ASSERT_EQ(browser.Grid()->count(), 2);
  EXPECT_FALSE(browser.TileBox()->isVisible());
  browser.Grid()->setCurrentRow(0);
  Host.Answer = mrNo;
  browser.Deletefile1Click();
  EXPECT_EQ(Host.Questions.size(), 1);
  EXPECT_TRUE(Host.Questions[0].contains(Host.Projects + QStringLiteral("x.ovp")));
  EXPECT_EQ(browser.Grid()->count(), 2);
  Host.Answer = mrYes;
  browser.Deletefile1Click();
  EXPECT_EQ(Host.Questions.size(), 2);
  EXPECT_FALSE(QFile::exists(Host.Projects + QStringLiteral("x.ovp")));
  ASSERT_EQ(browser.Grid()->count(), 1);

  browser.GridChoose(0);
  Wait(400);
  EXPECT_EQ(State.ProjectResult, Host.Projects + QStringLiteral("y.ovp")) << "the wizard receives it";
}

// The link label opens only a web address; the browser shows the skin's
// colours and a picture that moves while it is on screen.
TEST_F(TemplatesTest, TheLinkOpensOnlyAWebAddressAndTheSkinAndAnimationShow) {
  const std::pair<const char *, const char *> Cases[] = {
      {"HTTPS://Example.org/templates", "https://example.org/templates"},
      {"https://example.org/a b", ""},
      {"http://example.org/", "http://example.org/"},
      {"ftp://example.org/", ""},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"https://user:secret@example.org/", ""},
      {"", ""},
  };
  for (const auto &[Url, Opens] : Cases) {
    SCOPED_TRACE(Url);
    Host.Url = QString::fromLatin1(Url);
    Host.Opened.clear();
    TfrmTemplates browser(Host, State, QStringLiteral("loadnew"));
    QLabel *link = browser.LinkLabel();
    EXPECT_TRUE(link->text().startsWith(Opens[0] ? QStringLiteral("<a href=") : QStringLiteral("Templates: ")));
    emit link->linkActivated(QString::fromLatin1(Url));
    EXPECT_EQ(Host.Opened, Opens[0] ? QStringList{QString::fromLatin1(Opens)} : QStringList());
  }

  TfrmTemplates browser(Host, State, QStringLiteral("loadnew"));
  EXPECT_EQ(browser.Grid()->palette().color(QPalette::Base), Host.SkinBackgroundColor());
  TAnimatedPicture *picture = browser.Animation();
  EXPECT_FALSE(picture->Running());
  browser.show();
  EXPECT_EQ(browser.FolderList()->palette().color(QPalette::Text), Host.SkinTextColor());
  EXPECT_TRUE(picture->Running());
  for (int step = 1; step < TAnimatedPicture::FrameCount; ++step) picture->Step();
  EXPECT_EQ(picture->Frame(), TAnimatedPicture::FrameCount);
  picture->Step();
  EXPECT_EQ(picture->Frame(), 1);
  EXPECT_FALSE(picture->grab().isNull());
  browser.hide();
  EXPECT_FALSE(picture->Running()) << "no timer while nothing shows it";
}

} // namespace

