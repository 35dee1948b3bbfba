// Numbers typed key by key past a box's limits, then Enter or leaving the box: each takes the
// nearest limit and shows it; a number inside the range and text that is no number behave as
// in Qt's own boxes.

#include "platform/ui/limitspin.h"

#include <gtest/gtest.h>

#include "tests/platform/uitestapp.h"

#include <QLineEdit>
#include <QTest>

#include <memory>

namespace {

struct TTypedCase {
  const char *Name;
  bool Double;
  double Min, Max, Start;
  const char *Typed;
  bool Leave; // leaving the box instead of Enter
  double Expected;
  const char *Shown;
};

TEST(LimitSpin, ANumberPastALimitTakesTheLimit) {
  App();
  const TTypedCase cases[] = {
      {"above the top", false, 0, 250, 12, "300", false, 250, "250"},
      {"below the bottom", false, 1, 250, 12, "-5", false, 1, "1"},
      {"far above, then leaving", false, 0, 100, 50, "99999", true, 100, "100"},
      {"inside", false, 0, 250, 12, "200", false, 200, "200"},
      {"no number", false, 0, 250, 12, "-", false, 12, "12"},
      {"decimal above the top", true, 1, 50, 5, "75.5", false, 50, "50.0"},
      {"decimal below the bottom", true, 1, 50, 5, "0.2", false, 1, "1.0"},
      {"decimal inside", true, 1, 50, 5, "7.5", false, 7.5, "7.5"},
  };
  for (const TTypedCase &c : cases) {
    SCOPED_TRACE(c.Name);
    QWidget window;
    std::unique_ptr<QAbstractSpinBox> box;
    if (c.Double) {
      auto *d = new TLimitDoubleSpinBox(&window);
      d->setDecimals(1);
      d->setRange(c.Min, c.Max);
      d->setValue(c.Start);
      box.reset(d);
    } else {
      auto *i = new TLimitSpinBox(&window);
      i->setRange(int(c.Min), int(c.Max));
      i->setValue(int(c.Start));
      box.reset(i);
    }
    auto *other = new QLineEdit(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box.get(), QString::fromLatin1(c.Typed));
    if (c.Leave)
      other->setFocus();
    else
      QTest::keyClick(box.get(), Qt::Key_Return);
    const double value = c.Double ? static_cast<QDoubleSpinBox *>(box.get())->value()
                                  : static_cast<QSpinBox *>(box.get())->value();
    EXPECT_DOUBLE_EQ(value, c.Expected);
    EXPECT_EQ(box->text().toStdString(), c.Shown);
    box.reset();
  }
}

} // namespace
