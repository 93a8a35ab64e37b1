#include "BurstLimit.h"

#include <algorithm>

namespace quellox::server {

double BurstLimit::Refilled(const Bucket& bucket, Clock::time_point now) const {
  const double seconds = std::chrono::duration<double>(now - bucket.Updated).count();
  return std::min<double>(burst_ + 1, bucket.Tokens + std::max(0.0, seconds));
}

bool BurstLimit::Allow(const std::string& client, Clock::time_point now) {
  if (burst_ <= 0) {
    return true;
  }
  const std::lock_guard lock(mutex_);
  auto found = clients_.find(client);
  if (found == clients_.end()) {
    if (clients_.size() >= maxClients_) {
      // A client whose bucket has filled up again is as good as new: forget those.
      std::erase_if(clients_, [&](const auto& entry) { return Refilled(entry.second, now) >= burst_ + 1; });
    }
    if (clients_.size() >= maxClients_) {
      // Every one of them is uploading now: the newcomer waits for room.
      return false;
    }
    found = clients_.emplace(client, Bucket{static_cast<double>(burst_ + 1), now}).first;
  }
  Bucket& bucket = found->second;
  bucket.Tokens = Refilled(bucket, now);
  bucket.Updated = now;
  if (bucket.Tokens < 1) {
    return false;
  }
  bucket.Tokens -= 1;
  return true;
}

}  // namespace quellox::server
