// Owners for the handles the adapters open: one close per handle, on every path.
#pragma once

#include <utility>

#include "platform/win32/adapters/WindowsApi.h"

namespace quellox {

// A move-only owner of one handle value; Traits says what "none" is and how to close.
template <typename Traits>
class UniqueResource {
 public:
  using Value = typename Traits::Value;

  UniqueResource() = default;
  explicit UniqueResource(Value value) : value_(value) {}
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;
  UniqueResource(UniqueResource&& other) noexcept : value_(other.Release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    if (this != &other) {
      Reset(other.Release());
    }
    return *this;
  }
  ~UniqueResource() { Reset(); }

  Value Get() const { return value_; }
  bool IsValid() const { return Traits::IsValid(value_); }
  explicit operator bool() const { return IsValid(); }

  // For out-parameters of API calls: closes what is held first.
  Value* Put() {
    Reset();
    return &value_;
  }
  Value Release() { return std::exchange(value_, Traits::kNone); }
  void Reset(Value value = Traits::kNone) {
    Value old = std::exchange(value_, value);
    if (Traits::IsValid(old)) {
      Traits::Close(old);
    }
  }

 private:
  Value value_ = Traits::kNone;
};

struct HandleTraits {
  using Value = HANDLE;
  static constexpr Value kNone = nullptr;
  // Some calls answer INVALID_HANDLE_VALUE, others nullptr; neither is open.
  static bool IsValid(Value value) { return value != nullptr && value != INVALID_HANDLE_VALUE; }
  static void Close(Value value) { ::CloseHandle(value); }
};

struct HkeyTraits {
  using Value = HKEY;
  static constexpr Value kNone = nullptr;
  static bool IsValid(Value value) { return value != nullptr; }
  static void Close(Value value) { ::RegCloseKey(value); }
};

struct HmoduleTraits {
  using Value = HMODULE;
  static constexpr Value kNone = nullptr;
  static bool IsValid(Value value) { return value != nullptr; }
  static void Close(Value value) { ::FreeLibrary(value); }
};

// Memory the system hands out with LocalAlloc (ConvertStringSidToSidW and friends).
struct LocalMemoryTraits {
  using Value = void*;
  static constexpr Value kNone = nullptr;
  static bool IsValid(Value value) { return value != nullptr; }
  static void Close(Value value) { ::LocalFree(static_cast<HLOCAL>(value)); }
};

struct CursorTraits {
  using Value = HCURSOR;
  static constexpr Value kNone = nullptr;
  static bool IsValid(Value value) { return value != nullptr; }
  static void Close(Value value) { ::DestroyCursor(value); }
};

using UniqueHandle = UniqueResource<HandleTraits>;
using UniqueHkey = UniqueResource<HkeyTraits>;
using UniqueHmodule = UniqueResource<HmoduleTraits>;
using UniqueLocalMemory = UniqueResource<LocalMemoryTraits>;
using UniqueCursor = UniqueResource<CursorTraits>;

}  // namespace quellox
