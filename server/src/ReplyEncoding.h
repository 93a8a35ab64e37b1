// How replies are written: the client's "key=value;" fields, and the gzip form.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quellox::server {

// A reply of fields in the order given; nullopt when a value holds a separator or any
// of the reply's "key=" markers, which a client that takes the first marker it finds
// would read as that field.
std::optional<std::string> ReplyFields(const std::vector<std::pair<std::string, std::string>>& fields);

// bytes in the gzip format, or empty when zlib fails.
std::string GzipOf(const std::string& bytes);

// Whether Accept-Encoding takes gzip: named (or as x-gzip) with a weight above 0.
bool AcceptsGzip(const std::string& accepted);

}  // namespace quellox::server
