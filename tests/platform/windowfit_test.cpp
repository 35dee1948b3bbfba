// A window kept wide enough for its title: a window sized by its layout to its controls grows
// to what its title bar needs, also when the title changes as it shows (a translation) and when
// it is resizable; the width stays within the screen.

#include "platform/ui/windowfit.h"

#include <gtest/gtest.h>

#include "tests/platform/uitestapp.h"

#include <QDialog>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace {

TEST(WindowFit, AWindowTakesTheWidthOfItsTitle) {
  App();
  for (const bool fixed : {true, false}) {
    SCOPED_TRACE(fixed ? "fixed size" : "resizable");
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Year"), &dialog));
    if (fixed) layout->setSizeConstraint(QLayout::SetFixedSize);
    dialog.setWindowTitle(QStringLiteral("Settings"));
    KeepTitleWhole(dialog);
    dialog.show();
    const int shortTitle = dialog.width();
    EXPECT_GE(shortTitle, TitleBarWidth(dialog));

    // Longer as it shows, as a translation makes it.
    dialog.setWindowTitle(QStringLiteral("Ustawienia kalendarza i świąt"));
    EXPECT_GT(dialog.width(), shortTitle);
    EXPECT_GE(dialog.width(), TitleBarWidth(dialog));

    // A title longer than the screen is wide gives the screen's width.
    dialog.setWindowTitle(QString(2000, u'W'));
    EXPECT_EQ(TitleBarWidth(dialog), dialog.screen()->availableGeometry().width());
  }
}

} // namespace
