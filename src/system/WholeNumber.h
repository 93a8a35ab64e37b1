// Reading whole numbers that a file holds or the user typed: the one parser for them.
#pragma once

#include <charconv>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quellox {

// A signed decimal whole number as StrToInt takes it: one optional sign ("+" or "-"),
// decimal digits and nothing else, within T's range; nullopt for anything else.
template <std::integral T>
std::optional<T> ParseWholeNumber(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    // from_chars would take a minus after the plus.
    if (text.starts_with('-')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  T value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// What the user typed into a number box: spaces around the number are let through.
std::optional<std::int32_t> ParseTypedWholeNumber(std::string_view text);

}  // namespace quellox
