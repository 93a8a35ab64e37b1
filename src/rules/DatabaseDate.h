// The date of a public rule database: the whole number on its first line.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quellox {

// The date on text's first line, after every leading UTF-8 byte-order mark (the program
// drops them all from a download, so the server and the publisher must read past them
// alike): digits only, at most 10 of them, within 32 bits. nullopt for anything else.
std::optional<std::int32_t> DatabaseDateOf(std::string_view text);

}  // namespace quellox
