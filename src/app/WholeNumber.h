// Reading whole numbers that the user typed or a file holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quellox {

// A signed decimal whole number that fits in 32 bits, optionally surrounded by
// spaces; nullopt for anything else.
std::optional<std::int32_t> ParseWholeNumber(std::string_view text);

}  // namespace quellox
