/*
 * Builds the field text of a reply, compresses bytes with zlib, and reads from an Accept-Encoding
 * value whether gzip may be sent. The three functions share no state and do not call each other.
 */
#include "ReplyEncoding.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>

namespace quellox::server {

std::optional<std::string> ReplyFields(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string reply;
  for (const auto& [key, value] : fields) {
    if (value.find_first_of(";\r\n") != std::string::npos) {
      return std::nullopt;
    }
    for (const auto& other : fields) {
      // The search is for a substring, so with a key "url" a value holding "curl=1" is refused
      // too. A value is also checked against its own key.
      if (value.find(other.first + "=") != std::string::npos) {
        return std::nullopt;
      }
    }
    reply += key + "=" + value + ";";
  }
  return reply;
}

std::string GzipOf(const std::string& bytes) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return std::string();
  }
  // deflateBound gives room for the worst case, so one deflate call with Z_FINISH can complete the
  // stream; total_out then cuts off the unused tail.
  std::string packed(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(packed.data());
  stream.avail_out = static_cast<uInt>(packed.size());
  const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  return done ? packed : std::string();
}

bool AcceptsGzip(const std::string& accepted) {
  std::size_t start = 0;
  // The last item sets start to size + 1, which ends the loop.
  while (start <= accepted.size()) {
    std::size_t end = accepted.find(',', start);
    if (end == std::string::npos) {
      end = accepted.size();
    }
    std::string item = accepted.substr(start, end - start);
    start = end + 1;
    const std::size_t semicolon = item.find(';');
    std::string coding = item.substr(0, semicolon);
    std::erase_if(coding, [](char ch) { return ch == ' ' || ch == '\t'; });
    std::transform(coding.begin(), coding.end(), coding.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (coding != "gzip" && coding != "x-gzip") {
      continue;
    }
    if (semicolon == std::string::npos) {
      return true;
    }
    std::string parameters = item.substr(semicolon + 1);
    std::erase_if(parameters, [](char ch) { return ch == ' ' || ch == '\t'; });
    if (!parameters.starts_with("q=") && !parameters.starts_with("Q=")) {
      return true;
    }
    // The first gzip item decides: "gzip;q=0.5" gives true, "gzip;q=0" gives false, and later
    // items are not read.
    return std::strtod(parameters.c_str() + 2, nullptr) > 0;
  }
  return false;
}

}  // namespace quellox::server
