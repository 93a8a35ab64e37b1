// Base64 of RFC 4648 (the standard alphabet, with padding), as keys and signatures travel.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quellox {

// The bytes that text stands for; nullopt for any character outside the alphabet, a
// length that is not a multiple of four, or padding anywhere but at the end.
std::optional<std::string> DecodeBase64(std::string_view text);

std::string EncodeBase64(std::string_view bytes);

}  // namespace quellox
