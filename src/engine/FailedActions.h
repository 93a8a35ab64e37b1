// Windows that a closing action failed on, so that the cycle leaves them alone for a while
// instead of trying again every few hundred milliseconds: a program with higher rights
// refuses the close request, the click and the end of its process, a hung one costs a
// second per request, and a click that changed nothing would make the pointer jump about
// three times a second.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "ports/Types.h"

namespace quellox {

class FailedActions {
 public:
  // What a failure is tied to: a window that changes either may well close now.
  struct Look {
    std::string Caption;
    bool Visible = false;
    friend bool operator==(const Look&, const Look&) = default;
  };
  enum class Allowed {
    Everything,  // never failed in this look, or its back-off ran out
    NoClick,     // a click changed nothing: close requests only
    Nothing,     // the system refused or the window did not answer: held back
  };
  enum class Failure {
    Click,   // the click left the window as it was
    Refused  // the close request or the end of the process was refused or timed out
  };

  static constexpr int kFirstBackOffMs = 2000;
  static constexpr int kLongestBackOffMs = 60000;

  // A failure remembered for another look is forgotten.
  Allowed Check(WindowHandle window, const Look& look, std::int64_t nowMs);
  // A retry after the back-off ran out that fails again doubles it.
  void Failed(WindowHandle window, const Look& look, Failure failure, std::int64_t nowMs);
  void Forget(WindowHandle window) { entries_.erase(window); }
  void ForgetIf(const std::function<bool(WindowHandle)>& gone);
  bool Empty() const { return entries_.empty(); }

 private:
  struct Entry {
    Look Seen;
    std::int64_t RetryAtMs = 0;
    int BackOffMs = kFirstBackOffMs;
    Failure Kind = Failure::Click;
  };
  std::map<WindowHandle, Entry> entries_;
};

}  // namespace quellox
