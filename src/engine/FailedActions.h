// Windows that a closing action failed on, so that the cycle leaves them alone for a while
// instead of trying again every few hundred milliseconds: a program with higher rights
// refuses the close request, the click and the end of its process, a hung one costs a
// second per request, and a click that changed nothing would make the pointer jump about
// three times a second.
//
// A failure stays with the window whatever it does meanwhile: a pop-up that counts down in
// its caption ("广告 30" … "广告 1") is the same stubborn window every second. A refusal
// stays with the window's process, which refuses every window of it alike.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>

#include "ports/Types.h"

namespace quellox {

class FailedActions {
 public:
  enum class Allowed {
    Everything,  // never failed, or its back-off ran out
    NoClick,     // a click changed nothing, or the process refused us: close requests only
    Nothing,     // the system refused or the window did not answer: held back
  };
  enum class Failure {
    Click,     // the click left the window as it was
    TimedOut,  // the close request was not answered in time
    Denied,    // the system refused the close request or the end of the process
  };

  static constexpr int kFirstBackOffMs = 2000;
  static constexpr int kLongestBackOffMs = 60000;

  // process: the window's; 0 when it is not known.
  Allowed Check(WindowHandle window, ProcessId process, std::int64_t nowMs) const;
  // A failure when the back-off has run out doubles it; one inside it keeps the one that runs.
  void Failed(WindowHandle window, ProcessId process, Failure failure, std::int64_t nowMs);
  // The process answered a close request: whatever refused us before is over.
  void Answered(ProcessId process);
  // The window's own failures; what its process refused stays with the process.
  void Forget(WindowHandle window) { windows_.erase(window); }
  // Drops the windows that are gone, and a refusing process once none of its refused
  // windows is left (its id may go to another program).
  void ForgetIf(const std::function<bool(WindowHandle)>& gone);
  bool Empty() const { return windows_.empty() && processes_.empty(); }

 private:
  struct BackOff {
    std::int64_t RetryAtMs = 0;
    int Ms = kFirstBackOffMs;
    bool Started = false;  // one ran before: the next is twice as long
    bool Waiting(std::int64_t nowMs) const { return nowMs < RetryAtMs; }
    void Failed(std::int64_t nowMs);
  };
  struct WindowEntry {
    BackOff Wait;
    Failure Kind = Failure::Click;
  };
  struct ProcessEntry {
    BackOff Wait;
    std::set<WindowHandle> Windows;  // those it refused
  };
  std::map<WindowHandle, WindowEntry> windows_;
  std::map<ProcessId, ProcessEntry> processes_;
};

}  // namespace quellox
