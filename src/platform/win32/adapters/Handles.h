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

// Traits of a handle that is null when none and closed by one call, so that most owners
// are one line.
template <typename T, auto CloseFunction>
struct CloseWith {
  using Value = T;
  static constexpr Value kNone = nullptr;
  static bool IsValid(Value value) { return value != nullptr; }
  static void Close(Value value) { CloseFunction(value); }
};

struct HandleTraits {
  using Value = HANDLE;
  static constexpr Value kNone = nullptr;
  // Some calls answer INVALID_HANDLE_VALUE, others nullptr; neither is open.
  static bool IsValid(Value value) { return value != nullptr && value != INVALID_HANDLE_VALUE; }
  static void Close(Value value) { ::CloseHandle(value); }
};

using UniqueHandle = UniqueResource<HandleTraits>;
using UniqueHkey = UniqueResource<CloseWith<HKEY, ::RegCloseKey>>;
using UniqueHmodule = UniqueResource<CloseWith<HMODULE, ::FreeLibrary>>;
// Memory the system hands out with LocalAlloc (ConvertStringSidToSidW and friends).
using UniqueLocalMemory = UniqueResource<CloseWith<void*, [](void* memory) { ::LocalFree(memory); }>>;
using UniqueCursor = UniqueResource<CloseWith<HCURSOR, ::DestroyCursor>>;

}  // namespace quellox
