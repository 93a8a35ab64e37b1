/*
 * Serves one thread's message queue and lets other threads hand it work. A posted task is queued
 * under a mutex, and a message to a message-only window makes the loop's thread run the queue,
 * whichever loop on that thread dispatches it. The inbox is shared, so a poster may still hold it
 * after the loop has gone; it then drops what it is given.
 */
#include "platform/win32/adapters/Win32EventLoop.h"

#include <mutex>
#include <utility>
#include <vector>

#include "platform/win32/adapters/WindowsApi.h"

namespace quellox {

namespace {

constexpr const wchar_t* kMailboxClass = L"QuelloxLoopMailbox";
constexpr UINT kMailboxMessage = WM_APP + 1;

}  // namespace

// Tasks from other threads wait here; a message to a message-only window of the loop's
// thread tells it to run them. Modal loops (message boxes, menus) dispatch it too.
class Win32EventLoop::Inbox : public LoopMailbox {
 public:
  void Open(HWND window) {
    std::lock_guard lock(mutex_);
    window_ = window;
  }

  void Post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    if (window_ == nullptr) return;
    // One message serves a whole batch: three posts before the loop wakes send one message, and a
    // single RunPosted takes all three.
    const bool wake = tasks_.empty();
    tasks_.push_back(std::move(task));
    if (wake) ::PostMessageW(window_, kMailboxMessage, 0, 0);
  }

  void RunPosted() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      // Taking the batch out lets tasks run without the lock, so a task may itself post; that
      // finds the queue empty and sends a fresh message.
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
  }

  // The window goes with the loop; later posts are dropped.
  HWND Close() {
    std::lock_guard lock(mutex_);
    tasks_.clear();
    return std::exchange(window_, nullptr);
  }

 private:
  std::mutex mutex_;
  HWND window_ = nullptr;
  std::vector<std::function<void()>> tasks_;
};

namespace {

LRESULT CALLBACK MailboxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kMailboxMessage) {
    if (auto* inbox = reinterpret_cast<Win32EventLoop::Inbox*>(::GetWindowLongPtrW(window, GWLP_USERDATA))) {
      inbox->RunPosted();
    }
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

HWND CreateMailboxWindow() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = MailboxProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kMailboxClass;
  ::RegisterClassExW(&windowClass);  // fails harmlessly when a second loop registers again
  return ::CreateWindowExW(0, kMailboxClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ::GetModuleHandleW(nullptr),
                           nullptr);
}

}  // namespace

Win32EventLoop::Win32EventLoop() : inbox_(std::make_shared<Inbox>()) {
  // Without a window the inbox stays closed and Post drops every task.
  if (HWND window = CreateMailboxWindow(); window != nullptr) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(inbox_.get()));
    inbox_->Open(window);
  }
}

Win32EventLoop::~Win32EventLoop() {
  // Closing first stops other threads from posting to a dying window. DestroyWindow works only on
  // the thread that created it, so the loop must end there.
  if (HWND window = inbox_->Close(); window != nullptr) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    ::DestroyWindow(window);
  }
}

std::shared_ptr<LoopMailbox> Win32EventLoop::Mailbox() { return inbox_; }

LocalTime Win32EventLoop::Now() {
  SYSTEMTIME st{};
  ::GetLocalTime(&st);
  return LocalTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
}

std::int64_t Win32EventLoop::TickMs() { return static_cast<std::int64_t>(::GetTickCount64()); }

// A negative wait becomes 0, since -1 cast to DWORD would be INFINITE.
void Win32EventLoop::Sleep(int milliseconds) { ::Sleep(milliseconds > 0 ? static_cast<DWORD>(milliseconds) : 0); }

void Win32EventLoop::PumpPending() {
  MSG msg{};
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // The quit request belongs to the outer message loop: put it back and stop here.
      quitting_ = true;
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

// Returns on input or time-out but dispatches nothing; that is left to PumpPending.
// MWMO_INPUTAVAILABLE also wakes it for input already seen but still queued.
void Win32EventLoop::WaitForMessage(int milliseconds) {
  ::MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds > 0 ? static_cast<DWORD>(milliseconds) : 0, QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
}

void Win32EventLoop::PostQuit(int exitCode) {
  // Set at once, because WM_QUIT surfaces only after the other posted messages.
  quitting_ = true;
  ::PostQuitMessage(exitCode);
}

}  // namespace quellox
