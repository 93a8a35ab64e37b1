// HttpTransport over libcurl, for the native build and its tests.
#pragma once

#include "ports/HttpTransport.h"

namespace quellox {

class CurlTransport : public HttpTransport {
 public:
  CurlTransport();
  // Follows up to 10 redirects over http and https only. The read time-out counts from
  // the connection and from every byte received; connecting is left to the system's
  // own time-out. The whole request ends after TotalTimeoutMs, or within 100 ms once
  // abandoned. A body longer than MaxBodyBytes is cut there and still succeeds.
  std::optional<HttpResponse> Get(const HttpRequest& request) override;
};

}  // namespace quellox
