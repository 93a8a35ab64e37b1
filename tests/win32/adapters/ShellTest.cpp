// The shell adapter and process launching, on Wine's real processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "PopupProcess.h"
#include "platform/win32/adapters/Handles.h"
#include "platform/win32/adapters/ProcessLaunch.h"
#include "platform/win32/adapters/Utf16.h"
#include "platform/win32/adapters/Win32Desktop.h"
#include "platform/win32/adapters/Win32Shell.h"
#include "platform/win32/adapters/WindowsApi.h"

namespace quellox {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string UniqueName(const char* stem) { return stem + std::to_string(::GetCurrentProcessId()); }

TEST(InstanceMutexTest, SecondCreateFindsTheFirstUntilItIsReleased) {
  const std::string name = UniqueName("QuelloxTestMutex");
  Win32Shell first;
  Win32Shell second;
  EXPECT_TRUE(first.CreateInstanceMutex(name));
  EXPECT_FALSE(second.CreateInstanceMutex(name));
  first.ReleaseInstanceMutex();
  EXPECT_TRUE(second.CreateInstanceMutex(name));
}

TEST(ShellTest, ExecutablePathNamesThisTestProgram) {
  Win32Shell shell;
  const std::string path = shell.ExecutablePath();
  EXPECT_NE(Lower(path).find("quellox_win32_adapters_tests.exe"), std::string::npos) << path;
  EXPECT_NE(::GetFileAttributesW(ToUtf16(path).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(ShellTest, SetCurrentDirectoryAcceptsChineseNamesAndRefusesMissingOnes) {
  Win32Shell shell;
  wchar_t previous[MAX_PATH] = {};
  ::GetCurrentDirectoryW(MAX_PATH, previous);
  const std::wstring base = test::MakeTempDirectory();
  const std::wstring chinese = base + L"\\" + ToUtf16("弹窗");
  ASSERT_TRUE(::CreateDirectoryW(chinese.c_str(), nullptr));

  EXPECT_TRUE(shell.SetCurrentDirectory(ToUtf8(chinese)));
  wchar_t current[MAX_PATH] = {};
  ::GetCurrentDirectoryW(MAX_PATH, current);
  EXPECT_EQ(Lower(ToUtf8(current)), Lower(ToUtf8(chinese)));
  EXPECT_FALSE(shell.SetCurrentDirectory(ToUtf8(base + L"\\missing")));

  ::SetCurrentDirectoryW(previous);
  test::RemoveDirectoryTree(base);
}

TEST(ProcessLaunchTest, WineReportsAVersionFromVistaOn) { EXPECT_TRUE(IsVistaOrLater()); }

TEST(ProcessLaunchTest, LowIntegrityLabelCanBeSetOnADuplicatedToken) {
  UniqueHandle own;
  ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), MAXIMUM_ALLOWED, own.Put()));
  UniqueHandle primary;
  ASSERT_TRUE(
      ::DuplicateTokenEx(own.Get(), MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary, primary.Put()));
  EXPECT_TRUE(SetLowIntegrity(primary.Get()));
}

class RunProcessWaitTest : public ::testing::TestWithParam<bool> {};

TEST_P(RunProcessWaitTest, WaitingGivesTheExitCode) {
  EXPECT_EQ(RunProcess("cmd.exe /c exit 7", GetParam(), false, "", true), 7u);
}

INSTANTIATE_TEST_SUITE_P(KeepIntegrityOrNot, RunProcessWaitTest, ::testing::Bool());

TEST(RunProcessTest, StartsInTheGivenDirectory) {
  const std::wstring directory = test::MakeTempDirectory();
  UniqueHandle marker(::CreateFileW((directory + L"\\marker.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(marker);
  marker.Reset();
  EXPECT_EQ(RunProcess("cmd.exe /c if exist marker.txt (exit 3) else (exit 4)", true, false, ToUtf8(directory), true),
            3u);
  test::RemoveDirectoryTree(directory);
}

TEST(RunProcessTest, WithoutWaitingGivesTheProcessId) {
  const std::uint32_t pid = RunProcess("cmd.exe /c exit 0", false, false, "", false);
  EXPECT_NE(pid, 0u);
}

TEST(RunProcessTest, AProgramThatDoesNotExistStartsNothing) {
  EXPECT_EQ(RunProcess("Z:\\no\\such\\program.exe", false, false, "", true), 0u);
}

struct RestartLineCase {
  std::string ProgramPath;
  std::optional<std::string> CommandLine;
};

class RestartCommandLineTest : public ::testing::TestWithParam<RestartLineCase> {};

TEST_P(RestartCommandLineTest, QuotesThePathOrRefusesIt) {
  EXPECT_EQ(RestartCommandLine(GetParam().ProgramPath), GetParam().CommandLine);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RestartCommandLineTest,
    ::testing::Values(RestartLineCase{"C:\\Quellox\\Quellox.exe", "cmd.exe /c Explorer \"C:\\Quellox\\Quellox.exe\""},
                      RestartLineCase{"C:\\Program Files\\A&B (x86)\\Quellox.exe",
                                      "cmd.exe /c Explorer \"C:\\Program Files\\A&B (x86)\\Quellox.exe\""},
                      RestartLineCase{"C:\\弹窗\\Quellox.exe", "cmd.exe /c Explorer \"C:\\弹窗\\Quellox.exe\""},
                      RestartLineCase{"C:\\x\" & calc & \"\\Quellox.exe", std::nullopt},
                      RestartLineCase{"C:\\%PATH%\\Quellox.exe", std::nullopt},
                      RestartLineCase{"C:\\a\nb\\Quellox.exe", std::nullopt}, RestartLineCase{"", std::nullopt}));

TEST(RestartSelfTest, StartsTheProgramAgainFromAPathWithSpacesAndAmpersand) {
  const std::wstring base = test::MakeTempDirectory();
  const std::wstring directory = base + L"\\Quellox & Co dir";
  ASSERT_TRUE(::CreateDirectoryW(directory.c_str(), nullptr));
  const std::wstring program = directory + L"\\quellox_popup.exe";
  ASSERT_TRUE(::CopyFileW(test::PopupExePath().c_str(), program.c_str(), FALSE));

  Win32Shell shell;
  shell.RestartSelf(ToUtf8(program));

  // Started without options, the helper opens one window captioned "quellox_popup".
  Win32Desktop desktop;
  ProcessId started = 0;
  for (int waited = 0; waited < 15000 && started == 0; waited += 50) {
    for (const WindowHandle window : desktop.EnumTopLevelWindows()) {
      if (desktop.WindowText(window, 249) != "quellox_popup") {
        continue;
      }
      const ProcessId pid = desktop.WindowProcessId(window);
      if (Lower(desktop.ProcessImageDevicePath(pid)).find("quellox & co dir") != std::string::npos) {
        started = pid;
      }
    }
    ::Sleep(50);
  }
  EXPECT_NE(started, 0u);
  if (started != 0) {
    desktop.TerminateProcess(started);
    ::Sleep(200);
  }
  test::RemoveDirectoryTree(base);
}

TEST(RestartSelfTest, RefusedPathStartsNothing) {
  const std::wstring base = test::MakeTempDirectory();
  const std::wstring marker = base + L"\\ran.txt";
  // Unquoted, the part after the quote would run as a second command and leave the marker.
  Win32Shell shell;
  shell.RestartSelf("C:\\x\" & echo x > \"" + ToUtf8(marker));
  ::Sleep(300);
  EXPECT_EQ(::GetFileAttributesW(marker.c_str()), INVALID_FILE_ATTRIBUTES);
  test::RemoveDirectoryTree(base);
}

}  // namespace
}  // namespace quellox
