// The current user's registry values that the program keeps.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace quellox::e2e {

// Both paths are relative to HKEY_CURRENT_USER, which the functions below supply themselves.
inline constexpr const wchar_t* kSettingsKey = L"SOFTWARE\\quellox";
inline constexpr const wchar_t* kRunKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

struct RegValue {
  DWORD Type = REG_NONE;
  // The data as stored: for a REG_SZ that is UTF-16, usually with its terminator, not readable
  // narrow text.
  std::string Bytes;
};

// Empty when the key or the value is missing or cannot be read.
std::optional<RegValue> ReadValue(const std::wstring& key, const std::wstring& name);
std::optional<DWORD> ReadDword(const std::wstring& key, const std::wstring& name);
// REG_SZ only, as UTF-8.
std::optional<std::string> ReadString(const std::wstring& key, const std::wstring& name);
// Creates the key when needed; false when the value could not be set.
bool WriteDword(const std::wstring& key, const std::wstring& name, DWORD value);
bool WriteString(const std::wstring& key, const std::wstring& name, const std::wstring& text);
void DeleteValue(const std::wstring& key, const std::wstring& name);
void DeleteKeyTree(const std::wstring& key);
bool KeyExists(const std::wstring& key);

}  // namespace quellox::e2e
