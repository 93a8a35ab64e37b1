// The event loop port on the thread's message queue.
#pragma once

#include <memory>

#include "ports/EventLoop.h"

namespace quellox {

class Win32EventLoop final : public EventLoop {
 public:
  // Create it on the thread whose queue it serves: the mailbox's window lives there.
  Win32EventLoop();
  ~Win32EventLoop() override;
  Win32EventLoop(const Win32EventLoop&) = delete;
  Win32EventLoop& operator=(const Win32EventLoop&) = delete;

  LocalTime Now() override;
  std::int64_t TickMs() override;
  void Sleep(int milliseconds) override;
  void PumpPending() override;
  void WaitForMessage(int milliseconds) override;
  void PostQuit(int exitCode) override;
  bool Quitting() override { return quitting_; }
  std::shared_ptr<LoopMailbox> Mailbox() override;

  class Inbox;

 private:
  std::shared_ptr<Inbox> inbox_;
  bool quitting_ = false;
};

}  // namespace quellox
