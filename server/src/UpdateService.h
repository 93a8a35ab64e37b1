// The update server's pages: checknew.php, the public rule database, a root page and the
// author's page, behind limits that keep one client from holding the others up.
#pragma once

#include <cstddef>
#include <string>

#include "ServerOptions.h"
#include "UploadStore.h"

namespace httplib {
class Server;
}

namespace quellox::server {

// Longest rule description accepted, in bytes after decoding; the request line
// itself may be at most 8 KiB.
inline constexpr std::size_t kMaxRuleInfoBytes = 4 * 1024;

inline constexpr const char* kPublicDataFile = "PublicData.txt";

// Requests served at once; a reverse proxy in front keeps slow clients away from them.
inline constexpr int kWorkerThreads = 16;
// Uploads in the store at once; beyond that they wait briefly and are answered 503, so
// that uploads waiting for a slow store never hold every worker for long.
inline constexpr int kMaxUploadsInFlight = kWorkerThreads / 4;

// Connections waiting to be accepted at most; the library itself asks for only 5, which
// turns a burst of connections from a reverse proxy into SYN retries of 1 s and more.
inline constexpr int kAcceptQueue = 1024;

// Widens the accept queue of this process's listening socket on port to kAcceptQueue.
bool WidenAcceptQueue(int port);

// Adds the routes and the connection limits to server. options and uploads must outlive
// it; options.Port is read per request, so a caller that binds to port 0 sets it after.
void RegisterUpdateService(httplib::Server& server, const ServerOptions& options, UploadStore& uploads);

}  // namespace quellox::server
