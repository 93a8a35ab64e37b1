// The notification-area icon: wanted from creation until the program ends or hands it to
// a new copy. At logon the shell may not be there yet, and Explorer may restart and come
// back empty; the icon is added again until the shell takes it.
#pragma once

#include "ports/MainView.h"

namespace quellox {

class TrayPresence {
 public:
  explicit TrayPresence(MainView& view) : view_(view) {}

  // From now on the icon is wanted.
  void Want();
  // The icon is not wanted again: the program ends, or a new copy takes its place. A
  // new notification area must not bring it back.
  void GiveUp();
  // The shell's notification area was made again: it holds none of the old icons.
  void TaskbarCreated();
  void RetryTimer() { TryAdd(); }
  bool Present() const { return present_; }

 private:
  void TryAdd();

  MainView& view_;
  bool wanted_ = false;
  bool givenUp_ = false;
  bool present_ = false;
};

}  // namespace quellox
