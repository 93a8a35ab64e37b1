#include "Listener.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace quellox::server {

bool WidenAcceptQueue(int port) {
  // The library keeps its socket to itself; find it among ours. listen() again on a
  // listening socket only sets its queue length.
  for (int fd = 0; fd < 4096; ++fd) {
    int listening = 0;
    socklen_t size = sizeof listening;
    sockaddr_storage address{};
    socklen_t addressSize = sizeof address;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening == 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressSize) != 0) {
      continue;
    }
    const int boundPort = address.ss_family == AF_INET
                              ? ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port)
                              : ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    if (boundPort == port) {
      return listen(fd, kAcceptQueue) == 0;
    }
  }
  return false;
}

void TuneConnections(httplib::Server& server) {
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  // Headers and body go out in separate writes; without this the body waits for the
  // peer's delayed acknowledgement of the headers (some 40 ms).
  server.set_tcp_nodelay(true);
  server.set_read_timeout(2, 0);
  server.set_write_timeout(5, 0);
  server.set_keep_alive_timeout(1);
  server.set_keep_alive_max_count(50);
  server.set_payload_max_length(0);
}

}  // namespace quellox::server
