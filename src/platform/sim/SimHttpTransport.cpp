/*
 * Looks up each request's URL in a script and posts the scripted result to the simulated loop, so
 * done runs only when that loop delivers it. At most one request counts as running.
 */
#include "platform/sim/SimHttpTransport.h"

#include <utility>

namespace quellox {

void SimHttpTransport::Answer(const std::string& url, int status, std::string body, int delayMs) {
  script_[url] = Script{HttpResponse{.Status = status, .Body = std::move(body)}, delayMs, false};
}

void SimHttpTransport::Fail(const std::string& url, int delayMs) {
  script_[url] = Script{std::nullopt, delayMs, false};
}

void SimHttpTransport::Stall(const std::string& url) { script_[url] = Script{std::nullopt, 0, true}; }

void SimHttpTransport::Start(const HttpRequest& request, std::function<void(HttpResult)> done) {
  if (running_) ++overlaps_;
  requests_.push_back(request);
  running_ = true;
  // Marks this request as the current one: if a second Start raises the number from 1 to 2, the
  // answer posted for 1 is discarded without calling its done.
  const unsigned generation = ++generation_;
  const auto found = script_.find(request.Url);
  const Script script = found != script_.end() ? found->second : Script{};
  if (script.Stalls) return;
  HttpResult result = script.Result;
  if (result && request.MaxBodyBytes != 0 && result->Body.size() > request.MaxBodyBytes) {
    result->Body.resize(request.MaxBodyBytes);
  }
  loop_.PostAfter(script.DelayMs, [this, generation, result = std::move(result), done = std::move(done)] {
    if (!running_ || generation != generation_) return;  // dropped meanwhile
    // Cleared before done, so that done can start the next request without counting an overlap.
    running_ = false;
    done(result);
  });
}

void SimHttpTransport::Drop() {
  if (!running_) return;
  running_ = false;
  ++drops_;
}

}  // namespace quellox
