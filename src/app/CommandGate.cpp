/*
 * A running command holds a Step, so one arriving meanwhile is queued, not nested.
 */
#include "app/CommandGate.h"

namespace quellox {

void CommandGate::Run(std::function<void()> command) {
  if (Busy()) {
    queued_.push_back(std::move(command));
    return;
  }
  const Step step(*this);
  command();
}

void CommandGate::RunQueued(const std::function<bool()>& stop) {
  while (!queued_.empty() && !Busy() && !stop()) {
    std::function<void()> command = std::move(queued_.front());
    // Taken off first: the command may itself queue others.
    queued_.pop_front();
    const Step step(*this);
    command();
  }
}

}  // namespace quellox
