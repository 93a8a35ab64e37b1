// The base of every scenario: a clean registry for the program, a fresh working
// directory, and a screenshot of the screen whenever a case fails.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "driver/QuelloxSession.h"
#include "platform/win32/app/ControlIds.h"

namespace quellox::e2e {

class ScenarioTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  QuelloxSession& Session() { return *session_; }
  // "Suite.Case" as a file-name-safe text.
  static std::string CaseName();

  // How most cases begin: the program started from the files written so far (in session,
  // the case's own by default) and its main window shown the way a user's second start
  // shows it. Fails fatally: call it through ASSERT_NO_FATAL_FAILURE.
  void StartAndShow();
  void StartAndShow(QuelloxSession& session);
  DWORD Pid() const { return quellox_ ? quellox_->Pid() : 0; }
  HWND MainControl(int id) const;
  // Clicks a main-window button that opens the rule editor; the editor once it shows, or
  // nullptr when it did not come within timeout.
  HWND OpenEditor(int buttonId = mainid::btnNewItem, Millis timeout = Millis{5000}) const;
  // A new rule's editor with caption typed in; nullptr when it did not open.
  HWND OpenEditorWithCaption(const std::string& caption) const;

  Process* quellox_ = nullptr;
  HWND main_ = nullptr;

 private:
  std::unique_ptr<QuelloxSession> session_;
};

// Shows the main window of a running instance the way a user's second start does, and
// waits until it is shown; the main window or nullptr.
HWND ShowThroughSecondStart(QuelloxSession& session, DWORD firstPid);
// Sets a control's text as a user's typing would leave it; false when its window did not answer.
bool SetControlText(HWND control, const std::string& text);
// Today's date as the program stamps its rule file: yymmdd as a whole number.
std::string TodayStampText();

}  // namespace quellox::e2e
