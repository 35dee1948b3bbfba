// The first start of the program with a fresh home folder.

#include "journey.h"

#include "engine/document/document.h"

#include <QApplication>
#include <QComboBox>
#include <QToolButton>

// Welcome dialog, "Back to editor", the calendar settings of 2027, Apply: one page in the
// default paper, the window usable again.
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
}
