// A fresh simulated Windows for every test, with a clock in Central Europe.
#pragma once

#include <gtest/gtest.h>

#include "FreshWorld.h"
#include "platform/sim/SimWindows.h"

inline constexpr const char* SettingsKey = "SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings";

class SimTest : public ::testing::Test {
 protected:
  TFreshWorld FWorld;

  static std::optional<Sim::TValue> Stored(const std::string& name) {
    return Sim::GetValue(Sim::TView::Bits64, SettingsKey, name);
  }
};
