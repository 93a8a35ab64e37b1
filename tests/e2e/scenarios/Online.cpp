// The online commands against real update servers on the Linux side (see run-online):
// the software check opens the download page, the database update replaces the public
// rules and restarts the program, failures leave everything as it was, and an upload
// from the rule editor is stored by the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "driver/Files.h"
#include "driver/Input.h"
#include "driver/ListViewReader.h"
#include "driver/MessageBoxes.h"
#include "driver/OnlineServers.h"
#include "driver/Popup.h"
#include "driver/ScenarioFixture.h"
#include "driver/Screenshot.h"
#include "driver/Text.h"
#include "driver/Tray.h"
#include "driver/WindowFinder.h"
#include "platform/win32/app/ControlIds.h"

namespace quellox::e2e {
namespace {

constexpr Millis kBoxTimeout{10000};
constexpr const char* kNetworkError = "网络异常!";
constexpr const char* kDownloadFailed = "下载失败!";
constexpr const char* kNewDatabaseNotice =
    "检测到新的弹窗数据库\xEF\xBC\x8C软件现将自动更新数据库(该更新不会影响到您手动添加的拦截数据)";
constexpr const char* kDownloaded = "弹窗数据库下载成功, 软件现将自动重启!";
constexpr const char* kSignatureInvalid = "数据库签名无效, 已保留原数据库!";
constexpr const char* kRestartFailed =
    "弹窗数据库下载成功, 但软件未能自动重启, 将继续运行; 新数据库将在软件下次启动时生效!";

struct ScopeEnd {
  std::function<void()> Run;
  ~ScopeEnd() { Run(); }
};

bool InstanceMutexHeld() {
  HANDLE mutex = ::OpenMutexW(SYNCHRONIZE, FALSE, L"Quellox");
  if (mutex == nullptr) return false;
  ::CloseHandle(mutex);
  return true;
}

class OnlineTest : public ScenarioTest {
 protected:
  void SetUp() override {
    servers_ = OnlineServers::FromEnvironment();
    if (!servers_) GTEST_SKIP() << "no update servers: run this scenario through tests/e2e/run-online";
    ScenarioTest::SetUp();
    MarkFirstRunDone();
    UseFolder(Session());
  }

  // Runs the program from folder, with the old public rules in place. Their rule names the
  // pop-ups of these cases and nothing of the program's own: a rule closes whatever window
  // its caption part names, the program's own boxes included, and "广告" alone would close
  // the upload's question "上传广告窗口信息到服务器" before it could be answered.
  void UseFolder(QuelloxSession& folder) {
    folder_ = &folder;
    folder.WritePublicRules({"xx广告yy||||0|0|12|12"}, "160706");
    publicBefore_ = ReadBytes(folder.PathOf(kPublicDataFile)).value_or("");
  }

  void TearDown() override {
    if (!servers_) return;
    ownFolder_.reset();
    ScenarioTest::TearDown();
    KillEveryQuellox();
    ForgetRecordingBrowser();
    ForgetTrustedKeys();
  }

  // Starts the program against baseUrl and shows its main window.
  bool StartWith(const std::string& baseUrl) {
    if (!UseUpdateServer(baseUrl)) {
      ADD_FAILURE() << "cannot set the update server";
      return false;
    }
    StartAndShow(*folder_);
    return !HasFatalFailure();
  }

  HWND Control(int id) const { return MainControl(id); }
  void Click(int id) { ClickAt(Centre(ScreenRect(Control(id)))); }

  // Waits for a box with exactly text and presses OK.
  void ExpectBoxAndOk(const std::string& text) {
    const MessageBoxInfo box = WaitForMessageBox(Pid(), kBoxTimeout);
    ASSERT_TRUE(box) << "no message box; expected " << text;
    EXPECT_EQ(box.Text, text);
    EXPECT_TRUE(PressButtonId(box, IDOK));
    EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return Gone(box.Window); }));
  }

  // After a refused database: the public rules byte for byte as they were, the window
  // taking input again, and the same copy running on with the old database's date.
  void ExpectOldDatabaseKept() {
    EXPECT_EQ(ReadBytes(folder_->PathOf(kPublicDataFile)), publicBefore_);
    EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return ::IsWindowEnabled(main_) != FALSE; }))
        << "the main window stayed disabled";
    EXPECT_TRUE(HoldsFor(Millis{1000}, [&] { return quellox_->IsRunning(); })) << "the program restarted anyway";
    EXPECT_EQ(WindowText(Control(mainid::lblAboutLibUpdate)), "20160706");
  }

  // The copy that a database update started (no child of ours), found by its main window
  // once its about page shows aboutDate.
  HWND RestartedShowing(const std::string& aboutDate) {
    HWND restarted = nullptr;
    EXPECT_TRUE(PollUntil(Millis{15000}, [&] {
      for (HWND window : TopWindows(WindowQuery{.ClassName = kMainClass})) {
        if (WindowPid(window) != Pid()) restarted = window;
      }
      return restarted != nullptr;
    })) << "no new copy started";
    if (restarted == nullptr) return nullptr;
    // Its controls come a moment after the window itself.
    const auto shown = [&] { return WindowText(FindDescendantById(restarted, mainid::lblAboutLibUpdate)); };
    EXPECT_TRUE(PollUntil(Millis{10000}, [&] { return shown() == aboutDate; })) << "about page shows " << shown();
    return restarted;
  }

  std::optional<OnlineServers> servers_;
  std::unique_ptr<QuelloxSession> ownFolder_;
  QuelloxSession* folder_ = nullptr;
  std::string publicBefore_;
};

TEST_F(OnlineTest, SoftwareCheckAsksAboutTheNewVersionAndYesOpensItsDownloadPage) {
  ASSERT_TRUE(UseRecordingBrowser(*servers_));
  ASSERT_TRUE(StartWith(servers_->Main));

  // No: the page stays closed.
  Click(mainid::lblCheckUpdate);
  MessageBoxInfo question = WaitForMessageBox(Pid(), kBoxTimeout);
  ASSERT_TRUE(question) << "no question about the new version";
  EXPECT_EQ(question.Caption, "发现新版本: 3.02");
  EXPECT_EQ(question.Text, "拦截更快,更省内存\r\r是否下载更新?");
  ASSERT_TRUE(PressButtonId(question, IDNO));
  EXPECT_TRUE(HoldsFor(Millis{1500}, [&] { return BrowserOpened(*servers_).empty(); }));

  // Yes: the browser gets the server's download page.
  Click(mainid::lblCheckUpdate);
  question = WaitForMessageBox(Pid(), kBoxTimeout);
  ASSERT_TRUE(question) << "no question the second time";
  ASSERT_TRUE(PressButtonId(question, IDYES));
  EXPECT_TRUE(PollUntil(Millis{15000}, [&] { return !BrowserOpened(*servers_).empty(); }))
      << "the browser was not started";
  EXPECT_EQ(BrowserOpened(*servers_), std::vector<std::string>{servers_->Downpage});
  EXPECT_TRUE(quellox_->IsRunning());
}

// The restart goes through the command interpreter: a folder with spaces and the
// characters it treats specially must not stop the new copy.
class DatabaseUpdateTest : public OnlineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DatabaseUpdateTest, ReplacesThePublicRulesAndANewCopyRunsWithThem) {
  if (*GetParam() != '\0') {
    ownFolder_ = std::make_unique<QuelloxSession>(GetParam());
    UseFolder(*ownFolder_);
  }
  ASSERT_TRUE(StartWith(servers_->Main));
  ASSERT_EQ(WindowText(Control(mainid::lblAboutLibUpdate)), "20160706");

  Click(mainid::btnProtect);
  ExpectBoxAndOk(kNewDatabaseNotice);
  ExpectBoxAndOk(kDownloaded);

  EXPECT_TRUE(quellox_->WaitForExit(Millis{15000})) << "the old copy did not end";
  // The old copy ended only once the new one held the single-instance mutex.
  EXPECT_TRUE(InstanceMutexHeld()) << "the old copy ended before the new one was up";
  const auto served = ReadBytes(WinePath(servers_->MainDataDir + "/PublicData.txt"));
  ASSERT_TRUE(served);
  EXPECT_EQ(ReadBytes(folder_->PathOf(kPublicDataFile)), served);
  EXPECT_EQ(ReadBytes(folder_->PathOf(kPrivateDataFile)), std::nullopt) << "the user's own rules were touched";

  ASSERT_NE(RestartedShowing("20161201"), nullptr);
  EXPECT_EQ(TopWindows(WindowQuery{.ClassName = kMainClass}).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Folders, DatabaseUpdateTest, ::testing::Values("", "Online 目录 & (1) ^ ! ; ,"),
                         [](const auto& info) { return std::string(*info.param ? "SpecialCharacters" : "Plain"); });

// With the operator's key trusted, the database the operator signed replaces the public
// rules, and the new copy blocks by them.
TEST_F(OnlineTest, SignedDatabaseReplacesThePublicRulesAndTheNewCopyBlocksByThem) {
  ASSERT_TRUE(TrustKeys(servers_->TrustedKey));
  ASSERT_TRUE(StartWith(servers_->Signed));
  Click(mainid::btnProtect);
  ExpectBoxAndOk(kNewDatabaseNotice);
  ExpectBoxAndOk(kDownloaded);
  EXPECT_TRUE(quellox_->WaitForExit(Millis{15000})) << "the old copy did not end";
  ASSERT_NE(RestartedShowing("20161215"), nullptr);

  // Only the signed database names this caption.
  const Popup popup = folder_->StartPopup({{.Caption = "签名新规则窗口", .X = 850, .Y = 480}});
  ASSERT_TRUE(popup);
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return Gone(popup.Windows[0]); })) << "the new rule did not block";
}

// A server in the path changes a rule of the signed database and passes the signature on.
TEST_F(OnlineTest, TamperedDatabaseIsRefusedAndTheOldRulesStillBlock) {
  ASSERT_TRUE(TrustKeys(servers_->TrustedKey));
  ASSERT_TRUE(StartWith(servers_->Tampered));
  Click(mainid::btnProtect);
  ExpectBoxAndOk(kNewDatabaseNotice);
  ExpectBoxAndOk(kSignatureInvalid);
  ExpectOldDatabaseKept();

  // The old rule still closes its pop-up; the rule the tampering server put in closes nothing.
  const Popup popup =
      folder_->StartPopup({{.Caption = "xx广告yy", .X = 850, .Y = 480}, {.Caption = "普通窗口", .X = 850, .Y = 100}});
  ASSERT_TRUE(popup);
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return Gone(popup.Windows[0]); })) << "the old rule did not block";
  EXPECT_TRUE(HoldsFor(Millis{800}, [&] { return !Gone(popup.Windows[1]); })) << "the tampered rule blocked";
}

// The program file was replaced by another program while the old copy ran, so what the
// restart starts never comes up as Quellox: the old copy waits its ten seconds, stays,
// says so, gets its icon back and blocks on.
TEST_F(OnlineTest, WhenNoNewCopyComesUpTheOldOneStaysAndSaysSo) {
  ASSERT_TRUE(StartWith(servers_->Main));
  const std::wstring exe = folder_->Exe();
  ASSERT_TRUE(::MoveFileW(exe.c_str(), (exe + L".running").c_str())) << ::GetLastError();
  ASSERT_TRUE(::CopyFileW(PopupExe().c_str(), exe.c_str(), FALSE));
  // What the restart started: the helper with its one window, which no rule names.
  const ScopeEnd endStarted([] {
    for (HWND window : TopWindows(WindowQuery{.Caption = L"quellox_popup"})) {
      if (HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, WindowPid(window))) {
        ::TerminateProcess(process, 1);
        ::CloseHandle(process);
      }
    }
  });

  Click(mainid::btnProtect);
  ExpectBoxAndOk(kNewDatabaseNotice);
  ExpectBoxAndOk(kDownloaded);
  const auto asked = std::chrono::steady_clock::now();
  const MessageBoxInfo box = WaitForMessageBox(Pid(), Millis{25000});
  ASSERT_TRUE(box) << "the old copy did not say that no new copy came";
  EXPECT_GE(std::chrono::steady_clock::now() - asked, Millis{9000});
  EXPECT_EQ(box.Text, kRestartFailed);
  EXPECT_TRUE(PressButtonId(box, IDOK));
  EXPECT_TRUE(quellox_->IsRunning());
  EXPECT_TRUE(InstanceMutexHeld());
  EXPECT_EQ(ReadBytes(WinePath(servers_->MainDataDir + "/PublicData.txt")),
            ReadBytes(folder_->PathOf(kPublicDataFile)));

  const Popup popup = folder_->StartPopup({{.Caption = "xx广告yy", .X = 850, .Y = 480}});
  ASSERT_TRUE(popup);
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return Gone(popup.Windows[0]); })) << "the old copy stopped blocking";
  // Its icon is back: its tray menu opens.
  const HWND menu = OpenTrayMenu(Pid(), Millis{10000});
  EXPECT_NE(menu, nullptr) << "no tray icon of the old copy";
  if (menu != nullptr) ::PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
}

TEST_F(OnlineTest, ServerThatIsDownGivesANetworkErrorForBothChecks) {
  ASSERT_TRUE(StartWith(servers_->Down));
  Click(mainid::lblCheckUpdate);
  ExpectBoxAndOk(kNetworkError);
  Click(mainid::btnProtect);
  ExpectBoxAndOk(kNetworkError);
  EXPECT_TRUE(::IsWindowEnabled(main_));
  EXPECT_EQ(ReadBytes(folder_->PathOf(kPublicDataFile)), publicBefore_);
  EXPECT_TRUE(quellox_->IsRunning());
}

struct FailedDownload {
  const char* Name;
  std::string OnlineServers::*Server;
};

class FailedDownloadTest : public OnlineTest, public ::testing::WithParamInterface<FailedDownload> {};

TEST_P(FailedDownloadTest, ShowsDownloadFailedAndKeepsThePublicRulesByteForByte) {
  ASSERT_TRUE(StartWith((*servers_).*GetParam().Server));
  Click(mainid::btnProtect);
  ExpectBoxAndOk(kNewDatabaseNotice);
  ExpectBoxAndOk(kDownloadFailed);
  ExpectOldDatabaseKept();
}

INSTANTIATE_TEST_SUITE_P(Databases, FailedDownloadTest,
                         ::testing::Values(FailedDownload{"LinkAnswers404", &OnlineServers::DeadDatabase},
                                           FailedDownload{"NotARuleFile", &OnlineServers::BadDatabase}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(OnlineTest, UploadFromTheEditorIsStoredByTheServer) {
  ASSERT_TRUE(StartWith(servers_->Main));
  const std::string caption = "上报测试 " + std::to_string(::GetTickCount());
  HWND editor = OpenEditorWithCaption(caption);
  ASSERT_NE(editor, nullptr) << "the editor did not open";

  ClickAt(Centre(ScreenRect(FindDescendantById(editor, editorid::btnUploadRule))));
  const MessageBoxInfo question = WaitForMessageBox(Pid(), kBoxTimeout);
  ASSERT_TRUE(question) << "no question before the upload";
  EXPECT_EQ(question.Caption, "上传广告窗口信息到服务器");
  const std::string description =
      "窗口标题:" + caption + " 类名: 宽高: 是否强制关闭进程:0 进程名: 是否模拟鼠标点击关闭按钮:0 鼠标X:12 Y:12";
  EXPECT_NE(question.Text.find("上传的广告信息如下:\r" + description), std::string::npos) << question.Text;
  ASSERT_TRUE(PressButtonId(question, IDYES));
  ExpectBoxAndOk("上传广告信息成功, 感谢您的分享!\r\r服务器返回结果:已收到");

  const auto uploads = MainServerUploads(*servers_, Millis{10000});
  ASSERT_TRUE(uploads) << "run-online did not list the uploads";
  std::vector<std::string> ours;
  for (const std::string& line : *uploads) {
    if (line.find(caption) != std::string::npos) ours.push_back(line);
  }
  ASSERT_EQ(ours.size(), 1u);
  // Reports, distinct clients, first and last seen, then the rule.
  EXPECT_TRUE(ours[0].starts_with("1\t1\t")) << ours[0];
  EXPECT_TRUE(ours[0].ends_with("\t" + description)) << ours[0];
}

struct FailedUploadServer {
  const char* Name;
  std::string OnlineServers::*Server;
  const char* Shown;
};

class FailedUploadTest : public OnlineTest, public ::testing::WithParamInterface<FailedUploadServer> {};

TEST_P(FailedUploadTest, ShowsTheFailureAndNeverTheThanks) {
  ASSERT_TRUE(StartWith((*servers_).*GetParam().Server));
  HWND editor = OpenEditorWithCaption("新广告 " + std::to_string(::GetTickCount()));
  ASSERT_NE(editor, nullptr) << "the editor did not open";
  ClickAt(Centre(ScreenRect(FindDescendantById(editor, editorid::btnUploadRule))));
  const MessageBoxInfo question = WaitForMessageBox(Pid(), kBoxTimeout);
  ASSERT_TRUE(question) << "no question before the upload";
  ASSERT_TRUE(PressButtonId(question, IDYES));
  ExpectBoxAndOk(GetParam().Shown);
  EXPECT_TRUE(quellox_->IsRunning());
}

INSTANTIATE_TEST_SUITE_P(Servers, FailedUploadTest,
                         ::testing::Values(FailedUploadServer{"StoreFull", &OnlineServers::FullStore,
                                                              "网络异常!\r\r服务器返回结果:no room for more rules"},
                                           FailedUploadServer{"NoServer", &OnlineServers::Down, "网络异常!"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Against a server that never finishes its answer, the request runs away from the
// window: the window answers, pop-ups are blocked, the request ends by its 30 s
// deadline with the failure message, and exit does not wait for the network.
class SlowServerTest : public OnlineTest {
 protected:
  using Clock = std::chrono::steady_clock;

  // The main window answers a message from outside at once, several times over 2 s. A
  // probe that misses is sent once more at once: a thread that does not handle its
  // messages misses both, a busy machine only one now and then.
  void ExpectWindowAnswers() {
    const auto answers = [&] {
      DWORD_PTR ignored = 0;
      const auto sent = Clock::now();
      return ::SendMessageTimeoutW(main_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 200, &ignored) != 0 &&
             Clock::now() - sent < Millis{250};
    };
    for (int probe = 0; probe < 10; ++probe) {
      EXPECT_TRUE(answers() || answers()) << "probe " << probe << ": no answer within 200 ms";
      ::Sleep(200);
    }
  }

  // A pop-up that the public rule names goes away while the request runs, and is
  // recorded in the block log.
  void ExpectPopupBlocked() {
    const std::wstring log = folder_->PathOf("拦截记录.txt");
    const std::size_t logged = ReadBytes(log).value_or("").size();
    // The helper may be gone before it reports its window: it ends with its last window.
    folder_->StartPopup({PopupWindow{.Caption = "xx广告yy", .X = 700, .Y = 420}});
    const auto showing = [] { return !TopWindows(WindowQuery{.Caption = L"xx广告yy"}).empty(); };
    const auto grown = [&] { return ReadBytes(log).value_or("").size() > logged; };
    if (PollUntil(Millis{8000}, [&] { return grown() && !showing(); })) return;
    SaveScreenshot("pop-up-not-blocked");
    ADD_FAILURE() << "the pop-up was not blocked while the request ran: the pop-up "
                  << (showing() ? "still shows" : "is gone") << ", the log " << (grown() ? "grew" : "did not grow");
  }

  // Waits for the box that ends the request; how long after since it came.
  Millis ExpectEndingBox(const std::string& text, Clock::time_point since) {
    const MessageBoxInfo box = WaitForMessageBox(Pid(), Millis{45000});
    const auto after = std::chrono::duration_cast<Millis>(Clock::now() - since);
    EXPECT_TRUE(box) << "no message box; expected " << text;
    if (!box) return after;
    EXPECT_EQ(box.Text, text);
    EXPECT_TRUE(PressButtonId(box, IDOK));
    return after;
  }
};

TEST_F(SlowServerTest, DrippingCheckLeavesTheWindowAndBlockingAliveAndEndsAtTheDeadline) {
  ASSERT_TRUE(StartWith(servers_->Slow + "drip/"));
  const auto clicked = Clock::now();
  Click(mainid::lblCheckUpdate);
  ExpectWindowAnswers();
  ExpectPopupBlocked();
  const Millis after = ExpectEndingBox(kNetworkError, clicked);
  EXPECT_GE(after, Millis{29000}) << "ended before the deadline: the drip was not still going";
  EXPECT_LE(after, Millis{36000}) << "the deadline was not kept";
  EXPECT_TRUE(quellox_->IsRunning());
}

TEST_F(SlowServerTest, StalledCheckEndsWithTheNetworkErrorByTheDeadline) {
  ASSERT_TRUE(StartWith(servers_->Slow + "stall/"));
  const auto clicked = Clock::now();
  Click(mainid::btnProtect);
  // The pointer leaves the button, so its hint does not come up under the probes.
  const RECT window = ScreenRect(main_);
  MoveCursor(POINT{(window.left + window.right) / 2, window.top + 8});
  ExpectWindowAnswers();
  EXPECT_LE(ExpectEndingBox(kNetworkError, clicked), Millis{33000});
  EXPECT_EQ(ReadBytes(folder_->PathOf(kPublicDataFile)), publicBefore_);
}

// Chooses "退出" in the tray menu; how long until the process has ended.
Millis ExitThroughTheTray(Process& quellox) {
  HWND menu = OpenTrayMenu(quellox.Pid(), Millis{10000});
  EXPECT_NE(menu, nullptr) << "the tray menu did not open";
  if (menu == nullptr || !ChooseMenuItem(menu, L"退出")) return Millis{-1};
  const auto chosen = std::chrono::steady_clock::now();
  EXPECT_EQ(quellox.WaitForExit(Millis{10000}), 0u);
  return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - chosen);
}

TEST_F(SlowServerTest, ExitDuringADrippingDownloadEndsAtOnceAndKeepsThePublicRules) {
  // Reference: how long an exit takes here without any request.
  ASSERT_TRUE(StartWith(servers_->Slow + "dl-drip/"));
  const Millis idleExit = ExitThroughTheTray(*quellox_);

  ASSERT_TRUE(StartWith(servers_->Slow + "dl-drip/"));
  Click(mainid::btnProtect);
  ExpectBoxAndOk(kNewDatabaseNotice);
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return ::IsWindowEnabled(main_) == FALSE; }))
      << "the main window took input during the download";
  ExpectWindowAnswers();
  ExpectPopupBlocked();

  const Millis requestExit = ExitThroughTheTray(*quellox_);
  std::printf("exit: %lld ms without a request, %lld ms during the download\n",
              static_cast<long long>(idleExit.count()), static_cast<long long>(requestExit.count()));
  // The exit itself costs Wine a moment on a busy machine; the request adds nothing.
  EXPECT_GE(requestExit, Millis{0});
  EXPECT_LE(requestExit, std::max(idleExit, Millis{0}) + Millis{1000}) << "the exit waited for the network";
  EXPECT_EQ(ReadBytes(folder_->PathOf(kPublicDataFile)), publicBefore_);
}

// The upload's request runs inside the editor's button, so the editor's own loop waits for
// its answer: 确定 pressed at 1 s and again at 2 s stores the rule once, and the editor goes
// at the first press.
TEST_F(SlowServerTest, OkPressedTwiceWhileAnUploadWaitsStoresTheRuleOnce) {
  ASSERT_TRUE(StartWith(servers_->Slow + "late/"));
  HWND list = Control(mainid::lvData);
  const std::size_t rowsBefore = ReadListView(list).size();
  const std::string privateBefore = folder_->ReadFile(kPrivateDataFile);
  const std::string caption = "慢上报 " + std::to_string(::GetTickCount());
  HWND editor = OpenEditorWithCaption(caption);
  ASSERT_NE(editor, nullptr) << "the editor did not open";
  ClickAt(Centre(ScreenRect(FindDescendantById(editor, editorid::btnUploadRule))));
  const MessageBoxInfo question = WaitForMessageBox(Pid(), kBoxTimeout);
  ASSERT_TRUE(question) << "no question before the upload";
  ASSERT_TRUE(PressButtonId(question, IDYES));
  const auto sent = Clock::now();

  HWND ok = FindDescendantById(editor, editorid::btn1);
  std::this_thread::sleep_until(sent + Millis{1000});
  ClickAt(Centre(ScreenRect(ok)));
  EXPECT_TRUE(PollUntil(Millis{800}, [&] { return !::IsWindowVisible(editor); }))
      << "the editor stayed while the upload ran";
  // The second press as the button gives it, whether or not the editor still shows.
  std::this_thread::sleep_until(sent + Millis{2000});
  ::PostMessageW(editor, WM_COMMAND, MAKEWPARAM(editorid::btn1, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
  ExpectEndingBox("上传广告信息成功, 感谢您的分享!\r\r服务器返回结果:已收到", sent);

  const std::vector<ListRow> rows = ReadListView(list);
  ASSERT_EQ(rows.size(), rowsBefore + 1);
  EXPECT_EQ(rows.back().at(1), caption);
  const auto once = [&](const std::string& text) {
    const std::size_t first = text.find(caption + "|");
    return first != std::string::npos && text.find(caption + "|", first + 1) == std::string::npos;
  };
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return once(folder_->ReadFile(kPrivateDataFile)); }))
      << "PrivateData.txt holds: " << folder_->ReadFile(kPrivateDataFile);
  EXPECT_TRUE(HoldsFor(Millis{500}, [&] { return once(folder_->ReadFile(kPrivateDataFile)); }));
  EXPECT_NE(privateBefore, folder_->ReadFile(kPrivateDataFile));
}

}  // namespace
}  // namespace quellox::e2e
