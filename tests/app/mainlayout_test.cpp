// The window's size rules by window size, offscreen: the tool bar and its buttons in the large
// and small layouts, the page toolbar, and the browser's bottom row with the scan gauge and the
// folder label placed freely. The application comes from the window tests' environment.

#include "app/editing/editing.h"
#include "app/window/layout.h"
#include "app/library/imagelibrary.h"
#include "app/window/pagepictures.h"
#include "library/imagebrowser.h"
#include "tests/app/windowtestkit.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// A control's left edge and width in the coordinates of Frame.
std::pair<int, int> Span(const QWidget &Control, QWidget &Frame) {
  return {Control.mapTo(&Frame, QPoint(0, 0)).x(), Control.width()};
}

std::vector<QToolButton *> Buttons(QToolBar &Bar) {
  std::vector<QToolButton *> buttons;
  for (QAction *a : Bar.actions())
    if (auto *b = qobject_cast<QToolButton *>(Bar.widgetForAction(a))) buttons.push_back(b);
  return buttons;
}

// A live switch of the language gives the tool bar's captions other widths: each button showing
// its caption is as wide as its new caption needs, in both directions of the switch.
TEST(MainLayoutTest, ToolBarButtonsFitTheirCaptionsAfterALanguageSwitch) {
  TTestWindow t;
  TfrmMain &w = *t.Window;
  w.resize(1366, 768);
  w.show();
  QCoreApplication::processEvents();
  auto *tools = w.findChild<QToolBar *>(QStringLiteral("ToolBar1"));
  auto *languages = w.findChild<QComboBox *>(QStringLiteral("cbLanguage"));
  ASSERT_TRUE(tools && languages);
  for (const char *language : {"Polski", "English"}) {
    languages->setCurrentIndex(languages->findText(QString::fromLatin1(language)));
    ASSERT_EQ(w.Lang().LanguageName(), QString::fromLatin1(language));
    QCoreApplication::processEvents();
    int captions = 0;
    for (QToolButton *b : Buttons(*tools)) {
      // A button without a picture shows its caption.
      if (!b->isVisible() || b->text().isEmpty() || !b->icon().isNull()) continue;
      ++captions;
      EXPECT_GE(b->width(), b->sizeHint().width()) << language << " " << b->text().toStdString();
    }
    EXPECT_GT(captions, 3) << language;
    const QAction *shapeDelete = w.Action(QStringLiteral("acShapeDelete"));
    if (QLatin1String(language) == QLatin1String("Polski")) {
      EXPECT_EQ(shapeDelete->text(), QStringLiteral("Usuń obiekt (obiekty)"));
    }
  }
}

TEST(MainLayoutTest, ToolBarsAndTheBrowserRowFollowTheWindowSize) {
  TTestWindow t;
  TfrmMain &w = *t.Window;
  w.show();
  auto *tools = w.findChild<QToolBar *>(QStringLiteral("ToolBar1"));
  auto *pages = w.findChild<QToolBar *>(QStringLiteral("sToolBar2"));
  auto *panel3 = w.findChild<QWidget *>(QStringLiteral("Panel3"));
  TImageBrowser &browser = w.Library().Browser();
  auto *gauge = browser.findChild<QProgressBar *>(QStringLiteral("spgbimage1"));
  auto *label = browser.findChild<QLabel *>(QStringLiteral("LabelDir"));
  ASSERT_TRUE(tools && pages && panel3 && gauge && label);

  // The page tool button holds the three ways of adding a page.
  auto *add = pages->findChild<QToolButton *>(QStringLiteral("tbPageAdd"));
  ASSERT_TRUE(add && add->menu());
  QStringList dropDown;
  for (QAction *a : add->menu()->actions()) dropDown << a->objectName();
  EXPECT_EQ(dropDown, QStringList({QStringLiteral("acPageAdd"), QStringLiteral("acPageAddCopy"),
                                   QStringLiteral("acPageAddwSelected")}));
  for (const char *name : {"acPageInsert", "acPageDelete", "acPagePrev", "acPageNext"})
    EXPECT_TRUE(pages->actions().contains(w.Action(QString::fromLatin1(name)))) << name;
  // Each page command has a picture of its own, so that every button of the bar is 38 wide.
  std::vector<QImage> pictures;
  for (const char *name :
       {"acPageAdd", "acPageAddCopy", "acPageAddwSelected", "acPageInsert", "acPageDelete", "acPagePrev", "acPageNext"}) {
    const QImage picture = w.Action(QString::fromLatin1(name))->icon().pixmap(PagePictureSize).toImage();
    ASSERT_FALSE(picture.isNull()) << name;
    EXPECT_EQ(std::count(pictures.begin(), pictures.end(), picture), 0) << name;
    pictures.push_back(picture);
  }
  for (QToolButton *b : Buttons(*pages)) EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();

  struct TCase {
    int Width, Height;
    bool Large;
    bool Clamped; // the gauge 1 and the label 0 pixels wide
  };
  // 800 wide leaves the "Browser" button left of 379 in Panel3 and a view under 200 wide.
  const TCase cases[] = {{1024, 768, true, false},  {1020, 768, false, false}, {1280, 751, true, false},
                         {1280, 750, false, false}, {1600, 1000, true, false}, {800, 600, false, true}};
  for (const TCase &c : cases) {
    w.resize(c.Width, c.Height);
    QCoreApplication::processEvents();
    ASSERT_EQ(w.size(), QSize(c.Width, c.Height));
    const QString at = QStringLiteral("%1 x %2").arg(c.Width).arg(c.Height);
    EXPECT_EQ(w.Editing().LargeLayout(), c.Large) << at.toStdString();

    // The strip of the tool bar, the document area below it.
    const int strip = c.Large ? 47 : 37;
    EXPECT_EQ(tools->height(), strip) << at.toStdString();
    EXPECT_EQ(w.centralWidget()->y(), tools->geometry().bottom() + 1) << at.toStdString();
    const std::vector<QToolButton *> toolButtons = Buttons(*tools);
    ASSERT_GE(toolButtons.size(), 4u);
    // A plain button with a picture has the size exactly; one showing its caption or a
    // drop-down arrow is as wide as that needs.
    auto expectSize = [&at](const QToolButton *B, QSize Size) {
      const std::string name = at.toStdString() + " " + B->objectName().toStdString();
      EXPECT_EQ(B->size(), QSize(std::max(Size.width(), B->sizeHint().width()), Size.height())) << name;
      if (!B->icon().isNull() && !B->menu()) {
        EXPECT_EQ(B->width(), Size.width()) << name;
      }
    };
    for (QToolButton *b : toolButtons) expectSize(b, ToolBarButtonSize(c.Large));
    EXPECT_EQ(pages->height(), 47) << at.toStdString();
    for (QToolButton *b : Buttons(*pages)) expectSize(b, QSize(38, 41));

    // The gauge from 368 to 10 pixels before "Browser"; the label 5 pixels into the view,
    // 200 pixels narrower than it.
    const auto [browserLeft, browserWidth] = Span(*browser.showbrowser1, *panel3);
    const auto [viewLeft, viewWidth] = Span(browser.Grid(), *panel3);
    EXPECT_EQ(Span(*gauge, *panel3), std::pair(368, std::max(1, browserLeft - 378))) << at.toStdString();
    EXPECT_EQ(Span(*label, *panel3), std::pair(viewLeft + 5, std::max(0, viewWidth - 200))) << at.toStdString();
    if (!c.Clamped) {
      EXPECT_GT(gauge->width(), 1) << at.toStdString();
      // Nothing of the row lies over the label's right end.
      EXPECT_LT(viewLeft + 5 + label->width(), browserLeft) << at.toStdString();
    } else {
      EXPECT_EQ(gauge->width(), 1) << at.toStdString();
      EXPECT_EQ(label->width(), 0) << at.toStdString();
    }
  }

  // The narrower tree of the full-window browser moves the view; the label follows it.
  browser.showbrowser1->click();
  QCoreApplication::processEvents();
  const auto [viewLeft, viewWidth] = Span(browser.Grid(), *panel3);
  EXPECT_EQ(Span(*label, *panel3), std::pair(viewLeft + 5, std::max(0, viewWidth - 200)));
}

} // namespace
