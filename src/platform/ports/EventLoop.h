// The one user-interface thread: time, sleeping and the message queue.
#pragma once

#include "platform/ports/Types.h"

namespace quellox {

class EventLoop {
 public:
  virtual ~EventLoop() = default;
  virtual LocalTime Now() = 0;
  // Sleeps the thread; no message is handled meanwhile.
  virtual void Sleep(int milliseconds) = 0;
  // Handles every message pending in the thread's queue, then returns.
  virtual void PumpPending() = 0;
  // Asks the message loop to end with exitCode once it takes the request.
  virtual void PostQuit(int exitCode) = 0;
};

}  // namespace quellox
