// Uploads per client in a short time: a client may send Burst at once, then one a second.
// Counted by the server on the request as it decodes it, so that no spelling of the
// query gets past it (a proxy in front matches only the spelling it knows).
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace quellox::server {

class BurstLimit {
 public:
  using Clock = std::chrono::steady_clock;

  // burst 0: no limit.
  explicit BurstLimit(int burst, std::size_t maxClients = 65536) : burst_(burst), maxClients_(maxClients) {}

  // Whether client may upload at now; counts the upload when it may.
  bool Allow(const std::string& client, Clock::time_point now);

 private:
  struct Bucket {
    double Tokens = 0;
    Clock::time_point Updated;
  };
  double Refilled(const Bucket& bucket, Clock::time_point now) const;

  int burst_;
  std::size_t maxClients_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> clients_;
};

}  // namespace quellox::server
