// Runs a step when the scope ends, however it ends: one type for every "undo on the way
// out" (a flag set for a while, a count kept while something runs).
#pragma once

#include <utility>

namespace quellox {

template <typename Step>
class [[nodiscard]] ScopeExit {
 public:
  explicit ScopeExit(Step step) : step_(std::move(step)) {}
  ~ScopeExit() { step_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  Step step_;
};

}  // namespace quellox
