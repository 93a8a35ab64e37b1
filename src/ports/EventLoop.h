// The one user-interface thread: time, sleeping and the message queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "ports/Types.h"

namespace quellox {

// A way back into the user-interface thread's message loop from any thread. It may
// outlive the loop; what is posted then is dropped.
class LoopMailbox {
 public:
  virtual ~LoopMailbox() = default;
  virtual void Post(std::function<void()> task) = 0;
};

class EventLoop {
 public:
  virtual ~EventLoop() = default;
  virtual LocalTime Now() = 0;
  // Milliseconds on a clock that only moves forward, for deadlines.
  virtual std::int64_t TickMs() = 0;
  // Sleeps the thread; no message is handled meanwhile.
  virtual void Sleep(int milliseconds) = 0;
  // Handles every message pending in the thread's queue, then returns.
  virtual void PumpPending() = 0;
  // Waits until a message is pending or milliseconds have passed; handles nothing.
  virtual void WaitForMessage(int milliseconds) = 0;
  // Asks the message loop to end with exitCode once it takes the request.
  virtual void PostQuit(int exitCode) = 0;
  // The message loop has been asked to end.
  virtual bool Quitting() = 0;
  // Tasks posted there run on this thread, from its message loop, in order.
  virtual std::shared_ptr<LoopMailbox> Mailbox() = 0;
};

}  // namespace quellox
