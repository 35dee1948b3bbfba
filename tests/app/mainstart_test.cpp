// Starting work on a real main window: the welcome dialog at start and after New, the recent
// projects it is given, the shipped templates copied for Open, and the design wizard building
// a project from a shipped template with three photos and a background.

#include "app/window/dialogs.h"
#include "app/output/assistants.h"
#include "app/window/mainwindow.h"
#include "app/program/progresswindow.h"
#include "output/templates.h"
#include "output/wizard.h"
#include "tests/app/apptestenv.h"

#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/photos/cropbitmap.h"
#include "engine/pictures/bitmapresource.h"
#include "platform/core/folders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The initializer runs before main, so the environment is registered in time for the first test.
// Googletest takes ownership of the object; the pointer must not be deleted here.
const auto *const Environment = ::testing::AddGlobalTestEnvironment(new TAppTestEnvironment);

// Answers the main window's dialogs without a user: it counts the calls, and a test that needs a
// modal dialog to do something installs OnModal. With no OnModal, a modal dialog ends at once with
// 0.
class TStartDialogs : public TMainDialogs {
public:
  int MessageDlg(const QString &, TMsgDlgType, TMsgDlgButtons, int) override { return mrOk; }
  bool ShowCalendarSettings(TfrmLoadSettings &) override { return ++CalendarDialogs, false; }
  void ShowWelcome(QDialog &) override { ++Welcomes; }
  int RunModal(QDialog &Dialog) override { return OnModal ? OnModal(Dialog) : 0; }
  int Welcomes = 0, CalendarDialogs = 0;
  std::function<int(QDialog &)> OnModal;
};

class MainStartTest : public ::testing::Test {
protected:
  // The window owns the dialogs object, so the raw pointer is taken before the move and is valid
  // only while the returned window lives.
  std::unique_ptr<TfrmMain> Start() {
    Folders = TProgramFolders::Derive(Dir.filePath(QStringLiteral("appdata")), Dir.filePath(QStringLiteral("docs")),
                                      ProgramFolder());
    auto dialogs = std::make_unique<TStartDialogs>();
    Dialogs = dialogs.get();
    auto w = std::make_unique<TfrmMain>(Folders, std::move(dialogs));
    w->Progress()->PauseMs = 0;
    return w;
  }
  // Writes a small one-colour JPEG and returns its full path. The folder is made first because
  // QImage::save creates none, so a name such as "p/a.jpg" works in an empty Dir.
  QString Picture(const QString &Name, QColor Colour) {
    const QString file = Dir.filePath(Name);
    QDir().mkpath(QFileInfo(file).path());
    QImage image(80, 60, QImage::Format_RGB32);
    image.fill(Colour);
    image.save(file, "JPG");
    return file;
  }
  QTemporaryDir Dir;
  TProgramFolders Folders;
  TStartDialogs *Dialogs = nullptr;
};

TEST_F(MainStartTest, TheWelcomeShowsAtStartAndAfterNewWithTheRecentProjectsThatExist) {
  auto w = Start();
  const QString templates = Folders.ProjectsFolder + QStringLiteral("Templates/");
  EXPECT_TRUE(QFile::exists(templates + QStringLiteral("Calendar 12 months.ovp"))) << "copied for Open";
  EXPECT_TRUE(QFile::exists(templates + QStringLiteral("Three photos.ovp")));

  w->FormShow({});
  EXPECT_EQ(Dialogs->Welcomes, 1);
  w->acFileNewExecute();
  EXPECT_EQ(Dialogs->Welcomes, 2);
  w->FormShow({Dir.filePath(QStringLiteral("photos"))});
  EXPECT_EQ(Dialogs->Welcomes, 2) << "an argument leaves the welcome dialog closed";

  const QString kept = Dir.filePath(QStringLiteral("kept.ovp")), gone = Dir.filePath(QStringLiteral("gone.ovp"));
  // Both copies are there when they enter the history, so only the later removal can keep "gone"
  // out of the recent projects.
  QFile::copy(templates + QStringLiteral("Three photos.ovp"), kept);
  QFile::copy(templates + QStringLiteral("Three photos.ovp"), gone);
  w->HistoryFiles.AddFile(gone);
  w->HistoryFiles.AddFile(kept);
  QFile::remove(gone);
  EXPECT_EQ(w->Start().RecentProjects(), QStringList{kept});
}

TEST_F(MainStartTest, TheWizardBuildsAProjectFromAShippedTemplate) {
  auto w = Start();
  const QString chosen = Folders.ProjectsFolder + QStringLiteral("Templates/Three photos.ovp");
  // The template browser answers with the shipped template.
  Dialogs->OnModal = [&](QDialog &Dialog) {
    // Dialogs other than the template browser get 0. For the browser the path is stored before
    // returning 1, so the chosen template is in place when the modal call ends.
    if (!dynamic_cast<TfrmTemplates *>(&Dialog)) return 0;
    w->Start().TemplateState().ProjectResult = chosen;
    return 1;
  };
  // The folder is set before the wizard reaches its background page; sky.jpg is its only picture,
  // hence the count of 1 and the selection of index 0 below.
  w->Settings.spback = Dir.filePath(QStringLiteral("backs/"));
  Picture(QStringLiteral("backs/sky.jpg"), Qt::cyan);
  // The names are listed in alphabetical order, because the placed files are sorted before they
  // are compared with this list.
  const QStringList photos = {Picture(QStringLiteral("p/a.jpg"), Qt::red), Picture(QStringLiteral("p/b.jpg"), Qt::green),
                              Picture(QStringLiteral("p/c.jpg"), Qt::blue)};

  TfrmCreator &creator = w->Start().Creator();
  creator.show();
  // From here the order counts: the template, then the photos, then a page forward to the
  // backgrounds, then another page and the final button that builds the project.
  creator.sBitBtn4Click();
  ASSERT_EQ(creator.TemplateName(), chosen);
  creator.AddPhotos(photos);
  creator.Wizard().NextPage();
  ASSERT_EQ(creator.Backgrounds()->count(), 1);
  creator.ImageEnMView1ImageSelect(0);
  creator.Wizard().NextPage();
  creator.sBitBtn7Click();

  TdtpDocument &doc = w->Document();
  EXPECT_TRUE(w->Project().FileName.isEmpty()) << "a new project";
  EXPECT_TRUE(doc.Modified());
  ASSERT_NE(doc.Shapes(0), nullptr);
  EXPECT_EQ(doc.Shapes(0)->GetName(), QStringLiteral("BackGr"));
  const std::vector<TdtpCropBitmap *> placed = TfrmCreator::PagePhotos(doc);
  ASSERT_EQ(placed.size(), 3u);
  QStringList files;
  for (TdtpCropBitmap *photo : placed) {
    files << photo->Image()->Filename;
    EXPECT_FALSE(photo->Image()->IsMissing());
  }
  // Sorting removes the order of placing from the comparison. Three placed photos equal to three
  // distinct names also rule out a photo used twice.
  files.sort();
  EXPECT_EQ(files, photos) << "each photo once";
  // The shape's position on the page is left open: one shape named "obwd" anywhere is enough.
  bool frame = false;
  for (int i = 0; i < doc.GetShapeCount(); ++i) frame |= doc.Shapes(i)->GetName() == u"obwd";
  EXPECT_TRUE(frame);
}

} // namespace
