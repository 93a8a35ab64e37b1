// HttpTransport over WinHTTP: what Quellox.exe talks to the update server with.
#pragma once

#include "ports/HttpTransport.h"

namespace quellox {

class WinHttpTransport : public HttpTransport {
 public:
  // One session per request, closed before Get returns. Redirects follow WinHTTP's own
  // policy; the user's proxy from the Internet Options and the system's connection
  // time-out apply. The read time-out limits every wait for data; the total time-out
  // and abandonment are looked at between waits. A body longer than
  // MaxBodyBytes is cut there and still succeeds. http and https only.
  std::optional<HttpResponse> Get(const HttpRequest& request) override;
};

}  // namespace quellox
