// One HTTP GET with what the program sets on the client.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quellox {

struct HttpRequest {
  std::string Url;
  std::vector<std::pair<std::string, std::string>> Headers;
  int ReadTimeoutMs = 5000;        // limits each wait for data
  std::size_t MaxBodyBytes = 0;    // the transport stops reading after this many bytes (0: no limit)
};

struct HttpResponse {
  int Status = 0;      // of the final reply, after redirects
  std::string Body;    // at most MaxBodyBytes bytes
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Follows redirects. nullopt on any transport failure (bad URL, refused, time-out).
  virtual std::optional<HttpResponse> Get(const HttpRequest& request) = 0;
};

}  // namespace quellox
