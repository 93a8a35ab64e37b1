// The update server's requests: checknew.php and the uploads' admission, the public rule
// database and its signature, the pages and the health check, each behind limits that
// keep one client from holding the others up.
#pragma once

#include <cstddef>
#include <string>

#include "Listener.h"
#include "ServedFiles.h"
#include "ServerOptions.h"
#include "UploadStore.h"

namespace quellox::server {

// Longest rule description accepted, in bytes after decoding; the request line
// itself may be at most 8 KiB.
inline constexpr std::size_t kMaxRuleInfoBytes = 4 * 1024;

// Uploads in the store at once; beyond that they wait briefly and are answered 503, so
// that uploads waiting for a slow store never hold every worker for long.
inline constexpr int kMaxUploadsInFlight = kWorkerThreads / 4;

// Adds the routes to server. options and uploads must outlive
// it; options.Port is read per request, so a caller that binds to port 0 sets it after.
void RegisterUpdateService(UpdateServer& server, const ServerOptions& options, UploadStore& uploads);

}  // namespace quellox::server
