#pragma once
// The one QApplication of a widget test binary: made before the first test and gone after
// the last, before the program's own statics are torn down.

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>

class TUiTestEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    static int Argc = 1;
    static char Name[] = "test";
    static char *Argv[] = {Name, nullptr};
    FApp = std::make_unique<QApplication>(Argc, Argv);
  }
  void TearDown() override { FApp.reset(); }

private:
  std::unique_ptr<QApplication> FApp;
};

inline const auto *const UiTestEnvironment = ::testing::AddGlobalTestEnvironment(new TUiTestEnvironment);

inline QApplication &App() { return *static_cast<QApplication *>(QCoreApplication::instance()); }
