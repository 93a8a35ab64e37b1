// HttpTransport over WinHTTP: what Quellox.exe talks to the update server with.
#pragma once

#include <atomic>

#include "ports/HttpTransport.h"

namespace quellox {

class WinHttpTransport : public HttpTransport {
 public:
  // One session per request, closed before Get returns, saying "Quellox/<version>
  // (Windows NT x.y)" and asking for TLS 1.0 to 1.3 (fewer where the system knows fewer).
  // Redirects follow WinHTTP's own policy; the user's proxy settings (named, script or
  // detection) apply, a proxy that asks for the user's logon gets it once, and the
  // system's connection time-out applies. The read time-out limits every wait for data; the total time-out
  // and abandonment are looked at between waits. A body longer than
  // MaxBodyBytes is cut there and still succeeds. http and https only.
  std::optional<HttpResponse> Get(const HttpRequest& request) override;

  // The TLS versions (WINHTTP_FLAG_SECURE_PROTOCOL_*) the last request's session took.
  unsigned LastProtocols() const { return lastProtocols_.load(std::memory_order_relaxed); }

 private:
  std::atomic<unsigned> lastProtocols_{0};
};

}  // namespace quellox
