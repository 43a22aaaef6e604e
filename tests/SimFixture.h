// A fresh simulated Windows for every test, with a clock in Central Europe.
#pragma once

#include <gtest/gtest.h>

#include "platform/sim/SimWindows.h"

inline constexpr const char* SettingsKey = "SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings";

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Sim::Reset();
    Sim::SetTimeZone(Sim::CentralEurope());
    Sim::SetLocal(2026, 12, 18, 9, 30);
  }
  // Collects what the world still runs, such as a main routine finishing after its
  // dispatcher has returned, before the test's process ends.
  void TearDown() override { Sim::Reset(); }

  static std::optional<Sim::TValue> Stored(const std::string& name) {
    return Sim::GetValue(Sim::TView::Bits64, SettingsKey, name);
  }
};
