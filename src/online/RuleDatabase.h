// Whether a downloaded text can serve as the public rule database.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quellox {

// A first line of digits only that fits 32 bits, and every further line a well formed
// rule line.
bool IsValidPublicDatabase(std::string_view text);

// The date of a text that IsValidPublicDatabase takes; nullopt for any other.
std::optional<std::int32_t> PublicDatabaseDate(std::string_view text);

}  // namespace quellox
