// What HTTP caches and resumed downloads rely on: dates, validators and ranges.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

#include "ServedFiles.h"

namespace httplib {
struct Request;
}

namespace quellox::server {

// The IMF-fixdate form, "Sun, 06 Nov 1994 08:49:37 GMT".
std::string HttpDate(std::time_t when);
std::optional<std::time_t> ParseHttpDate(const std::string& text);

// Whether a Range may apply to this version: without If-Range always; with it only when
// it names this version, by its entity tag compared strongly or by its exact date, so
// that a resumed download never joins a part of another version to what it holds.
bool IfRangeHolds(const httplib::Request& request, const ServedFile& served);

// Whether one range of a request (first, last; -1 where the request leaves one out, as
// in "500-" or "-100") asks for any byte of a file of size bytes.
bool IsSatisfiable(const std::pair<ssize_t, ssize_t>& range, std::size_t size);

// Serves request whole, as if it had no Range. The library hands the request over
// const, but it is its own non-const object.
void IgnoreRanges(const httplib::Request& request);

// Whether a conditional GET already holds this version, whose form the client gets
// carries etag.
bool IsNotModified(const httplib::Request& request, const ServedFile& served, const std::string& etag);

}  // namespace quellox::server
