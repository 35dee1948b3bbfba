/*
 * Checks that a panel factory makes panels by registered name, passes the parent on, and returns
 * null for a name it does not know.
 */
#include "panels/panelfactory.h"

#include "panels/framebase.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace {

QApplication &App() {
  static int Argc = 1;
  static char Name[] = "test";
  static char *Argv[] = {Name, nullptr};
  // Never deleted; the arguments are static because QApplication goes on referring to them.
  static QApplication *A = new QApplication(Argc, Argv);
  return *A;
}

TEST(PanelFactory, MakesRegisteredPanelsReplacesAndForgets) {
  const QString Name = QStringLiteral("TfrShape");
  App();
  TPanelFactory Factory;
  EXPECT_FALSE(Factory.Has(Name));
  EXPECT_EQ(Factory.Create(Name, nullptr), nullptr);

  int Made = 0;
  Factory.Register(Name, [&Made](QWidget *Parent) {
    ++Made;
    return std::make_unique<TfrBase>(Parent);
  });
  QWidget Host;
  auto Panel = Factory.Create(Name, &Host);
  ASSERT_NE(Panel, nullptr);
  EXPECT_EQ(Panel->parentWidget(), &Host);
  EXPECT_EQ(Made, 1);

  // Registering a null maker takes the name out again.
  Factory.Register(Name, nullptr);
  EXPECT_FALSE(Factory.Has(Name));
  EXPECT_EQ(Factory.Create(Name, nullptr), nullptr);
}

} // namespace
