// Polling with short waits: every wait of a scenario is bounded by a time-out.
#pragma once

#include <windows.h>

#include <chrono>
#include <optional>

namespace quellox::e2e {

using Millis = std::chrono::milliseconds;
inline constexpr Millis kPollStep{15};

// Calls probe until it yields a value (true, or a non-empty optional) or timeout passes;
// the last result is returned either way.
template <typename Probe>
auto PollUntil(Millis timeout, Probe probe) -> decltype(probe()) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto result = probe();
    if (result || std::chrono::steady_clock::now() >= deadline) return result;
    ::Sleep(static_cast<DWORD>(kPollStep.count()));
  }
}

// Holds for the whole of duration, or the first failing probe is reported (false).
template <typename Probe>
bool HoldsFor(Millis duration, Probe probe) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!probe()) return false;
    ::Sleep(static_cast<DWORD>(kPollStep.count()));
  }
  return probe();
}

}  // namespace quellox::e2e
