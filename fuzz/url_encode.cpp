// UrlEncode: only the characters a query may hold come out, and decoding them gives
// the input's bytes back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "online/UrlEncode.h"

using namespace quellox;

namespace {

bool Unreserved(char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '.' ||
         ch == '_';
}

int HexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;  // lower-case digits are never written
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string encoded = UrlEncode(bytes);
  std::string decoded;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const char ch = encoded[i];
    if (ch == '+') {
      decoded += ' ';
    } else if (ch == '%') {
      FUZZ_CHECK(i + 2 < encoded.size());
      const int high = HexValue(encoded[i + 1]);
      const int low = HexValue(encoded[i + 2]);
      FUZZ_CHECK(high >= 0 && low >= 0);
      const char byte = static_cast<char>(high * 16 + low);
      FUZZ_CHECK(!Unreserved(byte) && byte != ' ');  // nothing is escaped that could stay
      decoded += byte;
      i += 2;
    } else {
      FUZZ_CHECK(Unreserved(ch));
      decoded += ch;
    }
  }
  FUZZ_CHECK(decoded == bytes);
  return 0;
}
