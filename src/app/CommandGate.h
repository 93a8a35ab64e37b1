// Lets one user command, creation step or modal menu run at a time. Every modal box and
// a check cycle's closing actions pump messages, so a click can arrive in the middle of
// another command: it waits in a queue and runs, in order, once nothing is in progress.
// An exit waits the same way (see TFrmQuellox::RequestExit).
#pragma once

#include <deque>
#include <functional>

namespace quellox {

class CommandGate {
 public:
  // busyElsewhere: whether something the gate does not run holds the thread (a check cycle).
  explicit CommandGate(std::function<bool()> busyElsewhere) : busyElsewhere_(std::move(busyElsewhere)) {}

  // Runs the command now, or queues that same command when something else is running.
  // The queued command is the one given, never one looked up again later.
  void Run(std::function<void()> command);
  // Holds the gate for the life of the returned object: a creation step, a modal menu,
  // the exit's last write.
  class Step {
   public:
    explicit Step(CommandGate& gate) : gate_(gate) { ++gate_.running_; }
    ~Step() { --gate_.running_; }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

   private:
    CommandGate& gate_;
  };
  bool Busy() const { return running_ > 0 || busyElsewhere_(); }
  // Runs what was queued, while nothing else runs and stop() says go on.
  void RunQueued(const std::function<bool()>& stop);
  void DropQueued() { queued_.clear(); }
  bool HasQueued() const { return !queued_.empty(); }

 private:
  std::function<bool()> busyElsewhere_;
  std::deque<std::function<void()>> queued_;
  int running_ = 0;
};

}  // namespace quellox
