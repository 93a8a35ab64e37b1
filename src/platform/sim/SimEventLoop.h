// A message loop on a virtual clock: time moves only when a test or a handler says so.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "ports/EventLoop.h"

namespace quellox {

class SimEventLoop : public EventLoop {
 public:
  explicit SimEventLoop(LocalTime start = LocalTime{2016, 7, 6, 9, 0, 0, 0});
  ~SimEventLoop() override;

  LocalTime Now() override;
  // Moves the clock without running anything, like a thread that sleeps: by whole ticks
  // of the system's timer when one is set.
  void Sleep(int milliseconds) override;
  // Windows wakes a sleeping thread only on its timer's tick, 15.625 ms unless a program
  // raised the resolution: a Sleep(5) lasts one tick. 0 (the default) sleeps exactly.
  void SetTimerTickMicroseconds(int microseconds) { tickUs_ = microseconds; }
  // Runs every event due by now, including those that become due while it runs.
  void PumpPending() override;
  std::int64_t TickMs() override { return nowMs_; }
  // Moves the clock to the next due event or timer, at most by milliseconds. While
  // another thread may post (the mailbox is held), it waits for that in real time.
  void WaitForMessage(int milliseconds) override;
  void PostQuit(int exitCode) override;
  bool Quitting() override { return quitRequested_; }
  // Tasks posted from other threads join the queue, due at once, when the loop next
  // looks at it.
  std::shared_ptr<LoopMailbox> Mailbox() override;

  void Post(std::function<void()> handler);
  void PostAfter(int milliseconds, std::function<void()> handler);
  // Repeats every intervalMs, like WM_TIMER. A tick that falls due while a previous
  // tick's handler pumps is delivered by that nested pump.
  int StartTimer(int intervalMs, std::function<void()> handler);
  void StopTimer(int id);
  bool TimerActive(int id) const;

  // Advances the clock by milliseconds, delivering due events in time order.
  void RunFor(int milliseconds);

  std::int64_t NowMs() const { return nowMs_; }
  void SetNow(const LocalTime& time);
  bool QuitRequested() const { return quitRequested_; }
  int ExitCode() const { return exitCode_; }

 private:
  using Handler = std::shared_ptr<std::function<void()>>;
  struct Timer {
    int IntervalMs = 0;
    std::int64_t DueMs = 0;
    Handler Run;
  };

  class Inbox;

  // Runs the earliest event due at or before limitMs; false when there is none.
  bool RunOneDue(std::int64_t limitMs);
  // Moves what other threads posted into the queue.
  void TakeInbox();

  std::int64_t nowMs_ = 0;
  int tickUs_ = 0;
  std::int64_t subMsUs_ = 0;        // the part of a millisecond that ticked sleeps have run past nowMs_
  std::int64_t epochOffsetMs_ = 0;  // wall-clock ms since 1970 at virtual time 0
  std::uint64_t nextSequence_ = 0;
  std::map<std::pair<std::int64_t, std::uint64_t>, Handler> events_;
  std::map<int, Timer> timers_;
  int nextTimerId_ = 1;
  std::shared_ptr<Inbox> inbox_;
  bool quitRequested_ = false;
  int exitCode_ = 0;
};

}  // namespace quellox
