/*
 * Turns the callback-style HTTP request into a call that waits: the request is started, then the
 * calling thread alternates between sleeping and pumping its messages until the callback has
 * stored an answer. FetchText builds on this and reduces the answer to text. A dropped request
 * gives nullopt, while a passed deadline gives an empty HttpResult, so callers can tell the
 * program's end from a failed fetch.
 */
#include "online/OnlineRequest.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "online/HttpText.h"

namespace quellox {

std::optional<HttpResult> FetchAnswer(Platform& platform, const std::string& url, int readTimeoutMs) {
  struct Answer {
    bool Done = false;
    HttpResult Result;
  };
  HttpRequest request = TextRequest(url, readTimeoutMs);
  request.TotalTimeoutMs = kRequestDeadlineMs;
  const std::int64_t deadline = platform.loop.TickMs() + kRequestDeadlineMs;
  // Shared with the callback: a late answer must find it even after we gave up.
  auto answer = std::make_shared<Answer>();
  platform.http.Start(request, [answer](HttpResult result) {
    answer->Result = std::move(result);
    answer->Done = true;
  });
  while (!answer->Done) {
    // With WorkerHttp, a delivered answer also ends Running(), but sets Done in the same message,
    // so the loop condition stops before this test.
    if (!platform.http.Running() || platform.loop.Quitting()) {
      platform.http.Drop();
      return std::nullopt;
    }
    const std::int64_t left = deadline - platform.loop.TickMs();
    if (left <= 0) {
      platform.http.Drop();
      return HttpResult();
    }
    platform.loop.WaitForMessage(static_cast<int>(std::min<std::int64_t>(left, kRequestDeadlineMs)));
    platform.loop.PumpPending();
  }
  return std::move(answer->Result);
}

std::optional<std::string> FetchText(Platform& platform, const std::string& url, int readTimeoutMs, bool wholeOnly) {
  const std::optional<HttpResult> answer = FetchAnswer(platform, url, readTimeoutMs);
  if (!answer) {
    return std::nullopt;
  }
  return ResponseText(*answer, wholeOnly);
}

}  // namespace quellox
