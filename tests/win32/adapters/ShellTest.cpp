// The shell adapter and process launching, on Wine's real processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <tuple>
#include <vector>

#include "PopupProcess.h"
#include "platform/win32/adapters/Handles.h"
#include "platform/win32/adapters/ProcessLaunch.h"
#include "platform/win32/adapters/Utf16.h"
#include "platform/win32/adapters/Win32Desktop.h"
#include "platform/win32/adapters/Win32Shell.h"
#include "platform/win32/adapters/WindowsApi.h"

namespace quellox {
namespace {

// Exercises the shell adapter and process launching on real processes: instance mutexes, current
// directory, exit codes, integrity levels and the restart through cmd.exe. To see which creation
// call was used, some tests pass a ProcessCreators whose members note the call and then fail or
// forward to the system's own. Tests that start the popup helper copy it into a fresh temporary
// folder, so that WaitForPopupFrom can tell that copy by its folder name. They end the helper
// before they remove the folder, because Windows does not delete the file of a running program.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Other processes can see a named mutex, so the process id keeps two runs of this program at the
// same time apart.
std::string UniqueName(const char* stem) { return stem + std::to_string(::GetCurrentProcessId()); }

TEST(InstanceMutexTest, SecondCreateFindsTheFirstUntilItIsReleased) {
  const std::string name = UniqueName("QuelloxTestMutex");
  Win32Shell first;
  Win32Shell second;
  EXPECT_TRUE(first.CreateInstanceMutex(name));
  EXPECT_FALSE(second.CreateInstanceMutex(name));
  first.ReleaseInstanceMutex();
  // A named mutex lives until its last handle is closed. This creation is the first again only if
  // neither the released shell nor the refused attempt still holds one open.
  EXPECT_TRUE(second.CreateInstanceMutex(name));
}

TEST(ShellTest, ExecutablePathNamesThisTestProgram) {
  Win32Shell shell;
  const std::string path = shell.ExecutablePath();
  EXPECT_NE(Lower(path).find("quellox_win32_adapters_tests.exe"), std::string::npos) << path;
  // The right ending is not enough: the path must also lead to an existing file once it is
  // converted back to UTF-16.
  EXPECT_NE(::GetFileAttributesW(ToUtf16(path).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(ShellTest, SetCurrentDirectoryAcceptsChineseNamesAndRefusesMissingOnes) {
  Win32Shell shell;
  // The current directory belongs to the whole process, so it is saved here and put back before
  // the cleanup. Windows does not remove a folder that is still some process's current directory.
  wchar_t previous[MAX_PATH] = {};
  ::GetCurrentDirectoryW(MAX_PATH, previous);
  const std::wstring base = test::MakeTempDirectory();
  const std::wstring chinese = base + L"\\" + ToUtf16("弹窗");
  ASSERT_TRUE(::CreateDirectoryW(chinese.c_str(), nullptr));

  EXPECT_TRUE(shell.SetCurrentDirectory(ToUtf8(chinese)));
  wchar_t current[MAX_PATH] = {};
  ::GetCurrentDirectoryW(MAX_PATH, current);
  // Windows paths ignore case, so both sides are lowered. Lower works byte by byte, and in the
  // default "C" locale the UTF-8 bytes of the Chinese name stay as they are.
  EXPECT_EQ(Lower(ToUtf8(current)), Lower(ToUtf8(chinese)));
  EXPECT_FALSE(shell.SetCurrentDirectory(ToUtf8(base + L"\\missing")));

  ::SetCurrentDirectoryW(previous);
  test::RemoveDirectoryTree(base);
}

TEST(ProcessLaunchTest, LowIntegrityLabelCanBeSetOnADuplicatedToken) {
  UniqueHandle own;
  ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), MAXIMUM_ALLOWED, own.Put()));
  UniqueHandle primary;
  // A process can only be created from a primary token, hence TokenPrimary. The label goes on the
  // duplicate, so this test program keeps its own level.
  ASSERT_TRUE(
      ::DuplicateTokenEx(own.Get(), MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary, primary.Put()));
  EXPECT_TRUE(SetLowIntegrity(primary.Get()));
}

// The parameter is RunProcess's second argument, whether the child keeps this process's integrity
// level. The exit code must come back either way.
class RunProcessWaitTest : public ::testing::TestWithParam<bool> {};

TEST_P(RunProcessWaitTest, WaitingGivesTheExitCode) {
  // 7 cannot be mistaken for the 0 that RunProcess gives when nothing was started.
  EXPECT_EQ(RunProcess("cmd.exe /c exit 7", GetParam(), false, "", true), 7u);
}

INSTANTIATE_TEST_SUITE_P(KeepIntegrityOrNot, RunProcessWaitTest, ::testing::Bool());

TEST(RunProcessTest, StartsInTheGivenDirectory) {
  const std::wstring directory = test::MakeTempDirectory();
  // The file only has to exist. It is opened without sharing, so the handle is closed before the
  // child starts and before the folder is removed.
  UniqueHandle marker(::CreateFileW((directory + L"\\marker.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(marker);
  marker.Reset();
  // The relative name is looked up in the child's own current directory: 3 means it started in the
  // given folder, 4 that it started elsewhere, 0 that it did not start.
  EXPECT_EQ(RunProcess("cmd.exe /c if exist marker.txt (exit 3) else (exit 4)", true, false, ToUtf8(directory), true),
            3u);
  test::RemoveDirectoryTree(directory);
}

TEST(RunProcessTest, WithoutWaitingGivesTheProcessId) {
  // The last argument decides what the number means: true waits and gives the exit code, false
  // gives the new process's id at once.
  const std::uint32_t pid = RunProcess("cmd.exe /c exit 0", false, false, "", false);
  EXPECT_NE(pid, 0u);
}

TEST(RunProcessTest, AProgramThatDoesNotExistStartsNothing) {
  // Waiting is asked for, but with no process to wait on the answer is 0 straight away.
  EXPECT_EQ(RunProcess("Z:\\no\\such\\program.exe", false, false, "", true), 0u);
}

struct RestartLineCase {
  std::string ProgramPath;
  std::string SystemDir;
  // Empty when the path or the system folder is refused: then there is no line to run at all.
  std::optional<std::string> CommandLine;
};

class RestartCommandLineTest : public ::testing::TestWithParam<RestartLineCase> {};

TEST_P(RestartCommandLineTest, NamesTheInterpreterInFullAndQuotesThePathOrRefusesIt) {
  EXPECT_EQ(RestartCommandLine(GetParam().ProgramPath, GetParam().SystemDir), GetParam().CommandLine);
}

constexpr const char* kSys = "C:\\Windows\\system32";
// With /s, cmd.exe strips the first and the last quote after /c, so what runs is: start "" "path".
// The empty pair is the window title, as start would otherwise take the quoted path for one. /d
// skips AutoRun commands, and /v:off keeps an exclamation mark in a path from being expanded.
constexpr const char* kCmd = "\"C:\\Windows\\system32\\cmd.exe\" /d /v:off /s /c \"start \"\" \"";

// Inside quotes an ampersand or a parenthesis is plain text, so those paths are accepted, and a
// backslash at the end of the system folder is not doubled. A quote would end the quoting, a
// percent sign is expanded even inside quotes, and a line break would end the command, so these
// are refused.
INSTANTIATE_TEST_SUITE_P(
    Paths, RestartCommandLineTest,
    ::testing::Values(RestartLineCase{"C:\\Quellox\\Quellox.exe", kSys,
                                      std::string(kCmd) + "C:\\Quellox\\Quellox.exe\"\""},
                      RestartLineCase{"C:\\Program Files\\A&B (x86)\\Quellox.exe", "C:\\Windows\\system32\\",
                                      std::string(kCmd) + "C:\\Program Files\\A&B (x86)\\Quellox.exe\"\""},
                      RestartLineCase{"C:\\弹窗\\Quellox.exe", kSys, std::string(kCmd) + "C:\\弹窗\\Quellox.exe\"\""},
                      RestartLineCase{"C:\\x\" & calc & \"\\Quellox.exe", kSys, std::nullopt},
                      RestartLineCase{"C:\\%PATH%\\Quellox.exe", kSys, std::nullopt},
                      RestartLineCase{"C:\\a\nb\\Quellox.exe", kSys, std::nullopt},
                      RestartLineCase{"", kSys, std::nullopt},
                      // Without the system folder's full name, cmd.exe would be looked for where we stand.
                      RestartLineCase{"C:\\Quellox\\Quellox.exe", "", std::nullopt},
                      RestartLineCase{"C:\\Quellox\\Quellox.exe", "system32", std::nullopt}));

TEST(RestartCommandLineTest, TheSystemFolderIsAFullPathWithCmdInIt) {
  const std::string system = SystemDirectory();
  // The table above shows that an empty or relative system folder gives no line, so getting one
  // here means SystemDirectory gave a full path.
  ASSERT_TRUE(RestartCommandLine("C:\\Quellox\\Quellox.exe", system)) << system;
  EXPECT_NE(::GetFileAttributesW(ToUtf16(system + "\\cmd.exe").c_str()), INVALID_FILE_ATTRIBUTES) << system;
}

struct RidCase {
  // The last number of the integrity label's SID. The named constants are the bottoms of ranges,
  // not the only possible values.
  DWORD Rid;
  IntegrityLevel Level;
};

class IntegrityLevelTest : public ::testing::TestWithParam<RidCase> {};

// A value between two constants takes the lower one's level: Low is 0x1000 and Medium 0x2000, so
// 0x1100 is still Low. The protected-process value lies above System and counts as System.
TEST_P(IntegrityLevelTest, TheRidNamesItsLevel) { EXPECT_EQ(IntegrityLevelOfRid(GetParam().Rid), GetParam().Level); }

INSTANTIATE_TEST_SUITE_P(Rids, IntegrityLevelTest,
                         ::testing::Values(RidCase{SECURITY_MANDATORY_UNTRUSTED_RID, IntegrityLevel::Untrusted},
                                           RidCase{SECURITY_MANDATORY_LOW_RID, IntegrityLevel::Low},
                                           // Protected Mode's "Low plus" sits between Low and Medium.
                                           RidCase{SECURITY_MANDATORY_LOW_RID + 0x100, IntegrityLevel::Low},
                                           RidCase{SECURITY_MANDATORY_MEDIUM_RID, IntegrityLevel::Medium},
                                           RidCase{SECURITY_MANDATORY_MEDIUM_RID + 0x100, IntegrityLevel::Medium},
                                           RidCase{SECURITY_MANDATORY_HIGH_RID, IntegrityLevel::High},
                                           RidCase{SECURITY_MANDATORY_SYSTEM_RID, IntegrityLevel::System},
                                           RidCase{SECURITY_MANDATORY_PROTECTED_PROCESS_RID, IntegrityLevel::System}));

// Wine gives every process a token; its level is read, and it is no lower than Medium.
TEST(IntegrityLevelTest, OurOwnLevelIsReadFromTheToken) {
  const IntegrityLevel level = Win32Shell().OwnIntegrityLevel();
  EXPECT_NE(level, IntegrityLevel::Unknown);
  // The comparison needs IntegrityLevel's enumerators to rise with the level; reordering them
  // would change what this checks.
  EXPECT_GE(static_cast<int>(level), static_cast<int>(IntegrityLevel::Medium));
}

TEST(InstanceMutexTest, ExistsWithoutBeingMadeByTheQuestion) {
  const std::string name = UniqueName("QuelloxProbeMutex");
  Win32Shell shell;
  EXPECT_FALSE(shell.InstanceMutexExists(name));
  // A question that worked by creating the mutex would answer no the first time and leave it
  // behind for the second to find.
  EXPECT_FALSE(shell.InstanceMutexExists(name)) << "asking made it";
  Win32Shell holder;
  ASSERT_TRUE(holder.CreateInstanceMutex(name));
  EXPECT_TRUE(shell.InstanceMutexExists(name));
  holder.ReleaseInstanceMutex();
  // The question that found the mutex must have closed its handle too, or the name would outlive
  // the holder's release.
  EXPECT_FALSE(shell.InstanceMutexExists(name));
}

// Started without options, the helper opens one window captioned "quellox_popup";
// the id of the process that shows it from a folder whose name holds folderPart.
ProcessId WaitForPopupFrom(const std::string& folderPart) {
  Win32Desktop desktop;
  // Looks every 50 ms, 300 times at most. Only the sleeps are counted, so on a slow machine the
  // wait can exceed 15 seconds.
  for (int waited = 0; waited < 15000; waited += 50) {
    for (const WindowHandle window : desktop.TopLevelWindows()) {
      if (desktop.WindowText(window, 249) != "quellox_popup") {
        continue;
      }
      const ProcessId pid = desktop.WindowProcessId(window);
      // The caption alone would also match a helper left open by another test; the folder in the
      // image path picks this test's copy.
      if (Lower(desktop.ProcessImageDevicePath(pid)).find(Lower(folderPart)) != std::string::npos) {
        return pid;
      }
    }
    ::Sleep(50);
  }
  // No started program has process id 0, so it can stand for "not found".
  return 0;
}

class RestartSelfTest : public ::testing::TestWithParam<const wchar_t*> {};

// Through the command interpreter, or, for a name it would expand, directly.
TEST_P(RestartSelfTest, StartsTheProgramAgainFromTheFolder) {
  const std::wstring base = test::MakeTempDirectory();
  // The odd name sits one level below the temporary folder, so removing the base clears everything
  // whatever the name holds.
  const std::wstring directory = base + L"\\" + GetParam();
  ASSERT_TRUE(::CreateDirectoryW(directory.c_str(), nullptr));
  const std::wstring program = directory + L"\\quellox_popup.exe";
  ASSERT_TRUE(::CopyFileW(test::PopupExePath().c_str(), program.c_str(), FALSE));

  Win32Shell shell;
  EXPECT_TRUE(shell.RestartSelf(ToUtf8(program)));

  const ProcessId started = WaitForPopupFrom(ToUtf8(GetParam()));
  EXPECT_NE(started, 0u);
  if (started != 0) {
    // The helper runs until it is ended. The pause afterwards gives Windows time to let go of its
    // file before the folder is removed.
    Win32Desktop().TerminateProcess(started);
    ::Sleep(200);
  }
  test::RemoveDirectoryTree(base);
}

INSTANTIATE_TEST_SUITE_P(Folders, RestartSelfTest, ::testing::Values(L"Quellox & Co dir", L"Quellox 100% %PATH% dir"),
                         [](const auto& info) {
                           // Test names may hold only letters and digits, which the folder names
                           // do not keep to, so the index picks one. A third folder needs a name
                           // of its own here, since it would get "Percent" again and names must be
                           // unique.
                           return std::string(info.index == 0 ? "SpacesAndAmpersand" : "Percent");
                         });

// Which creation call was used: each one fails in turn, and the next one starts the
// process.
struct FallbackCase {
  const char* Name;
  int Failing;  // how many of the calls fail, in order
  // The calls expected, in order, with the failing ones included.
  std::vector<std::string> Called;
};

class RunProcessFallbackTest : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(RunProcessFallbackTest, EachCallIsTriedWhenTheOneBeforeFailed) {
  const FallbackCase& test = GetParam();
  const ProcessCreators system = ProcessCreators::System();
  std::vector<std::string> called;
  std::vector<HANDLE> tokens;
  const auto fails = [&] {
    // The call in progress has already been noted, so the size counts it. With Failing 1,
    // WithToken sees 1 > 1 and fails, then AsUser sees 2 > 1 and goes through to the system.
    if (static_cast<int>(called.size()) > test.Failing) return false;
    ::SetLastError(ERROR_PRIVILEGE_NOT_HELD);
    return true;
  };
  ProcessCreators creators;
  // The token is taken by name so that it can be compared later; the other arguments pass through
  // unchanged. The call is noted before fails() runs, which counts on that.
  creators.WithToken = [&](HANDLE token, auto... rest) -> BOOL {
    called.push_back("WithToken");
    tokens.push_back(token);
    return fails() ? FALSE : system.WithToken(token, rest...);
  };
  creators.AsUser = [&](HANDLE token, auto... rest) -> BOOL {
    called.push_back("AsUser");
    tokens.push_back(token);
    return fails() ? FALSE : system.AsUser(token, rest...);
  };
  // The plain call takes no token, so it adds nothing to the tokens.
  creators.Plain = [&](auto... args) -> BOOL {
    called.push_back("Plain");
    return fails() ? FALSE : system.Plain(args...);
  };

  // The first false gives up this process's integrity level, which brings the token calls into
  // play. Waiting makes the exit code show that the process really ran.
  const std::uint32_t exitCode = RunProcess("cmd.exe /c exit 7", false, false, "", true, creators);

  EXPECT_EQ(called, test.Called);
  // With up to two failures one of the three calls still starts cmd.exe, which ends with 7. With
  // three, nothing runs and the result is 0.
  EXPECT_EQ(exitCode, test.Failing < 3 ? 7u : 0u);
  // The second try uses the same Low-integrity duplicate as the first.
  if (tokens.size() == 2) {
    EXPECT_EQ(tokens[0], tokens[1]);
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, RunProcessFallbackTest,
                         ::testing::Values(FallbackCase{"WithTokenWorks", 0, {"WithToken"}},
                                           FallbackCase{"AsUserAfterWithToken", 1, {"WithToken", "AsUser"}},
                                           FallbackCase{"PlainAfterBoth", 2, {"WithToken", "AsUser", "Plain"}},
                                           FallbackCase{"NothingWhenAllFail", 3, {"WithToken", "AsUser", "Plain"}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// At our own level nothing juggles tokens: the program is named as the file to run and
// starts in its own folder.
TEST(StartProgramFileTest, ADirectStartNamesTheFileAndStartsInTheProgramsFolder) {
  const std::wstring base = test::MakeTempDirectory();
  const std::wstring directory = base + L"\\50% off";
  ASSERT_TRUE(::CreateDirectoryW(directory.c_str(), nullptr));
  const std::wstring program = directory + L"\\quellox_popup.exe";
  ASSERT_TRUE(::CopyFileW(test::PopupExePath().c_str(), program.c_str(), FALSE));
  const ProcessCreators system = ProcessCreators::System();
  // Starts as a copy of the system's calls, so the replaced Plain can still hand on to a real one.
  ProcessCreators creators = system;
  int tokenCalls = 0;
  // Counts the call and fails. A start that went for a token would show in the count.
  creators.WithToken = [&](auto...) -> BOOL { return ++tokenCalls, FALSE; };
  creators.AsUser = [&](auto...) -> BOOL { return ++tokenCalls, FALSE; };
  std::wstring applicationName, currentDirectory;
  DWORD refusal = 0;
  creators.Plain = [&](LPCWSTR application, LPWSTR commandLine, auto... rest) -> BOOL {
    // A null name becomes an empty string, as a wstring cannot be built from null; the comparison
    // below then fails cleanly.
    applicationName = application ? application : L"";
    const auto all = std::make_tuple(rest...);
    // After the application and the command line come the process attributes (0), thread
    // attributes (1), inherit flag (2), creation flags (3), environment (4) and current directory
    // (5).
    currentDirectory = std::get<5>(all) ? std::get<5>(all) : L"";
    const BOOL created = system.Plain(application, commandLine, rest...);
    // Read directly after the call, before another API call can replace the error.
    refusal = created ? 0 : ::GetLastError();
    return created;
  };

  std::uint32_t pid = StartProgramFile(ToUtf8(program), creators);
  if (pid == 0) {
    // Wine now and then refuses a process start in a fresh prefix on a loaded machine (the
    // e2e driver tries such a start again too); a second refusal fails the test.
    std::fprintf(stderr, "the first start was refused with error %lu; trying once more\n", refusal);
    ::Sleep(200);
    // The recording variables are overwritten by this second try, so the checks below see the last
    // start.
    pid = StartProgramFile(ToUtf8(program), creators);
  }

  EXPECT_NE(pid, 0u);
  EXPECT_EQ(tokenCalls, 0);
  EXPECT_EQ(applicationName, program);
  EXPECT_EQ(currentDirectory, directory);
  // The window must belong to the very process whose id was returned, so no interpreter stands in
  // between.
  EXPECT_EQ(WaitForPopupFrom("50% off"), pid);
  if (pid != 0) {
    Win32Desktop().TerminateProcess(pid);
    ::Sleep(200);
  }
  test::RemoveDirectoryTree(base);
}

// The restart goes through the command interpreter, started without a console; where a
// policy bars the interpreter, or it ends with an error, the program is started directly.
struct RestartCase {
  // Also becomes part of the folder's name and the test's name, so it holds letters only and
  // differs in each case.
  const char* Name;
  DWORD CmdRefusedWith;  // 0: cmd.exe may run
  bool CmdFails;         // cmd.exe runs but ends with an error
  bool Direct;           // the program was started as a file
};

class RestartFallbackTest : public ::testing::TestWithParam<RestartCase> {};

TEST_P(RestartFallbackTest, TheProgramStartsWhateverBecomesOfTheInterpreter) {
  const RestartCase& c = GetParam();
  const std::wstring base = test::MakeTempDirectory();
  const std::wstring directory = base + L"\\restart " + ToUtf16(c.Name);
  ASSERT_TRUE(::CreateDirectoryW(directory.c_str(), nullptr));
  const std::wstring program = directory + L"\\quellox_popup.exe";
  ASSERT_TRUE(::CopyFileW(test::PopupExePath().c_str(), program.c_str(), FALSE));
  const ProcessCreators system = ProcessCreators::System();
  ProcessCreators creators = system;
  DWORD cmdFlags = 0;
  bool direct = false;
  creators.Plain = [&](LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                       LPSECURITY_ATTRIBUTES threadAttributes, BOOL inherit, DWORD flags, LPVOID environment,
                       LPCWSTR currentDirectory, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION info) -> BOOL {
    // A direct start names the file to run; the interpreter is started with a null name and
    // everything in the command line. That difference tells the two apart.
    if (application != nullptr) {
      direct = true;
      return system.Plain(application, commandLine, processAttributes, threadAttributes, inherit, flags, environment,
                          currentDirectory, startup, info);
    }
    // Stays 0 if the interpreter is never asked for, so the CREATE_NO_WINDOW check below fails in
    // that case too.
    cmdFlags = flags;
    if (c.CmdRefusedWith != 0) {
      ::SetLastError(c.CmdRefusedWith);
      return FALSE;
    }
    // CreateProcessW may write into its command line, so this has to be a buffer of our own and
    // not a literal.
    std::wstring failing = L"cmd.exe /c exit 1";
    // The replaced line starts cmd.exe successfully but never the program, so only its exit code 1
    // can reveal that the direct start is needed.
    return system.Plain(nullptr, c.CmdFails ? failing.data() : commandLine, processAttributes, threadAttributes,
                        inherit, flags, environment, currentDirectory, startup, info);
  };

  EXPECT_TRUE(RestartProgram(ToUtf8(program), creators));
  // Cuts off the base and the backslash after it, leaving for example "restart CmdRuns".
  const ProcessId started = WaitForPopupFrom(ToUtf8(directory.substr(base.size() + 1)));
  EXPECT_NE(started, 0u);
  EXPECT_EQ(direct, c.Direct);
  EXPECT_NE(cmdFlags & CREATE_NO_WINDOW, 0u) << "the interpreter was asked without CREATE_NO_WINDOW";
  if (started != 0) {
    Win32Desktop().TerminateProcess(started);
    ::Sleep(200);
  }
  test::RemoveDirectoryTree(base);
}

INSTANTIATE_TEST_SUITE_P(Interpreters, RestartFallbackTest,
                         ::testing::Values(RestartCase{"CmdRuns", 0, false, false},
                                           RestartCase{"CmdBarredByPolicy", ERROR_ACCESS_DISABLED_BY_POLICY, false,
                                                       true},
                                           RestartCase{"CmdEndsWithAnError", 0, true, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(RestartQuotedPathTest, APathWithAQuoteRunsNoCommand) {
  const std::wstring base = test::MakeTempDirectory();
  const std::wstring marker = base + L"\\ran.txt";
  // Unquoted, the part after the quote would run as a second command and leave the marker.
  Win32Shell shell;
  // RestartCommandLine refuses a path with a quote, and no Windows file name can hold one, so
  // there is nothing to start by any route.
  EXPECT_FALSE(shell.RestartSelf("C:\\x\" & echo x > \"" + ToUtf8(marker)));
  ::Sleep(300);
  // The pause before this gives a command that did slip through the time to write the file.
  EXPECT_EQ(::GetFileAttributesW(marker.c_str()), INVALID_FILE_ATTRIBUTES);
  test::RemoveDirectoryTree(base);
}

TEST(RestartSelfTest, AProgramThatIsNotThereIsNoRestart) {
  const std::wstring base = test::MakeTempDirectory();
  // The path is well formed and would get a command line; the answer must be no because the
  // program is missing.
  EXPECT_FALSE(Win32Shell().RestartSelf(ToUtf8(base + L"\\gone dir\\Quellox.exe")));
  test::RemoveDirectoryTree(base);
}

// A cmd.exe where we stand (a Downloads folder) is not the interpreter that runs.
TEST(RestartSelfTest, ACmdExeInTheCurrentFolderDoesNotRun) {
  const std::wstring directory = test::MakeTempDirectory() + L"\\planted";
  ASSERT_TRUE(::CreateDirectoryW(directory.c_str(), nullptr));
  const std::wstring program = directory + L"\\quellox_popup.exe";
  ASSERT_TRUE(::CopyFileW(test::PopupExePath().c_str(), program.c_str(), FALSE));
  // The planted cmd.exe is a copy of the helper, so if it ran it would show the same window and be
  // noticed.
  ASSERT_TRUE(::CopyFileW(test::PopupExePath().c_str(), (directory + L"\\cmd.exe").c_str(), FALSE));
  wchar_t previous[MAX_PATH] = {};
  ::GetCurrentDirectoryW(MAX_PATH, previous);
  // A bare "cmd.exe" would be searched for in the current directory, which is why the test moves
  // there for the restart.
  ASSERT_TRUE(::SetCurrentDirectoryW(directory.c_str()));

  EXPECT_TRUE(Win32Shell().RestartSelf(ToUtf8(program)));
  ::SetCurrentDirectoryW(previous);

  const ProcessId started = WaitForPopupFrom("planted");
  ASSERT_NE(started, 0u);
  Win32Desktop desktop;
  // Both copies show the same caption from the same folder, so the file name has to tell which one
  // was found.
  EXPECT_TRUE(Lower(desktop.ProcessImageDevicePath(started)).ends_with("quellox_popup.exe"));
  ::Sleep(300);
  for (const WindowHandle window : desktop.TopLevelWindows()) {
    const ProcessId pid = desktop.WindowProcessId(window);
    EXPECT_FALSE(Lower(desktop.ProcessImageDevicePath(pid)).ends_with("planted\\cmd.exe")) << "the planted cmd ran";
    // Ends whatever shows a window from this folder, the restarted program included, so that the
    // folder can be removed.
    if (pid != 0 && Lower(desktop.ProcessImageDevicePath(pid)).find("planted") != std::string::npos) {
      desktop.TerminateProcess(pid);
    }
  }
  ::Sleep(200);
  // Drops "\planted", 8 characters, to remove the temporary folder above it as well.
  test::RemoveDirectoryTree(directory.substr(0, directory.size() - 8));
}

}  // namespace
}  // namespace quellox
