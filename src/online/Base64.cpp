/*
 * Converts between bytes and padded Base64 text, four characters for every three bytes. Both
 * directions gather one group into a 24-bit value and then slice it the other way. Neither keeps
 * state between calls.
 */
#include "online/Base64.h"

#include <algorithm>

namespace quellox {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int SextetOf(char ch) {
  const std::size_t at = kAlphabet.find(ch);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

std::optional<std::string> DecodeBase64(std::string_view text) {
  // Empty text passes and decodes to an empty string, not to nullopt.
  if (text.size() % 4 != 0) {
    return std::nullopt;
  }
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // "xx==" and "xxx=" only in the last group.
    const int padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
    unsigned value = 0;
    for (int k = 0; k < 4; ++k) {
      // Only counted padding reads as zero bits; any other "=" is outside the alphabet and fails.
      // "TQ==" has padding 2: sextets 19 and 16 give 5046272, whose top byte is 77, "M".
      const int sextet = k >= 4 - padding ? 0 : SextetOf(text[i + k]);
      if (sextet < 0) {
        return std::nullopt;
      }
      value = value << 6 | static_cast<unsigned>(sextet);
    }
    bytes += static_cast<char>(value >> 16);
    if (padding < 2) bytes += static_cast<char>(value >> 8 & 0xFF);
    if (padding < 1) bytes += static_cast<char>(value & 0xFF);
  }
  return bytes;
}

std::string EncodeBase64(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    unsigned value = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      // Without the unsigned char cast, a byte from 0x80 up could be sign-extended and spoil the
      // bits already gathered.
      value = value << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      // n bytes fill n + 1 characters: one byte gives two and "==", two give three and "=".
      text += k <= n ? kAlphabet[value >> (18 - 6 * k) & 0x3F] : '=';
    }
  }
  return text;
}

}  // namespace quellox
