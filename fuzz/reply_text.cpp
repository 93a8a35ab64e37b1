// Reply bodies: the text is valid UTF-8, ends before the first zero byte, covers at
// most the first 999001 bytes, and a valid UTF-8 body comes through unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "online/HttpText.h"
#include "system/Utf.h"

using namespace quellox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The cut at the byte limit is pinned by the unit tests; a megabyte per input
  // would slow the search a thousandfold.
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const std::string text = ReplyBodyToText(body);
  FUZZ_CHECK(IsValidUtf8(text));
  FUZZ_CHECK(text.find('\0') == std::string::npos);
  std::string_view used = body.substr(0, kMaxReplyBodyBytes);
  used = used.substr(0, used.find('\0'));
  // Every bad byte becomes U+FFFD (three bytes), so the text is at most three times as long.
  FUZZ_CHECK(text.size() <= 3 * used.size());
  if (IsValidUtf8(used)) {
    FUZZ_CHECK(text == used);
  }
  return 0;
}
