// The listening socket and the connections. Connections wait for their request heads
// without a worker: only a whole head, within its size and time limits, takes one of
// the few workers, so idle or trickling clients cannot hold the others up, with or
// without nginx in front.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AccessLog.h"

namespace quellox::server {

// Requests served at once unless --workers says otherwise.
inline constexpr int kWorkerThreads = 16;

// Connections waiting to be accepted at most; the library itself asks for only 5, which
// turns a burst of connections from a reverse proxy into SYN retries of 1 s and more.
inline constexpr int kAcceptQueue = 1024;

// What a connection may take before it is refused or closed.
struct ConnectionLimits {
  // Requests answered at once.
  int Workers = kWorkerThreads;
  // Connections held at once, waiting or served; one more is answered 503 and closed.
  std::size_t MaxConnections = 512;
  // A request head must have come whole this long after the connection opened or the
  // last answer went out.
  std::chrono::milliseconds HeadDeadline{10000};
  // An idle kept-alive connection is closed after this long.
  std::chrono::milliseconds KeepAliveIdle{1000};
};

// Requests on one connection at most.
inline constexpr int kKeepAliveRequests = 50;
// A reply that the client does not take within this long is given up.
inline constexpr std::chrono::seconds kWriteTimeout{5};
// What a stop leaves answers being sent to finish in.
inline constexpr std::chrono::seconds kShutdownDeadline{5};

class UpdateServer final : public httplib::Server {
 public:
  explicit UpdateServer(ConnectionLimits limits = {});
  ~UpdateServer() override;
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  // Once bound: widens the accept queue to kAcceptQueue.
  bool WidenAcceptQueue();

  // Once listening has ended (stop()): closes the waiting connections at once and gives
  // the ones being answered until deadline, then cuts them. Returns whether every answer
  // finished in time.
  bool FinishConnections(std::chrono::milliseconds deadline = kShutdownDeadline);

  // Every answer and refusal from now on goes to log as well (nullptr: none); log must
  // outlive the server.
  void SetAccessLog(AccessLog* log);

  // Connections held now, for tests and the metrics.
  std::size_t ConnectionCount();

 private:
  struct Connection {
    int Fd = -1;
    std::string Buffer;
    std::chrono::steady_clock::time_point Since;
    int Served = 0;
    bool Busy = false;
    bool Ended = false;  // the client sent no more
  };

  bool process_and_close_socket(socket_t sock) override;
  void Poll();
  void Work();
  // Reads what fd has; true when the connection goes on.
  bool Take(Connection& connection);
  void Serve(Connection& connection);
  void Refuse(Connection& connection, int status, const std::string& why);
  // Logs a refusal made before the library saw the request.
  void LogRefusal(int fd, const std::string& received, int status, std::size_t bodyBytes);
  void Close(int fd);  // under mutex_
  void Arm(int fd);

  const ConnectionLimits limits_;
  std::atomic<AccessLog*> accessLog_{nullptr};
  int epoll_ = -1;
  int wake_ = -1;  // wakes the poller to end
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable idle_;
  std::map<int, std::unique_ptr<Connection>> connections_;
  std::deque<Connection*> queue_;
  int busy_ = 0;
  bool stopping_ = false;
  bool finished_ = false;
  std::thread poller_;
  std::vector<std::thread> workers_;
};

}  // namespace quellox::server
