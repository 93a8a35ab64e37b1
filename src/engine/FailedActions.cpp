#include "engine/FailedActions.h"

#include <algorithm>

namespace quellox {

void FailedActions::BackOff::Failed(std::int64_t nowMs) {
  if (Waiting(nowMs)) return;
  if (Started) Ms = std::min(Ms * 2, kLongestBackOffMs);
  Started = true;
  RetryAtMs = nowMs + Ms;
}

FailedActions::Allowed FailedActions::Check(WindowHandle window, ProcessId process, std::int64_t nowMs) const {
  Allowed allowed = Allowed::Everything;
  if (const auto found = processes_.find(process); process != 0 && found != processes_.end()) {
    if (found->second.Wait.Waiting(nowMs)) return Allowed::Nothing;
    // Its input is dropped as its close requests are refused: a click would only move
    // the pointer onto it.
    allowed = Allowed::NoClick;
  }
  if (const auto found = windows_.find(window); found != windows_.end() && found->second.Wait.Waiting(nowMs)) {
    return found->second.Kind == Failure::Click ? Allowed::NoClick : Allowed::Nothing;
  }
  return allowed;
}

void FailedActions::Failed(WindowHandle window, ProcessId process, Failure failure, std::int64_t nowMs) {
  if (failure == Failure::Denied && process != 0) {
    ProcessEntry& entry = processes_[process];
    entry.Wait.Failed(nowMs);
    entry.Windows.insert(window);
    return;
  }
  WindowEntry& entry = windows_[window];
  entry.Wait.Failed(nowMs);
  // A refusal while only clicks were held back keeps the back-off that runs.
  entry.Kind = failure;
}

void FailedActions::Answered(ProcessId process) { processes_.erase(process); }

void FailedActions::ForgetIf(const std::function<bool(WindowHandle)>& gone) {
  std::erase_if(windows_, [&](const auto& entry) { return gone(entry.first); });
  for (auto it = processes_.begin(); it != processes_.end();) {
    std::erase_if(it->second.Windows, [&](WindowHandle window) { return gone(window); });
    it = it->second.Windows.empty() ? processes_.erase(it) : std::next(it);
  }
}

}  // namespace quellox
