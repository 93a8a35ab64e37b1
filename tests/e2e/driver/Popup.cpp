/*
 * Starts the helper with its windows described on the command line and learns their handles from a
 * report file. StartPopup clears the report path, starts the process in the caller's group, polls
 * for the report and parses it. The group owns the process: Owner is only borrowed, and a helper
 * that never reports is still killed with the group.
 */
#include "driver/Popup.h"

#include <cstdint>
#include <sstream>

#include "driver/Files.h"
#include "driver/Text.h"

namespace quellox::e2e {

namespace {

// Counts up over all calls in this test program, so two helpers started in one folder do not share
// a report.
int gReportNumber = 0;

}  // namespace

std::wstring PopupExe() { return WinePath(QUELLOX_POPUP_EXE); }

std::wstring QuelloxExe() { return WinePath(QUELLOX_EXE); }

Popup StartPopup(ProcessGroup& group, const std::vector<PopupWindow>& windows, const std::wstring& reportDir,
                 const std::wstring& exe) {
  const std::wstring report = reportDir + L"\\popup" + std::to_wstring(++gReportNumber) + L".txt";
  RemoveFile(report);
  std::vector<std::wstring> arguments = {L"--out", report};
  for (const PopupWindow& window : windows) {
    arguments.insert(arguments.end(), {L"--window", L"--caption", Wide(window.Caption), L"--size",
                                       std::to_wstring(window.Width) + L"x" + std::to_wstring(window.Height), L"--pos",
                                       std::to_wstring(window.X) + L"," + std::to_wstring(window.Y), L"--behaviour",
                                       Wide(window.Behaviour)});
    if (!window.ClassName.empty()) arguments.insert(arguments.end(), {L"--class", Wide(window.ClassName)});
    if (window.Hidden) arguments.push_back(L"--hidden");
    // One time for the whole helper.
    if (window.HangMs > 0) arguments.insert(arguments.begin(), {L"--hang-ms", std::to_wstring(window.HangMs)});
  }
  Popup popup;
  Process* process = group.Start(exe, arguments);
  if (!process) return popup;
  // A rule may end the helper before it has reported its windows: it then has none.
  const auto text = PollUntil(Millis{5000}, [&]() -> std::optional<std::string> {
    if (process->IsRunning()) return ReadBytes(report);
    // Reading after the process was seen to have ended still finds a report written at the last
    // moment. Without one, the empty string ends the polling early instead of using up the 5
    // seconds.
    return ReadBytes(report).value_or(std::string());
  });
  if (!text) return popup;
  std::istringstream lines(*text);
  std::string kind;
  while (lines >> kind) {
    if (kind == "window") {
      size_t index = 0;
      std::uintptr_t handle = 0;
      lines >> index >> handle;
      // The line "window 0 4660" adds the handle 4660; the index is read only to get past it.
      popup.Windows.push_back(reinterpret_cast<HWND>(handle));
    } else {
      std::string rest;
      std::getline(lines, rest);
    }
  }
  // Owner is set only once a report was read, so a timeout above returns a Popup that tests false.
  popup.Owner = process;
  return popup;
}

}  // namespace quellox::e2e
