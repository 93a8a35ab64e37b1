// FNV-1a: a hash that stays the same across builds and platforms, which std::hash does
// not, for keys and checks that are written to files or sent out.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

namespace quellox {

// Hash is std::uint32_t or std::uint64_t; Add may be called for several parts in turn.
template <std::unsigned_integral Hash>
requires(sizeof(Hash) == 4 || sizeof(Hash) == 8) class Fnv1a {
 public:
  Fnv1a& Add(std::string_view text) {
    for (const char c : text) {
      value_ ^= static_cast<unsigned char>(c);
      value_ *= kPrime;
    }
    return *this;
  }

  Hash Value() const { return value_; }

  // The value in lower-case hex digits, all of them (8 or 16).
  std::string Hex() const {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(2 * sizeof(Hash), '0');
    Hash rest = value_;
    for (std::size_t i = text.size(); i-- > 0;) {
      text[i] = kHex[rest & 0xF];
      rest >>= 4;
    }
    return text;
  }

 private:
  static constexpr Hash kBasis = sizeof(Hash) == 8 ? Hash(14695981039346656037ULL) : Hash(2166136261U);
  static constexpr Hash kPrime = sizeof(Hash) == 8 ? Hash(1099511628211ULL) : Hash(16777619U);
  Hash value_ = kBasis;
};

}  // namespace quellox
