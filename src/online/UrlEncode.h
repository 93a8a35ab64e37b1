// Percent-encoding of texts put into URL queries.
#pragma once

#include <string>
#include <string_view>

namespace quellox {

// Letters, digits, "-", "." and "_" stay; a space becomes "+"; every other byte
// becomes "%XX" with upper-case hex digits.
std::string UrlEncode(std::string_view utf8);

}  // namespace quellox
