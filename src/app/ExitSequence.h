// The app's life, in order, and every way of ending it: "退出", WM_CLOSE from another
// program and the end of the session all ask here. The phase only moves forward; the
// exit finishes once nothing else runs, and runs its last steps once.
#pragma once

namespace quellox {

class ExitSequence {
 public:
  enum class Phase {
    Built,          // made, its windows may not exist yet
    Creating,       // FormCreate runs (its boxes let messages in)
    Running,        // FormCreate has run: the window may show
    ExitRequested,  // an ending was asked for; it runs once nothing else runs
    Finishing,      // the exit runs: the last write, then the close
    Closed,         // FormClose has run; no rules, no timers
  };

  Phase Now() const { return phase_; }
  bool Ending() const { return phase_ >= Phase::ExitRequested; }
  bool Closed() const { return phase_ == Phase::Closed; }
  // Creation starts or has run; never back.
  void Advance(Phase to) {
    if (to > phase_) phase_ = to;
  }

  // An ending was asked for; false when the app closed already. The exit finishes once
  // no check cycle, command or creation step runs.
  bool Request() {
    if (Closed()) return false;
    Advance(Phase::ExitRequested);
    return true;
  }
  // The session ends: the process may be ended at any moment and nobody answers a box.
  // False when the app closed already and has nothing left to keep.
  bool EndSession() {
    if (Closed()) return false;
    sessionEnding_ = true;
    return true;
  }
  bool SessionEnding() const { return sessionEnding_; }
  // The exit's last steps start; false when they have started already.
  bool Finish() {
    if (phase_ >= Phase::Finishing) return false;
    phase_ = Phase::Finishing;
    return true;
  }
  // FormClose; false when it has run already.
  bool Close() {
    if (Closed()) return false;
    phase_ = Phase::Closed;
    return true;
  }

 private:
  Phase phase_ = Phase::Built;
  bool sessionEnding_ = false;
};

}  // namespace quellox
