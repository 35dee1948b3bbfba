#pragma once
// The test application of the shell's tests: one QApplication, the engine started with the
// calendar and effect classes registered, stopped after the last test.

#include "calendar/calendar.h"
#include "effects/effects.h"
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <QApplication>

class TAppTestEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test";
    static char *argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    StartEngine();
    RegisterCalendarClasses();
    RegisterEffects();
  }
  void TearDown() override { StopEngine(); }
};
