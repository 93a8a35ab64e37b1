#include "platform/win32/adapters/Win32Locale.h"

#include <climits>

#include "platform/win32/adapters/Utf16.h"
#include "platform/win32/adapters/WindowsApi.h"

namespace quellox {
namespace {

SYSTEMTIME ToSystemTime(const LocalTime& time) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(time.Year);
  st.wMonth = static_cast<WORD>(time.Month);
  st.wDay = static_cast<WORD>(time.Day);
  st.wHour = static_cast<WORD>(time.Hour);
  st.wMinute = static_cast<WORD>(time.Minute);
  st.wSecond = static_cast<WORD>(time.Second);
  st.wMilliseconds = static_cast<WORD>(time.Millisecond);
  return st;
}

// Calls format(buffer, size) once to size the buffer and once to fill it.
template <typename Format>
std::string Formatted(Format format) {
  const int length = format(nullptr, 0);
  if (length <= 0) {
    return {};
  }
  std::wstring buffer(static_cast<std::size_t>(length), L'\0');
  const int written = format(buffer.data(), length);
  if (written <= 0) {
    return {};
  }
  buffer.resize(static_cast<std::size_t>(written) - 1);  // the count includes the terminator
  return ToUtf8(buffer);
}

}  // namespace

std::string Win32Locale::ToAnsi(std::string_view utf8) {
  const UINT codePage = ::GetACP();
  if (codePage == CP_UTF8) {
    return std::string(utf8);  // a system set to UTF-8 takes the text as it is
  }
  return BytesInCodePage(codePage, ToUtf16(utf8), "?");
}

std::string Win32Locale::FromAnsi(std::string_view ansi) { return ToUtf8(WideFromCodePage(::GetACP(), ansi)); }

std::string Win32Locale::ShortDate(const LocalTime& time) {
  const SYSTEMTIME st = ToSystemTime(time);
  return Formatted([&](wchar_t* buffer, int size) {
    return ::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, buffer, size);
  });
}

std::string Win32Locale::LongTime(const LocalTime& time) {
  const SYSTEMTIME st = ToSystemTime(time);
  return Formatted(
      [&](wchar_t* buffer, int size) { return ::GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, buffer, size); });
}

int Win32FileNameOrder(std::string_view a, std::string_view b) {
  const std::wstring x = ToUtf16(a);
  const std::wstring y = ToUtf16(b);
  if (x.size() > INT_MAX || y.size() > INT_MAX) return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
  const int order =
      ::CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(), static_cast<int>(y.size()), TRUE);
  // Only bad arguments fail it, and there are none: compare as stored rather than call two
  // names the same.
  if (order == 0) return x < y ? -1 : (y < x ? 1 : 0);
  return order - CSTR_EQUAL;
}

}  // namespace quellox
