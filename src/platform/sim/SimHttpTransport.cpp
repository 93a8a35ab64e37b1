#include "platform/sim/SimHttpTransport.h"

#include <utility>

namespace quellox {

void SimHttpTransport::Answer(const std::string& url, int status, std::string body) {
  script_[url] = HttpResponse{.Status = status, .Body = std::move(body)};
}

void SimHttpTransport::Fail(const std::string& url) { script_[url] = std::nullopt; }

std::optional<HttpResponse> SimHttpTransport::Get(const HttpRequest& request) {
  requests_.push_back(request);
  const auto found = script_.find(request.Url);
  if (found == script_.end() || !found->second) {
    return std::nullopt;
  }
  HttpResponse response = *found->second;
  if (request.MaxBodyBytes != 0 && response.Body.size() > request.MaxBodyBytes) {
    response.Body.resize(request.MaxBodyBytes);
  }
  return response;
}

}  // namespace quellox
