/*
 * Reads, writes and deletes values under HKEY_CURRENT_USER, each call opening the key afresh and
 * closing it before it returns. Key holds the handle and asks for just the access its caller
 * needs. ReadValue fetches raw bytes with their type, and ReadDword and ReadString build on it,
 * giving nothing when the type does not match. The write calls create a missing key, the read and
 * delete calls do not.
 */
#include "driver/RegistryAccess.h"

#include <cstring>

#include "driver/Text.h"

namespace quellox::e2e {

namespace {

class Key {
 public:
  // A key that cannot be opened leaves a null handle, so callers test Get() before use.
  Key(const std::wstring& path, REGSAM access, bool create = false) {
    if (create) {
      ::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, access, nullptr, &key_, nullptr);
    } else if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, access, &key_) != ERROR_SUCCESS) {
      key_ = nullptr;
    }
  }
  ~Key() {
    if (key_) ::RegCloseKey(key_);
  }
  // Two copies would close the same handle twice.
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

std::optional<RegValue> ReadValue(const std::wstring& key, const std::wstring& name) {
  Key open(key, KEY_QUERY_VALUE);
  if (!open.Get()) return std::nullopt;
  RegValue value;
  DWORD size = 0;
  // With no buffer the call reports only the type and the size in bytes.
  if (::RegQueryValueExW(open.Get(), name.c_str(), nullptr, &value.Type, nullptr, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.Bytes.resize(size);
  if (::RegQueryValueExW(open.Get(), name.c_str(), nullptr, &value.Type, reinterpret_cast<BYTE*>(value.Bytes.data()),
                         &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The value may have shrunk between the two calls, so the size of the second one counts. One
  // that grew meanwhile makes that call fail.
  value.Bytes.resize(size);
  return value;
}

std::optional<DWORD> ReadDword(const std::wstring& key, const std::wstring& name) {
  const auto value = ReadValue(key, name);
  if (!value || value->Type != REG_DWORD || value->Bytes.size() != sizeof(DWORD)) return std::nullopt;
  DWORD number = 0;
  std::memcpy(&number, value->Bytes.data(), sizeof(number));
  return number;
}

std::optional<std::string> ReadString(const std::wstring& key, const std::wstring& name) {
  const auto value = ReadValue(key, name);
  if (!value || value->Type != REG_SZ) return std::nullopt;
  std::wstring text(value->Bytes.size() / sizeof(wchar_t), L'\0');
  std::memcpy(text.data(), value->Bytes.data(), text.size() * sizeof(wchar_t));
  // REG_SZ data may be stored with or without its terminator. "ab" stored in 6 bytes gives 3
  // characters and is cut to 2 here.
  if (const size_t end = text.find(L'\0'); end != std::wstring::npos) text.resize(end);
  return Utf8(text);
}

bool WriteDword(const std::wstring& key, const std::wstring& name, DWORD value) {
  Key open(key, KEY_SET_VALUE, true);
  return open.Get() && ::RegSetValueExW(open.Get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                        sizeof(value)) == ERROR_SUCCESS;
}

bool WriteString(const std::wstring& key, const std::wstring& name, const std::wstring& text) {
  Key open(key, KEY_SET_VALUE, true);
  return open.Get() &&
         ::RegSetValueExW(open.Get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// Opened without create, so deleting from a missing key does not leave an empty key behind.
void DeleteValue(const std::wstring& key, const std::wstring& name) {
  Key open(key, KEY_SET_VALUE);
  if (open.Get()) ::RegDeleteValueW(open.Get(), name.c_str());
}

void DeleteKeyTree(const std::wstring& key) {
  ::RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
  ::RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
}

bool KeyExists(const std::wstring& key) { return Key(key, KEY_READ).Get() != nullptr; }

}  // namespace quellox::e2e
