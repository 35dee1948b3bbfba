// The first start of the program with a fresh home folder.

#include "journey.h"

#include "engine/document/document.h"

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

// Welcome dialog, "Back to editor", the calendar settings of 2027, Apply: one page in the
// default paper, the window usable again, its File menu showing what cannot be chosen yet.
TEST(Journeys, FirstStart) {
  TJourney j(QStringLiteral("first_start"));
  j.Start({}, true);
  QWidget *welcome = j.TopWindow(j.Lng(QStringLiteral("frmMain/acFileNew.Hint"), QStringLiteral("New")));
  ASSERT_TRUE(welcome);
  EXPECT_FALSE(j.Main().isEnabled()) << "the main window waits behind the welcome dialog";
  j.Shot(QStringLiteral("welcome"));

  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) {
    EXPECT_TRUE(j.ChooseInCombo(j.Labelled<QComboBox>(&d, QStringLiteral("Year")), QStringLiteral("2027")));
    j.Shot(QStringLiteral("year-2027"));
    j.ClickButton(&d, QStringLiteral("Apply"));
  });
  ASSERT_TRUE(j.ClickButton(welcome, j.Lng(QStringLiteral("strBackToEditor"))));
  ASSERT_TRUE(j.WaitForModals());
  j.Settle(1000);
  j.Shot(QStringLiteral("editor"));

  EXPECT_FALSE(welcome->isVisible());
  EXPECT_TRUE(j.Main().isEnabled());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(j.PageTabs().size(), 1) << j.PageTabs().join(QStringLiteral(", ")).toStdString();
  // The default paper: the pressed format button of the project settings, 6 × 4 inches across.
  TdtpDocument &doc = j.Main().Document();
  EXPECT_EQ(doc.PageCount(), 1);
  EXPECT_NEAR(doc.PageWidth(), 152.4, 0.5);
  EXPECT_NEAR(doc.PageHeight(), 101.6, 0.5);
  EXPECT_TRUE(j.Caption().contains(QStringLiteral("Orvatia"))) << j.Caption().toStdString();
  const QImage view = j.PageView();
  ASSERT_FALSE(view.isNull());

  // The File menu under the shipped skin: Save (nothing to save yet) is greyed, New is not.
  QMenu *menu = j.OpenMenu(j.Lng(QStringLiteral("frmMain/mniFile1.Caption")));
  ASSERT_TRUE(menu);
  j.Shot(QStringLiteral("file-menu"));
  const QImage shown = menu->grab().toImage();
  // The darkest pixel of an item's row: its text.
  auto darkest = [&](const QString &Caption) {
    int dark = 255;
    for (QAction *a : menu->actions())
      if (TJourney::Plain(a->text()) == TJourney::Plain(Caption)) {
        const QRect r = menu->actionGeometry(a) & shown.rect();
        for (int y = r.top(); y <= r.bottom(); ++y)
          for (int x = r.left(); x <= r.right(); ++x) dark = std::min(dark, qGray(shown.pixel(x, y)));
      }
    return dark;
  };
  const int enabled = darkest(j.Lng(QStringLiteral("frmMain/acFileNew.Caption")));
  const int disabled = darkest(j.Lng(QStringLiteral("frmMain/acFileSave.Caption")));
  EXPECT_FALSE(j.Main().Action(QStringLiteral("acFileSave"))->isEnabled());
  EXPECT_LT(enabled, 100) << "New reads dark";
  EXPECT_GT(disabled, enabled + 60) << "Save looks disabled";
  j.PressKey(menu, Qt::Key_Escape);
  EXPECT_TRUE(j.WaitFor([&] { return !menu->isVisible(); }));
}
