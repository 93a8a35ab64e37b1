// Hints: one tooltip window per form, shown 300 ms after the pointer rests on a control.
#pragma once

#include <string>

#include "platform/win32/adapters/WindowsApi.h"

namespace quellox {

inline constexpr int kHintDelayMs = 300;

class Hints {
 public:
  Hints() = default;
  ~Hints();
  Hints(const Hints&) = delete;
  Hints& operator=(const Hints&) = delete;

  void Create(HWND form);
  void Add(HWND control, const std::wstring& text);

 private:
  HWND tooltip_ = nullptr;
};

}  // namespace quellox
