// The design wizard: the step buttons, the shuffle that moves every photo, the template as the
// preview shows it and the project Create builds from it.

#include "output/creator.h"
#include "output/wizard.h"

#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/engine.h"
#include "engine/photos/bitmapshape.h"
#include "engine/photos/cropbitmap.h"
#include "engine/pictures/bitmapresource.h"
#include "engine/shapes/polygonshape.h"
#include "engine/text/textshape.h"
#include "effects/gradienteffect.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace {

class TWizardEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "creator_test";
    static char *argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    StartEngine();
  }
  void TearDown() override { StopEngine(); }
};
const auto *const Environment = ::testing::AddGlobalTestEnvironment(new TWizardEnvironment);

void Wait(int Ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < Ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(WizardTest, StepsVetoesAndButtonStates) {
  QStackedWidget pages;
  for (int i = 0; i < 4; ++i) pages.addWidget(new QWidget);
  QPushButton prior, next, finish;
  TWizard wizard;
  int finished = 0;
  QList<int> after;
  bool allow = false;
  wizard.OnFinishClick = [&] { ++finished; };
  wizard.SetPrior(&prior);
  wizard.SetNext(&next);
  wizard.SetFinish(&finish);
  wizard.SetPageCtrl(&pages);
  wizard.BeforeNext = [&](TWizard &, int Page, bool &CanJump) { CanJump = allow || Page > 0; };
  wizard.AfterNext = [&](TWizard &, int Page) { after << Page; };
  EXPECT_FALSE(prior.isEnabled());
  EXPECT_FALSE(finish.isEnabled());

  struct Step {
    QPushButton *Click;
    bool Allow;
    int Index;
    bool Prior, Next, Finish;
  } steps[] = {
      {&next, false, 0, false, true, false}, // vetoed
      {&next, true, 1, true, true, false},   {&next, false, 2, true, true, false},
      {&next, false, 3, true, false, true},  {&next, false, 3, true, false, true}, // disabled
      {&prior, false, 2, true, true, false}, {&prior, false, 1, true, true, false},
      {&prior, false, 0, false, true, false}, {&prior, false, 0, false, true, false},
  };
  for (const Step &s : steps) {
    allow = s.Allow;
    if (s.Click == &next) wizard.NextPage();
    else wizard.PriorPage();
    EXPECT_EQ(wizard.CurrIndex(), s.Index);
    EXPECT_EQ(pages.currentIndex(), s.Index);
    EXPECT_EQ(prior.isEnabled(), s.Prior) << s.Index;
    EXPECT_EQ(next.isEnabled(), s.Next) << s.Index;
    EXPECT_EQ(finish.isEnabled(), s.Finish) << s.Index;
  }
  EXPECT_EQ(after, (QList<int>{1, 2, 3}));
  finish.setEnabled(true);
  finish.click();
  EXPECT_EQ(finished, 1);
}

// Templates are bare documents here; the shell's reader reads every stored form.
class TFakeCreatorHost : public TCreatorHost {
public:
  QString Template;
  QStringList Photos;
  QStringList Informations;
  QString BackgroundFolder;
  bool External = false;
  int Opened = 0;
  TdtpDocument Main;

  QString BrowseTemplates(const QString &Mode) override { return Mode == u"creator" ? Template : QString(); }
  void ReadProject(TdtpDocument &Document, const QString &File) override { Document.LoadFromFile(File); }
  QStringList ChoosePhotos(const QString &) override { return Photos; }
  QString ChooseFolder(const QString &, const QString &) override { return {}; }
  QStringList FolderPictures(const QString &Folder) override {
    return Folder == BackgroundFolder ? QStringList{Folder + QStringLiteral("back.jpg")} : QStringList{};
  }
  QString PhotoFolder() override { return {}; }
  QString BackgroundsFolder() override { return BackgroundFolder; }
  void OpenTemplate(const QString &File) override {
    ++Opened;
    Main.LoadFromFile(File);
    Main.SetCurrentPageIndex(0);
  }
  TdtpDocument &MainDocument() override { return Main; }
  bool StorageExternal() override { return External; }
  int ResampleDivisor() override { return 4; }
  void PlaceBackground(TdtpDocument &Document, const QString &File, float) override {
    auto shape = std::make_unique<TdtpCropBitmap>();
    shape->SetName(QStringLiteral("BackGr"));
    shape->Image()->Filename = File;
    Document.InsertShape(0, std::move(shape));
  }
  void ShowProgress(const QString &, int) override {}
  void SetProgress(int) override {}
  void HideProgress() override {}
  void ShowInformation(const QString &Text) override { Informations << Text; }
  QString Translate(const QString &) override { return {}; }
  QString ActionHint(const QString &Action) override { return Action; }
  void SetMainWindowEnabled(bool) override {}
};

class CreatorTest : public ::testing::Test {
protected:
  // A template page of 200 x 100 mm: a small "tlo" picture, an "obwd" frame, then Photos.
  QString WriteTemplate(int PhotoCount) {
    TdtpDocument doc;
    doc.AddPage();
    doc.SetPageWidth(200);
    doc.SetPageHeight(100);
    auto add = [&](std::unique_ptr<TdtpShape> Shape, const char *Name) {
      Shape->SetName(QString::fromLatin1(Name));
      Shape->SetBounds(10, 10, 50, 40);
      doc.AddShape(std::move(Shape));
    };
    add(std::make_unique<TdtpBitmapShape>(), "tlo");
    add(std::make_unique<TdtpBitmapShape>(), "obwd");
    for (int i = 0; i < PhotoCount; ++i) add(std::make_unique<TdtpCropBitmap>(), "Photo");
    const QString file = Dir.filePath(QStringLiteral("t%1.ovp").arg(PhotoCount));
    doc.SaveToFile(file);
    return file;
  }
  QStringList WritePhotos(int Count) {
    QStringList files;
    for (int i = 0; i < Count; ++i) {
      QImage image(40, 30, QImage::Format_RGB32);
      image.fill(QColor::fromHsv(i * 50, 200, 200));
      files << Dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
      image.save(files.last(), "JPG");
    }
    return files;
  }
  QTemporaryDir Dir;
  TFakeCreatorHost Host;
};

TEST_F(CreatorTest, NextWithoutATemplateSaysOpenAndStays) {
  TfrmCreator creator(Host);
  creator.show();
  creator.Wizard().NextPage();
  EXPECT_EQ(creator.Wizard().CurrIndex(), 0);
  EXPECT_EQ(Host.Informations, QStringList{QStringLiteral("acFileOpen")});
}

TEST_F(CreatorTest, ThreePhotosAlwaysFormOneCycle) {
  Host.Template = WriteTemplate(3);
  TfrmCreator creator(Host);
  creator.show();
  creator.sBitBtn4Click();
  const QStringList photos = WritePhotos(3);
  for (uint32_t start = 0; start < 200; ++start) {
    std::mt19937 generator(start);
    creator.SetRandom([&generator](int Bound) { return std::uniform_int_distribution<int>(0, Bound - 1)(generator); });
    creator.sRemoveAll1Click();
    creator.AddPhotos(photos);
    const std::vector<int> &order = creator.Order();
    ASSERT_EQ(order.size(), 3u);
    int at = 0, steps = 0;
    do {
      at = order[size_t(at)];
      ++steps;
    } while (at != 0 && steps < 4);
    EXPECT_EQ(steps, 3) << "one cycle through all three, start value " << start;
    for (size_t i = 0; i < 3; ++i) EXPECT_NE(creator.AssignedPhotos()[i], photos[int(i)]) << start;
  }
}

TEST_F(CreatorTest, PlaceholdersAndPhotosOfDifferentCounts) {
  Host.Template = WriteTemplate(3);
  const QStringList photos = WritePhotos(5);
  struct Case {
    int Photos, Assigned;
  } cases[] = {{2, 2}, {5, 3}, {1, 1}};
  for (const Case &c : cases) {
    TfrmCreator creator(Host);
    creator.show();
    creator.sBitBtn4Click();
    creator.AddPhotos(photos.mid(0, c.Photos));
    const std::vector<TdtpCropBitmap *> shapes = TfrmCreator::PagePhotos(creator.Preview());
    ASSERT_EQ(shapes.size(), 3u);
    int assigned = 0;
    for (size_t i = 0; i < shapes.size(); ++i) {
      const bool has = !creator.AssignedPhotos()[i].isEmpty();
      assigned += has;
      EXPECT_EQ(shapes[i]->Image()->IsMissing() || shapes[i]->Image()->Filename.isEmpty(), !has) << c.Photos << " " << i;
    }
    EXPECT_EQ(assigned, c.Assigned) << c.Photos;
  }
}

TEST_F(CreatorTest, CreateCarriesPhotosAndBackgroundOverToTheTemplateWithItsFrame) {
  Host.Template = WriteTemplate(3);
  Host.External = true;
  Host.BackgroundFolder = Dir.filePath(QStringLiteral("backs/"));
  QDir().mkpath(Host.BackgroundFolder);
  QImage(20, 20, QImage::Format_RGB32).save(Host.BackgroundFolder + QStringLiteral("back.jpg"), "JPG");
  TfrmCreator creator(Host);
  creator.show();
  creator.sBitBtn4Click();
  EXPECT_EQ(creator.Wizard().CurrIndex(), 1) << "a template moves on to the photos";

  TdtpDocument &preview = creator.Preview();
  bool frame = false;
  for (int i = 0; i < preview.GetShapeCount(); ++i) {
    TdtpShape *shape = preview.Shapes(i);
    frame |= shape->GetName() == u"obwd";
    if (shape->GetName() == u"tlo") {
      const TFloatRect box = shape->GetDocRect();
      EXPECT_NEAR(box.Right, 200.2f, 1e-3);
      EXPECT_NEAR(box.Bottom, 100.2f, 1e-3);
    }
  }
  EXPECT_FALSE(frame) << "the preview drops the frame";

  creator.AddPhotos(WritePhotos(3));
  const std::vector<QString> assigned = creator.AssignedPhotos();
  creator.Wizard().NextPage();
  ASSERT_EQ(creator.Backgrounds()->count(), 1);
  creator.ImageEnMView1ImageSelect(0);
  EXPECT_EQ(preview.Shapes(0)->GetName(), QStringLiteral("BackGr"));
  creator.sBitBtn7Click();
  EXPECT_EQ(Host.Opened, 1);

  TdtpDocument &main = Host.Main;
  EXPECT_EQ(main.Shapes(0)->GetName(), QStringLiteral("BackGr"));
  bool kept = false;
  for (int i = 0; i < main.GetShapeCount(); ++i) kept |= main.Shapes(i)->GetName() == u"obwd";
  EXPECT_TRUE(kept) << "the project keeps the frame";
  const std::vector<TdtpCropBitmap *> photos = TfrmCreator::PagePhotos(main);
  ASSERT_EQ(photos.size(), 3u);
  for (size_t i = 0; i < photos.size(); ++i) {
    EXPECT_EQ(photos[i]->Image()->Filename, assigned[i]) << "the i-th placeholder takes the i-th preview photo";
    EXPECT_EQ(photos[i]->GetStorageMode(), TdtpStorageMode::smExternal);
  }
  EXPECT_TRUE(main.Modified());
  Wait(400);
  EXPECT_FALSE(creator.isVisible());
}

// The handles of each preview shape take the colour of what the shape shows.
TEST(CreatorEdgeColour, FollowsTheShapesOwnColours) {
  const TColor Page(0x00EEDDCC), Font(0x000000FF), Outline(0x0000FF00), Fill(0x00FF0000);
  auto Text = [&](bool Outlined) {
    auto S = std::make_unique<TdtpTextShape>();
    S->SetFontColor(Font);
    S->SetFontOutlineColor(Outline);
    S->SetFontUseOutline(Outlined);
    return S;
  };
  auto Polygon = [&](bool Outlined) {
    auto S = std::make_unique<TdtpRectangleShape>();
    S->SetFillColor(Fill);
    S->SetOutlineColor(Outline);
    S->SetUseOutline(Outlined);
    return S;
  };
  auto WithGradient = [](std::unique_ptr<TdtpEffectShape> S) {
    S->AddEffect(std::make_unique<TdtpGradientEffect>());
    return S;
  };
  struct TCase {
    const char *Name;
    std::unique_ptr<TdtpShape> Shape;
    TColor Expected;
  };
  TCase Cases[] = {
      {"outlined text", Text(true), Outline},
      {"text", Text(false), Font},
      {"outlined polygon", Polygon(true), Outline},
      {"polygon", Polygon(false), Fill},
      {"picture", std::make_unique<TdtpBitmapShape>(), Page},
      {"polygon with a gradient", WithGradient(Polygon(true)), Page},
      {"text with a gradient", WithGradient(Text(false)), Page},
  };
  for (const TCase &C : Cases) EXPECT_EQ(CreatorHandleEdgeColor(*C.Shape, Page), C.Expected) << C.Name;
}

} // namespace
