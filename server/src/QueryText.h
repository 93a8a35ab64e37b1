// Query strings as the client writes them: form encoding, where "+" is a space.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace quellox::server {

// "%XX" becomes its byte and "+" a space; a "%" not followed by two hex digits stays.
std::string FormDecode(std::string_view text);

// The fields of the query after "?" in target; the first of a repeated key counts.
std::map<std::string, std::string> ParseQuery(std::string_view target);

}  // namespace quellox::server
