/*
 * Keeps the retry timer running only while a wanted icon is missing.
 */
#include "app/TrayPresence.h"

namespace quellox {

void TrayPresence::Want() {
  if (givenUp_) return;
  wanted_ = true;
  TryAdd();
}

void TrayPresence::GiveUp() {
  givenUp_ = true;
  wanted_ = false;
  view_.EnableTrayRetryTimer(false);
}

void TrayPresence::TaskbarCreated() {
  // Otherwise TryAdd would skip adding the lost icon.
  present_ = false;
  TryAdd();
}

void TrayPresence::TryAdd() {
  if (wanted_ && !present_) present_ = view_.AddTrayIcon();
  view_.EnableTrayRetryTimer(wanted_ && !present_);
}

}  // namespace quellox
