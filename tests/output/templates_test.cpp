// The template browser: the tile layout, the results per mode, the remembered sub-folders and
// deleting a project.

#include "output/templates.h"
#include "output/animatedpicture.h"
#include "output/templatetiles.h"

#include <QApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

void App() {
  static int argc = 1;
  static char name[] = "templates_test";
  static char *argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// Runs the browser as the program does: Steps act on it while its exec() runs; a browser
// still open after ten seconds fails and is closed. The result of exec().
int RunBrowser(TfrmTemplates &Browser, const std::function<void()> &Steps) {
  QTimer::singleShot(0, &Browser, Steps);
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &Browser, [&Browser] {
    ADD_FAILURE() << "the browser stayed open";
    Browser.reject();
  });
  guard.start(10000);
  return Browser.exec();
}

// A click on a sub-folder in the folder list, once the list shows it.
void ClickFolder(TfrmTemplates &Browser, const QString &Name) {
  QListView *list = Browser.FolderList();
  auto *model = static_cast<QFileSystemModel *>(list->model());
  QRect at;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    at = list->visualRect(model->index(Browser.RootFolder() + Name));
    return !at.isEmpty();
  })) << Name.toStdString();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at.center());
}

void ClickCentre(QWidget *Widget) { QTest::mouseClick(Widget, Qt::LeftButton, Qt::NoModifier, Widget->rect().center()); }

QPushButton *Button(TfrmTemplates &Browser, const char *Name) {
  return Browser.findChild<QPushButton *>(QString::fromLatin1(Name));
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
  QString ChooseProjectFile(QWidget *, const QString &) override { return Chosen; }
  QString Chosen;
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
  Touch(Host.Program + QStringLiteral("objects/plain/c.jpg"));
  State.ObjectResult = QStringLiteral("stale");
  {
    TfrmTemplates browser(Host, State, QStringLiteral("style"));
    EXPECT_TRUE(State.ObjectResult.isEmpty()) << "creating the browser clears the results";
    const int result = RunBrowser(browser, [&] {
      EXPECT_EQ(browser.CurrentFolder(), Host.Program + QStringLiteral("objects/"));
      EXPECT_TRUE(browser.Tiles().empty());
      // Each click shows the folder clicked, at once.
      ClickFolder(browser, QStringLiteral("plain"));
      EXPECT_EQ(browser.CurrentFolder(), Host.Program + QStringLiteral("objects/plain/"));
      EXPECT_EQ(browser.Tiles().size(), 2u);
      ClickFolder(browser, QStringLiteral("frames"));
      EXPECT_EQ(browser.CurrentFolder(), frames);
      ASSERT_EQ(browser.Tiles().size(), 1u);
      EXPECT_EQ(browser.Tiles()[0]->geometry(), QRect(47, 5, 67, 100)) << "a portrait tile";
      ClickCentre(browser.Tiles()[0]);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(State.ObjectResult, frames + QStringLiteral("a.qbw")) << "set when exec() returns";
  }
  EXPECT_EQ(TfrmTemplates::Result(State, QStringLiteral("style")), frames + QStringLiteral("a.qbw"));
  EXPECT_TRUE(TfrmTemplates::Result(State, QStringLiteral("textury")).isEmpty());

  // A folder that sorts first does not move the remembered one; Close chooses nothing.
  QDir().mkpath(Host.Program + QStringLiteral("objects/0new"));
  TfrmTemplates again(Host, State, QStringLiteral("style"));
  EXPECT_EQ(RunBrowser(again, [&] {
              EXPECT_EQ(again.CurrentFolder(), frames);
              EXPECT_EQ(again.Tiles().size(), 1u);
              ClickCentre(Button(again, "sButton1"));
            }),
            QDialog::Rejected);
  EXPECT_TRUE(TfrmTemplates::Result(State, QStringLiteral("style")).isEmpty());

  // A texture tile gives its picture.
  Touch(Host.Program + QStringLiteral("textures/wood/oak.jpg"));
  TfrmTemplates textures(Host, State, QStringLiteral("textury"));
  EXPECT_EQ(RunBrowser(textures, [&] {
              EXPECT_EQ(textures.CurrentFolder(), Host.Program + QStringLiteral("textures/")) << "each mode family its own";
              ClickFolder(textures, QStringLiteral("wood"));
              ASSERT_EQ(textures.Tiles().size(), 1u);
              ClickCentre(textures.Tiles()[0]);
            }),
            QDialog::Accepted);
  EXPECT_EQ(TfrmTemplates::Result(State, QStringLiteral("textury")), Host.Program + QStringLiteral("textures/wood/oak.jpg"));
}

TEST_F(TemplatesTest, GridModesListProjectsAndDeleteAsksOnce) {
  Touch(Host.Projects + QStringLiteral("x.ovp"));
  Touch(Host.Projects + QStringLiteral("y.ovp"));
  Touch(Host.Projects + QStringLiteral("y.jpg"));
  Touch(Host.Projects + QStringLiteral("Templates/z.ovp"));
  TfrmTemplates browser(Host, State, QStringLiteral("creator"));
  const int result = RunBrowser(browser, [&] {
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
    ClickFolder(browser, QStringLiteral("Templates"));
    ASSERT_EQ(browser.Grid()->count(), 1);
    EXPECT_EQ(browser.Grid()->item(0)->text(), QStringLiteral("z.ovp"));
    QListWidget *grid = browser.Grid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->visualItemRect(grid->item(0)).center());
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(State.ProjectResult, Host.Projects + QStringLiteral("Templates/z.ovp")) << "the wizard receives it";

  // "Load from file..." gives the file chosen in its dialog.
  Host.Chosen = Host.Projects + QStringLiteral("y.ovp");
  TfrmTemplates open(Host, State, QStringLiteral("loadnew"));
  EXPECT_EQ(RunBrowser(open, [&] { ClickCentre(Button(open, "lsb1")); }), QDialog::Accepted);
  EXPECT_EQ(TfrmTemplates::Result(State, QStringLiteral("loadnew")), Host.Chosen);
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

