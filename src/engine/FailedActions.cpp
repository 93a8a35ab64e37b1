#include "engine/FailedActions.h"

#include <algorithm>

namespace quellox {

FailedActions::Allowed FailedActions::Check(WindowHandle window, const Look& look, std::int64_t nowMs) {
  const auto found = entries_.find(window);
  if (found == entries_.end()) return Allowed::Everything;
  if (found->second.Seen != look) {
    entries_.erase(found);
    return Allowed::Everything;
  }
  if (nowMs >= found->second.RetryAtMs) return Allowed::Everything;
  return found->second.Kind == Failure::Click ? Allowed::NoClick : Allowed::Nothing;
}

void FailedActions::Failed(WindowHandle window, const Look& look, Failure failure, std::int64_t nowMs) {
  const auto found = entries_.find(window);
  if (found == entries_.end() || found->second.Seen != look) {
    entries_[window] = Entry{look, nowMs + kFirstBackOffMs, kFirstBackOffMs, failure};
    return;
  }
  Entry& entry = found->second;
  // A refusal while only clicks were held back keeps the back-off that runs.
  if (nowMs >= entry.RetryAtMs) {
    entry.BackOffMs = std::min(entry.BackOffMs * 2, kLongestBackOffMs);
    entry.RetryAtMs = nowMs + entry.BackOffMs;
  }
  entry.Kind = failure;
}

void FailedActions::ForgetIf(const std::function<bool(WindowHandle)>& gone) {
  std::erase_if(entries_, [&](const auto& entry) { return gone(entry.first); });
}

}  // namespace quellox
