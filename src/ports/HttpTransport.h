// HTTP GET with what the program sets on the client: the blocking transport, and the
// requester that runs it away from the user-interface thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quellox {

struct HttpRequest {
  std::string Url;
  std::vector<std::pair<std::string, std::string>> Headers;
  int ReadTimeoutMs = 5000;      // limits each wait for data
  int TotalTimeoutMs = 0;        // limits the whole request (0: no limit)
  std::size_t MaxBodyBytes = 0;  // the transport stops reading after this many bytes (0: no limit)
  // Set from another thread when nobody wants the answer any more; the transport then
  // ends the request at its next chance.
  std::shared_ptr<const std::atomic<bool>> Abandoned;
};

struct HttpResponse {
  int Status = 0;    // of the final reply, after redirects
  std::string Body;  // at most MaxBodyBytes bytes
};

using HttpResult = std::optional<HttpResponse>;

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Follows redirects. nullopt on any transport failure (bad URL, refused, time-out,
  // abandoned). May be called from any thread.
  virtual HttpResult Get(const HttpRequest& request) = 0;
};

// Requests that leave the user-interface thread free: the answer comes back later as a
// message of that thread's loop. One request at a time.
class HttpRequester {
 public:
  virtual ~HttpRequester() = default;
  // Starts request; done runs on the user-interface thread, from its message loop,
  // once the answer is there, unless the request is dropped first.
  virtual void Start(const HttpRequest& request, std::function<void(HttpResult)> done) = 0;
  // Gives up the running request without waiting for the network: its done never runs.
  virtual void Drop() = 0;
  // A request was started and has neither been answered nor dropped.
  virtual bool Running() const = 0;
};

}  // namespace quellox
