/*
 * Turns the last system error into text that is either thrown or logged. The checks take the
 * call's outcome as a bool and read GetLastError only on failure, so nothing that may change the
 * error code can come between the call and its check.
 */
#include "platform/win32/adapters/Win32Check.h"

#include <stdexcept>

#include "platform/win32/adapters/Utf16.h"
#include "platform/win32/adapters/WindowsApi.h"
#include "system/DiagnosticLog.h"

namespace quellox {

namespace {}  // namespace

std::string SystemText(unsigned long error) {
  wchar_t* text = nullptr;
  // The system allocates the buffer and stores its address in text, hence the cast. No arguments
  // are passed, so placeholders such as %1 must be left as they stand.
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // The text is copied before its buffer is freed; on failure the length is 0 and the message
  // stays empty.
  std::wstring message = length ? std::wstring(text, length) : std::wstring();
  if (text) ::LocalFree(text);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
    message.pop_back();
  }
  return ToUtf8(message);
}

namespace {

std::string_view FileName(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  // Both separators count: "a/b\c.cpp" gives "c.cpp", and a path with neither is returned whole.
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string DescribeLastError(std::string_view call, unsigned long error, const std::source_location& where) {
  std::string text(call);
  text += " failed: error ";
  text += std::to_string(error);
  if (const std::string meaning = SystemText(error); !meaning.empty()) text += " (" + meaning + ")";
  text += " at ";
  text += FileName(where.file_name());
  text += ':';
  text += std::to_string(where.line());
  return text;
}

void ThrowLastErrorIf(bool failed, std::string_view call, const std::source_location& where) {
  if (!failed) return;
  throw std::runtime_error(DescribeLastError(call, ::GetLastError(), where));
}

void ThrowSystemErrorIf(bool failed, std::string_view what) {
  if (!failed) return;
  // Saved before SystemText, whose own system calls may replace the last error.
  const DWORD error = ::GetLastError();
  const std::string meaning = SystemText(error);
  throw std::runtime_error(std::string(what) + ": " + (meaning.empty() ? "error " + std::to_string(error) : meaning));
}

bool LogIfFailed(bool ok, std::string_view call, const std::source_location& where) {
  if (ok) return true;
  const DWORD error = ::GetLastError();
  LogDiagnostic("Quellox", DescribeLastError(call, error, where));
  return false;
}

}  // namespace quellox
