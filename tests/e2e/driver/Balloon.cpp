/*
 * Collects the texts of visible balloon tooltips that belong to another process.
 * VisibleBalloonTexts picks the windows by class and style, and FirstToolText fetches each text
 * through memory placed in the tooltip's process.
 */
#include "driver/Balloon.h"

#include <commctrl.h>

#include "driver/RemoteMemory.h"
#include "driver/Text.h"
#include "driver/WindowFinder.h"

namespace quellox::e2e {

namespace {

std::string FirstToolText(HWND tip) {
  constexpr size_t kChars = 512;
  constexpr size_t textOffset = sizeof(TOOLINFOW);
  RemoteMemory memory(tip, textOffset + kChars * sizeof(wchar_t));
  if (!memory.Ok()) return {};
  TOOLINFOW info{};
  info.cbSize = sizeof(info);
  // The tooltip writes through this pointer, so it must be an address in its process, just behind
  // the structure.
  info.lpszText = reinterpret_cast<LPWSTR>(memory.Address(textOffset));
  std::wstring text(kChars, L'\0');
  if (!memory.Write(0, &info, sizeof(info)) || !memory.Write(textOffset, text.data(), sizeof(wchar_t)) ||
      SendBounded(tip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(memory.Address())) <= 0 ||
      !memory.Read(textOffset, text.data(), text.size() * sizeof(wchar_t))) {
    return {};
  }
  text.resize(text.find(L'\0'));
  return Utf8(text);
}

}  // namespace

std::vector<std::string> VisibleBalloonTexts() {
  std::vector<std::string> texts;
  for (HWND tip : TopWindows(WindowQuery{.ClassName = TOOLTIPS_CLASSW, .VisibleOnly = true})) {
    // A balloon whose text can't be read still adds an empty string.
    if ((::GetWindowLongW(tip, GWL_STYLE) & TTS_BALLOON) != 0) texts.push_back(FirstToolText(tip));
  }
  return texts;
}

}  // namespace quellox::e2e
