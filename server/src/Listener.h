// The listening socket and the connections: how many requests run at once, how long a
// connection may idle, how many may wait to be accepted.
#pragma once

namespace httplib {
class Server;
}

namespace quellox::server {

// Requests served at once; a reverse proxy in front keeps slow clients away from them.
inline constexpr int kWorkerThreads = 16;

// Connections waiting to be accepted at most; the library itself asks for only 5, which
// turns a burst of connections from a reverse proxy into SYN retries of 1 s and more.
inline constexpr int kAcceptQueue = 1024;

// Widens the accept queue of this process's listening socket on port to kAcceptQueue.
bool WidenAcceptQueue(int port);

// The workers and the connections' time-outs and limits.
void TuneConnections(httplib::Server& server);

}  // namespace quellox::server
