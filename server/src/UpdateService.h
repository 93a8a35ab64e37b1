// The update server's pages: checknew.php, the public rule database and a root page.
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

// Adds the routes to server. options and uploads must outlive it.
void RegisterUpdateService(httplib::Server& server, const ServerOptions& options, UploadStore& uploads);

}  // namespace quellox::server
