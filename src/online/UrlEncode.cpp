/*
 * Encodes text byte by byte for a URL query, so a multi-byte UTF-8 character becomes several
 * escapes.
 */
#include "online/UrlEncode.h"

namespace quellox {

namespace {

bool IsUnreserved(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
         byte == '-' || byte == '.' || byte == '_';
}

}  // namespace

std::string UrlEncode(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(utf8.size() * 3);
  for (const char ch : utf8) {
    // Where char is signed, a byte above 0x7F would be negative, and the shift below would index
    // outside kHex.
    const auto byte = static_cast<unsigned char>(ch);
    if (IsUnreserved(byte)) {
      encoded += ch;
    } else if (byte == ' ') {
      encoded += '+';
    } else {
      encoded += '%';
      // High four bits first: byte 0xE5 gives "%E5".
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

}  // namespace quellox
