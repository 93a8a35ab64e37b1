// Bytes the process has allocated and not freed, from ASan's allocator when it is in
// charge, from glibc's otherwise.
#pragma once

#include <malloc.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define QUELLOX_ASAN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUELLOX_ASAN_HEAP 1
#endif
#endif

#ifdef QUELLOX_ASAN_HEAP
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace quellox::testing {

inline std::size_t HeapInUse() {
#ifdef QUELLOX_ASAN_HEAP
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

}  // namespace quellox::testing
