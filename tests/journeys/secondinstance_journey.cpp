// A second window while the first holds the project: the real program runs on the project in a
// process of its own, and this window is asked before it opens the same file.

#include "fixtures.h"
#include "journey.h"

#include "platform/core/finally.h"

#include <QDir>
#include <QFile>
#include <QMenu>

using namespace journeyfixture;

namespace {

QByteArray ReadAll(const QString &Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString FormText(TJourney &J, const char *Key, const char *Fallback) {
  return J.Lng(QStringLiteral("frmMain/%1.Caption").arg(QLatin1String(Key)), QString::fromUtf8(Fallback));
}

// File, Open, "Load from file..." in the template browser, the path typed into the file dialog;
// Then runs on whatever follows.
void OpenByFileMenu(TJourney &J, const QString &Path) {
  J.WhenModal(QStringLiteral("Orvatia 2016"),
              [&J](QWidget &Browser) { J.ClickButton(&Browser, QStringLiteral("Load from file...")); });
  J.WhenModal(QStringLiteral("Open"), [&J, Path](QWidget &D) { J.TypeFileName(D, Path); });
}

void ApplyCalendarSettings(TJourney &J) {
  J.WhenModal(QStringLiteral("Calendar Settings"), [&J](QWidget &D) { J.ClickButton(&D, QStringLiteral("Apply")); });
}

} // namespace

TEST(Journeys, ASecondInstanceWhileTheFirstHoldsTheProject) {
  TJourney j(QStringLiteral("second_instance"));
  const QString project = j.DocumentsFolder() + QStringLiteral("held.ovp");
  WriteProject(project, 2);
  const QByteArray saved = ReadAll(project);

  // The first instance: the program itself, started on the project (it then waits in its
  // Calendar Settings dialog, the project open).
  TFirstInstance first(project);
  ASSERT_TRUE(first.Started) << first.Process.Error().toStdString();
  ASSERT_TRUE(first.Holds(j)) << "the first instance never held the project: "
                              << first.Process.Errors().toStdString();
  ASSERT_TRUE(first.Process.Running());

  // This window starts while the first runs: a second instance, which leaves the image index alone.
  j.Start();
  QWidget *welcome = j.TopWindow(j.Lng(QStringLiteral("frmMain/acFileNew.Hint"), QStringLiteral("New")));
  ASSERT_TRUE(welcome);
  ApplyCalendarSettings(j);
  ASSERT_TRUE(j.ClickButton(welcome, j.Lng(QStringLiteral("strBackToEditor"))));
  ASSERT_TRUE(j.WaitForModals());
  {
    QMenu *view = j.OpenMenu(FormText(j, "mniView1", "&View"));
    ASSERT_TRUE(view);
    QStringList disabled;
    for (QAction *a : view->actions())
      if (!a->isSeparator() && !a->isEnabled()) disabled << TJourney::Plain(a->text());
    j.Shot(QStringLiteral("view-menu"));
    j.PressKey(view, Qt::Key_Escape);
    for (const char *item : {"Compact/Rebuild Image Index", "Build Image Index"})
      EXPECT_TRUE(disabled.contains(QLatin1String(item))) << item << " is enabled; disabled: "
                                                          << disabled.join(QStringLiteral(", ")).toStdString();
  }
  const QString caption = j.Caption();
  const QStringList pages = j.PageTabs();
  const QString file = FormText(j, "mniFile1", "&File"), open = FormText(j, "acFileOpen", "Open");

  // Asked, naming the file: No leaves the document as it was.
  QString expected = j.Lng(QStringLiteral("strProjectHeld"));
  expected.replace(QStringLiteral("%s"), QStringLiteral("held.ovp"));
  const auto answer = [&j, expected](const QString &Button) {
    j.WhenModal(QStringLiteral("Warning"), [&j, expected, Button](QWidget &d) {
      EXPECT_EQ(MessageText(d), expected);
      j.Shot(QStringLiteral("asked-") + Button);
      j.ClickButton(&d, Button);
    });
  };
  OpenByFileMenu(j, project);
  answer(QStringLiteral("No"));
  ASSERT_TRUE(j.ChooseMenu({file, open}));
  ASSERT_TRUE(j.WaitForModals());
  EXPECT_EQ(j.Caption(), caption);
  EXPECT_EQ(j.PageTabs(), pages);

  // Yes opens it.
  OpenByFileMenu(j, project);
  answer(QStringLiteral("Yes"));
  ApplyCalendarSettings(j);
  ASSERT_TRUE(j.ChooseMenu({file, open}));
  ASSERT_TRUE(j.WaitForModals());
  j.Shot(QStringLiteral("opened-anyway"));
  EXPECT_TRUE(j.Caption().contains(QStringLiteral("held.ovp"))) << j.Caption().toStdString();
  EXPECT_EQ(j.PageTabs().size(), 2);
  EXPECT_EQ(ReadAll(project), saved);

  // The first instance ended without closing: what it left behind holds nothing, and the
  // project opens again without a question.
  first.Process.Kill();
  ASSERT_FALSE(first.Process.Running());
  OpenByFileMenu(j, project);
  ApplyCalendarSettings(j);
  ASSERT_TRUE(j.ChooseMenu({file, open}));
  ASSERT_TRUE(j.WaitForModals());
  EXPECT_TRUE(j.Caption().contains(QStringLiteral("held.ovp"))) << j.Caption().toStdString();
  j.Stop();
}
