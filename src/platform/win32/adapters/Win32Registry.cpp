/*
 * Reads and writes registry keys and values directly through the system's wide-character API,
 * turning UTF-8 paths and names into UTF-16 on the way in. No handle outlives a call: each method
 * opens its key with only the access it needs, except CreateKey, which asks for full access.
 * Reading, writing and deleting need an existing key, so CreateKey has to come first for a new
 * path.
 */
#include "platform/win32/adapters/Win32Registry.h"

#include "platform/win32/adapters/Handles.h"
#include "platform/win32/adapters/Utf16.h"
#include "platform/win32/adapters/WindowsApi.h"

namespace quellox {
namespace {

HKEY RootKey(RegRoot root) { return root == RegRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

UniqueHkey OpenKey(RegRoot root, const std::string& keyPath, REGSAM access) {
  UniqueHkey key;
  if (::RegOpenKeyExW(RootKey(root), ToUtf16(keyPath).c_str(), 0, access, key.Put()) != ERROR_SUCCESS) {
    // A failed open leaves no key to close, so the wrapper lets go of its handle and the caller
    // gets an invalid one.
    key.Release();
  }
  return key;
}

}  // namespace

// Also true when the key is already there, and missing parent keys are created on the way. Full
// access is requested, so an existing key that the user may only read gives false.
bool Win32Registry::CreateKey(RegRoot root, const std::string& keyPath) {
  UniqueHkey key;
  const LSTATUS status = ::RegCreateKeyExW(RootKey(root), ToUtf16(keyPath).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, key.Put(), nullptr);
  if (status != ERROR_SUCCESS) {
    key.Release();
    return false;
  }
  return true;
}

// False means the key could not be opened for reading, which covers a key that exists but denies
// access.
bool Win32Registry::KeyExists(RegRoot root, const std::string& keyPath) {
  return OpenKey(root, keyPath, KEY_READ).IsValid();
}

std::optional<RegValue> Win32Registry::ReadValue(RegRoot root, const std::string& keyPath, const std::string& name) {
  UniqueHkey key = OpenKey(root, keyPath, KEY_QUERY_VALUE);
  if (!key) {
    return std::nullopt;
  }
  const std::wstring wideName = ToUtf16(name);
  // The value may grow between asking its size and reading it; ask again then.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (::RegQueryValueExW(key.Get(), wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    RegValue value;
    value.Data.resize(size);
    const LSTATUS status = ::RegQueryValueExW(key.Get(), wideName.c_str(), nullptr, &type, value.Data.data(), &size);
    if (status == ERROR_MORE_DATA) {
      continue;
    }
    if (status != ERROR_SUCCESS) {
      return std::nullopt;
    }
    // The second call reports the bytes it really wrote, so a value that shrank in between loses
    // its unused tail.
    value.Data.resize(size);
    value.Type = static_cast<RegType>(type);
    return value;
  }
  return std::nullopt;
}

bool Win32Registry::WriteValue(RegRoot root, const std::string& keyPath, const std::string& name,
                               const RegValue& value) {
  UniqueHkey key = OpenKey(root, keyPath, KEY_SET_VALUE);
  if (!key) {
    return false;
  }
  return ::RegSetValueExW(key.Get(), ToUtf16(name).c_str(), 0, static_cast<DWORD>(value.Type), value.Data.data(),
                          static_cast<DWORD>(value.Data.size())) == ERROR_SUCCESS;
}

// Deleting a value that does not exist gives false, the same as a missing key.
bool Win32Registry::DeleteValue(RegRoot root, const std::string& keyPath, const std::string& name) {
  UniqueHkey key = OpenKey(root, keyPath, KEY_SET_VALUE);
  if (!key) {
    return false;
  }
  return ::RegDeleteValueW(key.Get(), ToUtf16(name).c_str()) == ERROR_SUCCESS;
}

}  // namespace quellox
