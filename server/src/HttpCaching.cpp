#include "HttpCaching.h"

#include <httplib.h>

namespace quellox::server {

std::string HttpDate(std::time_t when) {
  std::tm utc{};
  gmtime_r(&when, &utc);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return buffer;
}

std::optional<std::time_t> ParseHttpDate(const std::string& text) {
  std::tm utc{};
  const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &utc);
  if (end == nullptr || *end != '\0') {
    return std::nullopt;
  }
  return timegm(&utc);
}

bool IfRangeHolds(const httplib::Request& request, const ServedFile& served) {
  if (!request.has_header("If-Range")) {
    return true;
  }
  const std::string validator = request.get_header_value("If-Range");
  if (validator.starts_with("\"") || validator.starts_with("W/")) {
    return validator == served.ETag;
  }
  return !served.LastModified.empty() && validator == served.LastModified;
}

bool IsSatisfiable(const std::pair<ssize_t, ssize_t>& range, std::size_t size) {
  if (range.first < 0) {
    return range.second > 0 && size > 0;
  }
  return static_cast<std::size_t>(range.first) < size;
}

void IgnoreRanges(const httplib::Request& request) {
  auto& ours = const_cast<httplib::Request&>(request);
  ours.ranges.clear();
  ours.headers.erase("Range");
}

bool IsNotModified(const httplib::Request& request, const ServedFile& served, const std::string& etag) {
  if (request.has_header("If-None-Match")) {
    const std::string tags = request.get_header_value("If-None-Match");
    return tags == "*" || tags.find(etag) != std::string::npos;
  }
  if (request.has_header("If-Modified-Since")) {
    const auto since = ParseHttpDate(request.get_header_value("If-Modified-Since"));
    return since && served.Modified <= *since;
  }
  return false;
}

}  // namespace quellox::server
