// The two ways of checking a Windows API call, on calls that really fail.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "PopupProcess.h"
#include "platform/win32/adapters/Utf16.h"
#include "platform/win32/adapters/Win32Check.h"
#include "platform/win32/adapters/Win32FileSystem.h"
#include "platform/win32/adapters/WindowsApi.h"
#include "system/DiagnosticLog.h"

namespace quellox {
namespace {

// A window handle that no window has.
HWND NoWindow() { return reinterpret_cast<HWND>(static_cast<INT_PTR>(0x7fff0f0f)); }

TEST(Win32CheckTest, AFailedBestEffortCallLeavesALineInTheLogFileAndTheProgramGoesOn) {
  const std::wstring directory = test::MakeTempDirectory();
  const std::string logPath = ToUtf8(directory) + "\\Quellox.log";
  Win32FileSystem files;
  std::vector<std::string> debugger;
  std::string expected;
  {
    DiagnosticSinks sinks([&](std::string_view line) { debugger.emplace_back(line); }, &files, logPath);
    // The system's code for this failure (Windows and Wine give different ones).
    ::SetTimer(NoWindow(), 1, 100, nullptr);
    expected = "SetTimer failed: error " + std::to_string(::GetLastError());
    EXPECT_FALSE(LogIfFailed(::SetTimer(NoWindow(), 1, 100, nullptr) != 0, "SetTimer"));
    EXPECT_TRUE(LogIfFailed(true, "GetTickCount"));
  }
  ASSERT_EQ(debugger.size(), 1u);
  const auto file = files.ReadAll(logPath);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(*file, debugger[0]);
  // What was called, the system's error, and where.
  EXPECT_NE(file->find(expected), std::string::npos) << *file;
  EXPECT_NE(file->find("Win32CheckTest.cpp:"), std::string::npos) << *file;
  test::RemoveDirectoryTree(directory);
}

TEST(Win32CheckTest, ANeededCallThatFailsThrowsWithWhatWasCalled) {
  ::DestroyWindow(NoWindow());
  const std::string expected = "DestroyWindow failed: error " + std::to_string(::GetLastError());
  try {
    ThrowLastErrorIf(::DestroyWindow(NoWindow()) == FALSE, "DestroyWindow");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
  }
  EXPECT_NO_THROW(ThrowLastErrorIf(false, "nothing"));
}

}  // namespace
}  // namespace quellox
