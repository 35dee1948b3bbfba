// Opening the shipped twelve-month template through File → Open.

#include "fixtures.h"
#include "journey.h"

#include "calendar/calendarshape.h"
#include "engine/document/document.h"
#include "engine/document/page.h"

#include <QComboBox>
#include <QListView>
#include <QListWidget>

namespace {

// Calendar Settings: the year chosen, then Apply.
auto ChooseYear(TJourney &j, const QString &Year) {
  return [&j, Year](QWidget &d) {
    EXPECT_TRUE(j.ChooseInCombo(j.Labelled<QComboBox>(&d, QStringLiteral("Year")), Year));
    j.ClickButton(&d, QStringLiteral("Apply"));
  };
}

// Rows of Image from Top to Bottom that hold ink (a pixel darker than mid-grey) between
// Left and Right.
std::vector<bool> InkRows(const QImage &Image, QRect Box) {
  Box &= Image.rect();
  std::vector<bool> ink(size_t(std::max(0, Box.height())), false);
  for (int y = Box.top(); y <= Box.bottom(); ++y)
    for (int x = Box.left(); x <= Box.right() && !ink[size_t(y - Box.top())]; ++x)
      ink[size_t(y - Box.top())] = qGray(Image.pixel(x, y)) < 128;
  return ink;
}

} // namespace

// File → Open, the folder "Templates", the tile "Calendar 12 months": twelve pages of the
// template's own A4 paper, everything inside its page, January to December of the year chosen
// in Calendar Settings, and each grid's title above its days with a gap between.
TEST(Journeys, OpenTheTwelveMonthTemplate) {
  TJourney j(QStringLiteral("open_template"));
  j.Start();
  QWidget *welcome = j.TopWindow(j.Lng(QStringLiteral("frmMain/acFileNew.Hint"), QStringLiteral("New")));
  ASSERT_TRUE(welcome);
  j.WhenModal(QStringLiteral("Calendar Settings"), ChooseYear(j, QStringLiteral("2027")));
  ASSERT_TRUE(j.ClickButton(welcome, j.Lng(QStringLiteral("strBackToEditor"))));
  ASSERT_TRUE(j.WaitForModals());

  journeyfixture::ChooseTemplate(j, QStringLiteral("Calendar 12 months.ovp"));
  j.WhenModal(QStringLiteral("Calendar Settings"), ChooseYear(j, QStringLiteral("2027")));
  ASSERT_TRUE(j.ChooseMenu({j.Lng(QStringLiteral("frmMain/mniFile1.Caption"), QStringLiteral("File")),
                            j.Lng(QStringLiteral("frmMain/acFileOpen.Caption"), QStringLiteral("Open"))}));
  ASSERT_TRUE(j.WaitForModals());
  j.Settle(400);
  j.Shot(QStringLiteral("opened"));

  EXPECT_FALSE(j.Caption().contains(QStringLiteral("Calendar 12 months"))) << "a template opens untitled: "
                                                                           << j.Caption().toStdString();
  EXPECT_EQ(j.PageTabs().size(), 12) << j.PageTabs().join(QStringLiteral(", ")).toStdString();
  TdtpDocument &doc = j.Main().Document();
  ASSERT_EQ(doc.PageCount(), 12);
  std::vector<int> months;
  for (int p = 0; p < doc.PageCount(); ++p) {
    TdtpPage *page = doc.Pages(p);
    EXPECT_NEAR(page->GetPageWidth(), 210, 0.1) << "the template's A4, page " << p + 1;
    EXPECT_NEAR(page->GetPageHeight(), 297, 0.1) << p + 1;
    for (int i = 0; i < page->GetShapeCount(); ++i) {
      const TdtpShape *s = page->GetShapes(i);
      EXPECT_TRUE(s->DocLeft() >= -0.1f && s->DocTop() >= -0.1f && s->DocLeft() + s->DocWidth() <= page->GetPageWidth() + 0.1f &&
                  s->DocTop() + s->DocHeight() <= page->GetPageHeight() + 0.1f)
          << s->GetName().toStdString() << " lies outside page " << p + 1;
      if (auto *grid = dynamic_cast<const TdtpCalendarShape *>(s)) {
        EXPECT_EQ(grid->GetYear(), 2027) << "page " << p + 1;
        months.push_back(grid->GetMonth());
      }
    }
  }
  EXPECT_EQ(months, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

  // In the page view: the first grid's title lies in its first row, a blank line under it.
  doc.SetCurrentPageIndex(0);
  j.Settle(300);
  const QImage view = j.PageView();
  const TdtpShape *grid = nullptr;
  for (int i = 0; i < doc.Pages(0)->GetShapeCount(); ++i)
    if (dynamic_cast<const TdtpCalendarShape *>(doc.Pages(0)->GetShapes(i))) grid = doc.Pages(0)->GetShapes(i);
  ASSERT_TRUE(grid);
  const auto *calendar = static_cast<const TdtpCalendarShape *>(grid);
  const TRect box = doc.DocRectToScreen({grid->DocLeft(), grid->DocTop()}, {grid->DocWidth(), grid->DocHeight()});
  const QRect onScreen(box.Left, box.Top, box.Right - box.Left, box.Bottom - box.Top);
  ASSERT_TRUE(view.rect().contains(onScreen)) << "the grid shows whole";
  const std::vector<bool> ink = InkRows(view, onScreen);
  const int row = int(std::lround(calendar->GetCellHeight() / grid->DocHeight() * onScreen.height()));
  ASSERT_GT(row, 4);
  // The title: ink from the grid's first row, then a blank line, all above the first day row
  // (its numbers reach up from the third row by the day font's height).
  const int dayTop = int(std::lround((2 * calendar->GetCellHeight() - calendar->GetFontHeight()) / grid->DocHeight() *
                                     onScreen.height()));
  const auto first = std::find(ink.begin(), ink.end(), true);
  ASSERT_NE(first, ink.end());
  const auto gap = std::find(first, ink.end(), false);
  EXPECT_LT(first - ink.begin(), row) << "the title starts in the grid's first row";
  EXPECT_LT(gap - ink.begin(), dayTop) << "the title ends above the days";
  EXPECT_NE(std::find(gap, ink.end(), true), ink.end()) << "days follow the title";
  EXPECT_NE(std::find(gap, ink.end(), true), ink.end()) << "days follow the title";
}
