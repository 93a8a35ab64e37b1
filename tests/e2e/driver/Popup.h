// quellox_popup.exe, the helper that opens the pop-up windows a scenario blocks.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "driver/Processes.h"

namespace quellox::e2e {

struct PopupWindow {
  std::string Caption;
  std::string ClassName;  // empty: the helper's default class
  int Width = 400;
  int Height = 300;
  int X = 100;
  int Y = 100;
  std::string Behaviour = "normal";  // normal, ignore-close, hang, slow-close, hide-on-close, click-close
  bool Hidden = false;
  int HangMs = 0;  // hang and slow-close: how long the helper takes over WM_CLOSE (0: its 3000)
};

struct Popup {
  Process* Owner = nullptr;
  std::vector<HWND> Windows;  // in the order asked for
  explicit operator bool() const { return Owner != nullptr && !Windows.empty(); }
};

// Starts the helper (or a copy of it under another name) under group with these windows
// and waits until they all exist.
Popup StartPopup(ProcessGroup& group, const std::vector<PopupWindow>& windows, const std::wstring& reportDir,
                 const std::wstring& exe);
std::wstring PopupExe();
std::wstring QuelloxExe();

}  // namespace quellox::e2e
