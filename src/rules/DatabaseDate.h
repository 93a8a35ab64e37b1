// The date of a public rule database: the whole number on its first line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ports/FileSystem.h"

namespace quellox {

// The date on text's first line, after every leading UTF-8 byte-order mark (the program
// drops them all from a download, so the server and the publisher must read past them
// alike): digits only, at most 10 of them, within 32 bits. nullopt for anything else.
std::optional<std::int32_t> DatabaseDateOf(std::string_view text);

// The database shipped with the program seeds the one in a data folder of its own: copied
// when there is none there or when the shipped one is newer (or the one there has no
// date). A database downloaded since stays as long as it is the newer one.
void SeedPublicDatabase(FileSystem& files, const std::string& shippedPath, const std::string& localPath);

}  // namespace quellox
