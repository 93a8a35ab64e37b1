// A scripted HTTP requester: each URL answers, after a set time on the simulated
// clock, with a set response, fails, or never answers.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ports/HttpTransport.h"
#include "platform/sim/SimEventLoop.h"

namespace quellox {

class SimHttpTransport : public HttpRequester {
 public:
  explicit SimHttpTransport(SimEventLoop& loop) : loop_(loop) {}

  // url answers with status and body (cut to the request's MaxBodyBytes) delayMs
  // after the request starts.
  void Answer(const std::string& url, int status, std::string body, int delayMs = 0);
  // url fails as a refused connection or a time-out would, delayMs after the start.
  void Fail(const std::string& url, int delayMs = 0);
  // url accepts the request and never answers, as a stalled or dripping server.
  void Stall(const std::string& url);

  // A URL that was not scripted fails at once.
  void Start(const HttpRequest& request, std::function<void(HttpResult)> done) override;
  void Drop() override;
  bool Running() const override { return running_; }

  // Every request started, in order.
  const std::vector<HttpRequest>& Requests() const { return requests_; }
  // Requests started while another one was still running.
  int Overlaps() const { return overlaps_; }
  int Drops() const { return drops_; }

 private:
  struct Script {
    HttpResult Result;
    int DelayMs = 0;
    bool Stalls = false;
  };

  SimEventLoop& loop_;
  std::map<std::string, Script> script_;
  std::vector<HttpRequest> requests_;
  bool running_ = false;
  unsigned generation_ = 0;
  int overlaps_ = 0;
  int drops_ = 0;
};

}  // namespace quellox
