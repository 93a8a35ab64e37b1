// A scripted HTTP transport: each URL answers with a set response or fails.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ports/HttpTransport.h"

namespace quellox {

class SimHttpTransport : public HttpTransport {
 public:
  // url answers with status and body (the body is cut to the request's MaxBodyBytes).
  void Answer(const std::string& url, int status, std::string body);
  // url fails as a refused connection or a time-out would.
  void Fail(const std::string& url);

  // A URL that was not scripted fails.
  std::optional<HttpResponse> Get(const HttpRequest& request) override;

  // Every request made, in order.
  const std::vector<HttpRequest>& Requests() const { return requests_; }

 private:
  std::map<std::string, std::optional<HttpResponse>> script_;
  std::vector<HttpRequest> requests_;
};

}  // namespace quellox
