// The base of every scenario: a clean registry for the program, a fresh working
// directory, and a screenshot of the screen whenever a case fails.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "driver/QuelloxSession.h"

namespace quellox::e2e {

class ScenarioTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  QuelloxSession& Session() { return *session_; }
  // "Suite.Case" as a file-name-safe text.
  static std::string CaseName();

 private:
  std::unique_ptr<QuelloxSession> session_;
};

// Shows the main window of a running instance the way a user's second start does, and
// waits until it is shown; the main window or nullptr.
HWND ShowThroughSecondStart(QuelloxSession& session, DWORD firstPid);
// Today's date as the program stamps its rule file: yymmdd as a whole number.
std::string TodayStampText();

}  // namespace quellox::e2e
