// The event loop adapter on this thread's real message queue.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "platform/win32/adapters/Win32EventLoop.h"
#include "platform/win32/adapters/WindowsApi.h"

namespace quellox {
namespace {

// WM_APP starts the range kept for a program's own messages, so no system message can be taken for
// this one.
constexpr UINT kTestMessage = WM_APP + 7;

// A window procedure is a plain function and cannot reach the fixture, so SetUp points this at the
// fixture's vector and TearDown clears it. While it is null, test messages go to DefWindowProcW
// like any other.
std::vector<WPARAM>* gReceived = nullptr;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kTestMessage && gReceived != nullptr) {
    gReceived->push_back(wParam);
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

class EventLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gReceived = &received;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = RecordingProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    // The class stays registered until the process ends, so in a later test of the same process
    // the registration fails because the class exists. Its result goes unchecked; the window
    // created next shows that the class is usable.
    windowClass.lpszClassName = L"QuelloxEventLoopTest";
    ::RegisterClassExW(&windowClass);
    // A message-only window is never shown and gets no broadcasts, yet posted messages reach it
    // through this thread's queue.
    window = ::CreateWindowExW(0, L"QuelloxEventLoopTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    ::DestroyWindow(window);
    gReceived = nullptr;
    // Empties the thread's queue, a pending WM_QUIT included, so nothing left over reaches the
    // next test.
    MSG msg{};
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  Win32EventLoop loop;
  HWND window = nullptr;
  std::vector<WPARAM> received;
};

TEST_F(EventLoopTest, PumpPendingDispatchesEveryPostedMessageInOrder) {
  for (WPARAM i = 1; i <= 3; ++i) {
    ::PostMessageW(window, kTestMessage, i, 0);
  }
  loop.PumpPending();
  EXPECT_EQ(received, (std::vector<WPARAM>{1, 2, 3}));
}

TEST_F(EventLoopTest, QuitRequestSurvivesANestedPumpForTheOuterLoop) {
  ::PostMessageW(window, kTestMessage, 1, 0);
  loop.PostQuit(5);
  loop.PumpPending();
  EXPECT_EQ(received, (std::vector<WPARAM>{1}));

  // The nested pump must leave the quit request in the queue; if it swallowed it, the outer loop
  // would never end. The exit code 5 travels in wParam.
  MSG msg{};
  ASSERT_TRUE(::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 5u);
}

// The way back from a worker thread: its tasks run on the loop's thread, in order, from
// the loop's own message handling; once the loop is gone they are dropped.
TEST_F(EventLoopTest, MailboxTasksFromAnotherThreadRunOnTheLoopsThreadInOrder) {
  std::vector<int> ran;
  std::vector<DWORD> threads;
  const std::shared_ptr<LoopMailbox> mailbox = loop.Mailbox();
  std::thread worker([&, mailbox] {
    for (int i = 1; i <= 3; ++i) {
      mailbox->Post([&, i] {
        ran.push_back(i);
        threads.push_back(::GetCurrentThreadId());
      });
    }
  });
  // After the join all three posts are done, so the vectors can be read here without a race.
  worker.join();
  EXPECT_TRUE(ran.empty());  // nothing runs before the loop handles its messages
  // The number of rounds is bounded, so a lost task fails the comparison below instead of looping
  // without end.
  for (int tries = 0; tries < 100 && ran.size() < 3; ++tries) {
    loop.WaitForMessage(50);
    loop.PumpPending();
  }
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(threads, std::vector<DWORD>(3, ::GetCurrentThreadId()));
}

TEST(EventLoopMailboxTest, PostsAfterTheLoopHasGoneAreDropped) {
  bool ran = false;
  std::shared_ptr<LoopMailbox> mailbox;
  {
    Win32EventLoop loop;
    mailbox = loop.Mailbox();
  }
  mailbox->Post([&] { ran = true; });
  // A second loop on this thread pumps the same queue, so a task left there by the first one would
  // run now.
  Win32EventLoop other;
  other.PumpPending();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace quellox
