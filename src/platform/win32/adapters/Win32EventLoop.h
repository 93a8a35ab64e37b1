// The event loop port on the thread's message queue.
#pragma once

#include "platform/ports/EventLoop.h"

namespace quellox {

class Win32EventLoop final : public EventLoop {
 public:
  LocalTime Now() override;
  void Sleep(int milliseconds) override;
  void PumpPending() override;
  void PostQuit(int exitCode) override;
};

}  // namespace quellox
