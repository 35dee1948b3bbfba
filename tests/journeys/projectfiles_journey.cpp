// Project files as a person meets them: a calendar begun from a template is saved under a name
// of its own, however the template was opened, and the template stays as it was; the paper of a
// small photo format is what the label says and what a PDF print gets; a Save As onto a project
// that another window holds asks first.

#include "editorsteps.h"
#include "fixtures.h"
#include "journey.h"

#include "calendar/calendarshape.h"
#include "engine/document/document.h"
#include "platform/core/finally.h"
#include "tests/childprocess.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>

using namespace journeyfixture;

namespace {

QByteArray ReadAll(const QString &Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString MenuText(TJourney &J, const char *Key, const char *Fallback) {
  return J.Lng(QStringLiteral("frmMain/%1.Caption").arg(QLatin1String(Key)), QString::fromUtf8(Fallback));
}

// Calendar Settings: the year it proposes is Expected (when given), then Year chosen and Apply.
void CalendarSettings(TJourney &J, const QString &Expected, const QString &Year = QString()) {
  J.WhenModal(QStringLiteral("Calendar Settings"), [&J, Expected, Year](QWidget &D) {
    auto *box = J.Labelled<QComboBox>(&D, QStringLiteral("Year"));
    ASSERT_TRUE(box);
    if (!Expected.isEmpty()) {
      EXPECT_EQ(box->currentText(), Expected) << "the year proposed";
    }
    if (!Year.isEmpty()) {
      EXPECT_TRUE(J.ChooseInCombo(box, Year));
    }
    J.ClickButton(&D, QStringLiteral("Apply"));
  });
}

// The welcome dialog left for the editor, the year chosen in Calendar Settings.
void ToTheEditor(TJourney &J, const QString &Year) {
  J.Start();
  QWidget *welcome = J.TopWindow(J.Lng(QStringLiteral("frmMain/acFileNew.Hint"), QStringLiteral("New")));
  ASSERT_TRUE(welcome);
  CalendarSettings(J, QString(), Year);
  ASSERT_TRUE(J.ClickButton(welcome, J.Lng(QStringLiteral("strBackToEditor"))));
  ASSERT_TRUE(J.WaitForModals());
}

// The window has the keyboard again, as a window manager gives it back after a dialog.
void BackToTheWindow(TJourney &J) {
  J.Main().activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&J.Main()));
}

// A change a person makes: Page, "Insert new page (copy of this one)".
void CopyThePage(TJourney &J) {
  ASSERT_TRUE(J.ChooseMenu({MenuText(J, "mniPage1", "&Page"),
                            MenuText(J, "acPageAddCopy", "Insert new page (copy of this one)")}));
  J.Settle(100);
}

// The years of the month grids of every page.
std::vector<int> GridYears(TdtpDocument &Doc) {
  std::vector<int> years;
  Doc.LoadPages();
  for (int p = 0; p < Doc.PageCount(); ++p)
    for (int i = 0; i < Doc.Pages(p)->GetShapeCount(); ++i)
      if (auto *grid = dynamic_cast<const TdtpCalendarShape *>(Doc.Pages(p)->GetShapes(i))) years.push_back(grid->GetYear());
  return years;
}

QString TemplatePath(TJourney &J) {
  return J.DocumentsFolder() + QStringLiteral("Orvatia/Templates/Calendar 12 months.ovp");
}

// The line "Key: value" of pdfinfo's report.
QString PdfInfo(const QString &Pdf, const QString &Key) {
  TChildProcess p;
  if (!p.Start(QStringLiteral("pdfinfo"), {Pdf}) || !p.WaitForFinished(60000) || p.ExitCode() != 0) {
    ADD_FAILURE() << "pdfinfo " << Pdf.toStdString() << " failed";
    return QString();
  }
  const QRegularExpression line(QStringLiteral("^") + Key + QStringLiteral(":\\s*(.*)$"), QRegularExpression::MultilineOption);
  return line.match(QString::fromUtf8(p.Output())).captured(1).trimmed();
}

} // namespace

// File → Open, the "Templates" folder, the twelve months: the calendar settings propose the year
// chosen before, not the template's; after a change Ctrl+S asks for a name, in the projects
// folder, and the template file is untouched and not among the recent projects.
TEST(Journeys, ASaveOfACalendarBegunFromATemplateAsksForAName) {
  TJourney j(QStringLiteral("template_save"));
  ToTheEditor(j, QStringLiteral("2029"));
  const QString templ = TemplatePath(j);
  const QByteArray original = ReadAll(templ);
  ASSERT_FALSE(original.isEmpty()) << "the shipped templates are copied to the user's Templates folder";

  ChooseTemplate(j, QStringLiteral("Calendar 12 months.ovp"));
  CalendarSettings(j, QStringLiteral("2029"));
  ASSERT_TRUE(j.ChooseMenu({MenuText(j, "mniFile1", "&File"), MenuText(j, "acFileOpen", "Open")}));
  ASSERT_TRUE(j.WaitForModals());
  j.Shot(QStringLiteral("opened"));
  EXPECT_FALSE(j.Caption().contains(QStringLiteral("Calendar 12 months"))) << j.Caption().toStdString();
  const std::vector<int> years = GridYears(j.Main().Document());
  ASSERT_EQ(years.size(), 12u);
  for (int y : years) EXPECT_EQ(y, 2029);

  BackToTheWindow(j);
  CopyThePage(j);
  ASSERT_TRUE(j.Main().Document().Modified());
  const QString mine = j.DocumentsFolder() + QStringLiteral("Orvatia/My 2029.ovp");
  j.WhenModal(QStringLiteral("Save As"), [&](QWidget &d) {
    j.Shot(QStringLiteral("save-as"));
    j.TypeFileName(d, QStringLiteral("My 2029"));
  });
  j.Shortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  ASSERT_TRUE(j.WaitForModals());
  j.Shot(QStringLiteral("saved"));
  ASSERT_TRUE(QFileInfo(mine).isFile()) << "the dialog opens in the projects folder";
  EXPECT_TRUE(j.Caption().contains(QStringLiteral("My 2029.ovp"))) << j.Caption().toStdString();
  EXPECT_EQ(ReadAll(templ), original) << "the template never changes";
  EXPECT_FALSE(j.Main().HistoryFiles.Files().contains(templ));
  EXPECT_TRUE(j.Main().HistoryFiles.Files().contains(mine));

  // The next Ctrl+S saves the project under its own name without asking.
  BackToTheWindow(j);
  CopyThePage(j);
  j.Shortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  ASSERT_TRUE(j.WaitForModals());
  EXPECT_FALSE(j.Main().Document().Modified());
  EXPECT_EQ(ReadAll(templ), original);
  j.Stop();
}

// The template opened through "Load from file..." and from the command line: each time untitled,
// Save asks for a name (cancelled here), and the template stays as it was.
TEST(Journeys, ATemplateOpenedFromAFileOrTheCommandLineIsUntitled) {
  TJourney j(QStringLiteral("template_file"));
  ToTheEditor(j, QStringLiteral("2031"));
  const QString templ = TemplatePath(j);
  const QByteArray original = ReadAll(templ);
  ASSERT_FALSE(original.isEmpty());
  const QString file = MenuText(j, "mniFile1", "&File");

  j.WhenModal(QStringLiteral("Orvatia 2016"),
              [&j](QWidget &Browser) { j.ClickButton(&Browser, QStringLiteral("Load from file...")); });
  j.WhenModal(QStringLiteral("Open"), [&j, templ](QWidget &D) { j.TypeFileName(D, templ); });
  CalendarSettings(j, QStringLiteral("2031"));
  ASSERT_TRUE(j.ChooseMenu({file, MenuText(j, "acFileOpen", "Open")}));
  ASSERT_TRUE(j.WaitForModals());
  EXPECT_EQ(j.PageTabs().size(), 12);
  EXPECT_FALSE(j.Caption().contains(QStringLiteral("Calendar 12 months"))) << j.Caption().toStdString();
  CopyThePage(j);
  j.WhenModal(QStringLiteral("Save As"), [&j](QWidget &D) { j.ClickButton(&D, QStringLiteral("Cancel")); });
  ASSERT_TRUE(j.ChooseMenu({file, MenuText(j, "acFileSave", "Save")}));
  ASSERT_TRUE(j.WaitForModals());
  EXPECT_TRUE(j.Main().Document().Modified()) << "nothing was saved";
  EXPECT_EQ(ReadAll(templ), original);
  editorsteps::QuitWithoutSaving(j);

  // Started with the template on the command line: the first use of the calendar settings in
  // this run proposes the current year.
  CalendarSettings(j, QString::number(QDate::currentDate().year()));
  j.Start({templ});
  ASSERT_TRUE(j.WaitForModals());
  j.Shot(QStringLiteral("command-line"));
  EXPECT_EQ(j.PageTabs().size(), 12);
  EXPECT_FALSE(j.Caption().contains(QStringLiteral("Calendar 12 months"))) << j.Caption().toStdString();
  BackToTheWindow(j);
  CopyThePage(j);
  j.WhenModal(QStringLiteral("Save As"), [&j](QWidget &D) { j.ClickButton(&D, QStringLiteral("Cancel")); });
  j.Shortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  ASSERT_TRUE(j.WaitForModals());
  EXPECT_EQ(ReadAll(templ), original);
  EXPECT_FALSE(j.Main().HistoryFiles.Files().contains(templ));
  editorsteps::QuitWithoutSaving(j);
}

// "15 x 10 (cm)" after an A4 project: the label under the formats shows the page's size, and the
// print preview printing to a PDF file gives pages of that size with the page filling them.
TEST(Journeys, ASmallPhotoFormatIsTheLabelsAndThePdfsSize) {
  TJourney j(QStringLiteral("small_paper"));
  const QString project = j.DocumentsFolder() + QStringLiteral("a4.ovp");
  WriteProject(project, 2);
  CalendarSettings(j, QString());
  j.Start({project});
  ASSERT_TRUE(j.WaitForModals());
  auto *label = j.Main().findChild<QLabel *>(QStringLiteral("sLPaperName"));
  ASSERT_TRUE(label);
  auto *small = j.Main().findChild<QAbstractButton *>(QStringLiteral("sformat2"));
  ASSERT_TRUE(small && small->isVisible());
  EXPECT_EQ(TJourney::Plain(small->text()), QStringLiteral("15 x 10 (cm)"));
  j.Click(small);
  ASSERT_TRUE(j.WaitForModals());
  j.Settle(200);
  j.Shot(QStringLiteral("small-format"));
  TdtpDocument &doc = j.Main().Document();
  EXPECT_NEAR(doc.PageWidth(), 152.4, 0.01);
  EXPECT_NEAR(doc.PageHeight(), 101.6, 0.01);
  EXPECT_EQ(label->text(), QStringLiteral("15.24cm x 10.16cm"));

  const QString pdf = j.DocumentsFolder() + QStringLiteral("a4.pdf");
  j.WhenModal(QStringLiteral("Print"), [&](QWidget &preview) {
    j.Shot(QStringLiteral("print-preview"));
    j.WhenModal(QStringLiteral("Print"), [&](QWidget &print) { j.ClickButton(&print, QStringLiteral("Print")); });
    j.ClickButton(&preview, QStringLiteral("Print"));
    j.WaitFor([&] { return QFileInfo::exists(pdf); });
    j.ClickButton(&preview, QStringLiteral("Close"));
  });
  ASSERT_TRUE(j.ChooseMenu({MenuText(j, "mniFile1", "&File"), QStringLiteral("Print preview")}));
  ASSERT_TRUE(j.WaitForModals());
  ASSERT_TRUE(QFileInfo::exists(pdf));
  EXPECT_EQ(PdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("2"));
  const QString size = PdfInfo(pdf, QStringLiteral("Page size"));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^432(\\.\\d+)? x 288(\\.\\d+)? pts")).match(size).hasMatch())
      << "6 x 4 inches: " << size.toStdString();
  editorsteps::QuitWithoutSaving(j);
}

// Save As onto the project that another running Orvatia holds: asked, naming the file; No keeps
// the file as the other window left it, Yes saves.
TEST(Journeys, SaveAsOntoAProjectAnotherWindowHoldsAsksFirst) {
  TJourney j(QStringLiteral("save_as_held"));
  const QString project = j.DocumentsFolder() + QStringLiteral("held.ovp");
  WriteProject(project, 2);
  const QByteArray saved = ReadAll(project);

  TFirstInstance first(project);
  ASSERT_TRUE(first.Started) << first.Process.Error().toStdString();
  ASSERT_TRUE(first.Holds(j)) << "the first instance never held the project: "
                              << first.Process.Errors().toStdString();

  ToTheEditor(j, QString());
  CopyThePage(j);
  QString expected = j.Lng(QStringLiteral("strProjectHeldSave"));
  expected.replace(QStringLiteral("%s"), QStringLiteral("held.ovp"));
  const QString file = MenuText(j, "mniFile1", "&File"), saveAs = MenuText(j, "acFileSaveAs", "Save As...");
  const auto saveOnto = [&](const QString &Answer) {
    j.WhenModal(QStringLiteral("Save As"), [&j, project](QWidget &D) { j.TypeFileName(D, project); });
    // Qt's own question: the file exists.
    j.WhenModal(QStringLiteral("Save As"), [&j](QWidget &D) { j.ClickButton(&D, QStringLiteral("Yes")); });
    j.WhenModal(QStringLiteral("Warning"), [&j, expected, Answer](QWidget &D) {
      EXPECT_EQ(MessageText(D), expected);
      j.Shot(QStringLiteral("asked-") + Answer);
      j.ClickButton(&D, Answer);
    });
    ASSERT_TRUE(j.ChooseMenu({file, saveAs}));
    ASSERT_TRUE(j.WaitForModals());
  };
  saveOnto(QStringLiteral("No"));
  EXPECT_EQ(ReadAll(project), saved) << "No leaves the other window's file";
  EXPECT_TRUE(j.Main().Document().Modified());
  EXPECT_FALSE(j.Caption().contains(QStringLiteral("held.ovp")));

  saveOnto(QStringLiteral("Yes"));
  EXPECT_NE(ReadAll(project), saved);
  EXPECT_FALSE(j.Main().Document().Modified());
  EXPECT_TRUE(j.Caption().contains(QStringLiteral("held.ovp"))) << j.Caption().toStdString();
  j.Stop();
}
