/*
 * Serves connections with one poller thread and a few workers. An accepted socket is entered in
 * connections_ and epoll; the poller gathers its bytes until a whole or an oversized head is
 * there, then marks it Busy and queues it. A worker checks the head, has the library answer it
 * through a stream, and closes the connection or hands it back to the poller. mutex_ guards the
 * map, the queue and the flags, while the buffer of a connection being served belongs to its
 * worker alone. To stop, end the accept loop first, then call FinishConnections, which joins the
 * threads.
 */
#include "Listener.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <ctime>

#include "RequestHead.h"

namespace quellox::server {

namespace {

// The library hands every accepted socket to its task queue; here that only registers it.
class RunAtOnce final : public httplib::TaskQueue {
 public:
  // Runs in the accept loop's own thread, so while fn runs no further socket is accepted.
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

// Leaves ip and port as they were on failure. The numeric flags keep getnameinfo from waiting on a
// name server.
void AddressOf(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  const int got = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size)
                       : getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  char host[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (got != 0 || getnameinfo(reinterpret_cast<const sockaddr*>(&address), size, host, sizeof host, service,
                              sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return;
  }
  ip = host;
  port = std::atoi(service);
}

// One request's head, as checked, to the library; the answer straight to the socket.
class HeadStream final : public httplib::Stream {
 public:
  HeadStream(int fd, std::string head) : fd_(fd), head_(std::move(head)) {}

  bool is_readable() const override { return offset_ < head_.size(); }
  bool is_writable() const override {
    pollfd wanted{fd_, POLLOUT, 0};
    return poll(&wanted, 1, static_cast<int>(std::chrono::milliseconds(kWriteTimeout).count())) > 0 &&
           (wanted.revents & (POLLERR | POLLHUP)) == 0;
  }
  // Gives the head in pieces and then 0, the end of the stream, so the library cannot read on into
  // the next request. With 10 bytes held and 8 read, a call for 4 copies 2.
  ssize_t read(char* ptr, size_t size) override {
    const std::size_t count = std::min(size, head_.size() - offset_);
    std::memcpy(ptr, head_.data() + offset_, count);
    offset_ += count;
    return static_cast<ssize_t>(count);
  }
  ssize_t write(const char* ptr, size_t size) override {
    // The socket blocks for kWriteTimeout at most (SO_SNDTIMEO).
    return send(fd_, ptr, size, MSG_NOSIGNAL);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override { AddressOf(fd_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { AddressOf(fd_, false, ip, port); }
  socket_t socket() const override { return fd_; }

 private:
  int fd_;
  std::string head_;
  std::size_t offset_ = 0;
};

const char* ReasonOf(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 408:
      return "Request Timeout";
    case 414:
      return "URI Too Long";
    case 431:
      return "Request Header Fields Too Large";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

// A short answer that closes the connection, sent without waiting for the client.
std::size_t SendRefusal(int fd, int status, const std::string& why) {
  const std::string body = why + "\n";
  const std::string reply =
      "HTTP/1.1 " + std::to_string(status) + " " + ReasonOf(status) +
      "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\nConnection: close\r\n\r\n" + body;
  (void)send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  // The size counts the line break: "busy, try again later" has 21 characters and makes 22.
  return body.size();
}

}  // namespace

UpdateServer::UpdateServer(ConnectionLimits limits) : limits_(limits) {
  new_task_queue = [] { return new RunAtOnce(); };
  // Headers and body go out in separate writes; without this the body waits for the
  // peer's delayed acknowledgement of the headers (some 40 ms).
  set_tcp_nodelay(true);
  set_payload_max_length(0);
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = wake_;
  epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
  poller_ = std::thread([this] { Poll(); });
  for (int i = 0; i < limits_.Workers; ++i) {
    workers_.emplace_back([this] { Work(); });
  }
}

UpdateServer::~UpdateServer() {
  stop();
  // Joins the threads, which must be over before the descriptors they use are closed; it returns
  // at once when it has run already.
  FinishConnections();
  close(wake_);
  close(epoll_);
}

bool UpdateServer::process_and_close_socket(socket_t sock) {
  // Held until the entry is in connections_: the poller may get the socket's first event right
  // after epoll_ctl, but needs mutex_ to look it up and so finds it.
  const std::lock_guard lock(mutex_);
  if (stopping_ || connections_.size() >= limits_.MaxConnections) {
    LogRefusal(sock, "", 503, SendRefusal(sock, 503, "busy, try again later"));
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return false;
  }
  const timeval timeout{static_cast<time_t>(kWriteTimeout.count()), 0};
  setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  auto connection = std::make_unique<Connection>();
  connection->Fd = sock;
  connection->Since = std::chrono::steady_clock::now();
  epoll_event event{};
  // One event disarms the socket until Arm, so a client that keeps sending does not wake the
  // poller while a worker has its connection.
  event.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
  event.data.fd = sock;
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, sock, &event) != 0) {
    close(sock);
    return false;
  }
  connections_.emplace(sock, std::move(connection));
  return true;
}

void UpdateServer::Arm(int fd) {
  epoll_event event{};
  event.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
  event.data.fd = fd;
  epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event);
}

void UpdateServer::Close(int fd) {
  epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
  shutdown(fd, SHUT_RDWR);
  // The descriptor and its entry go under one lock: the kernel may give the number to the next
  // accepted socket at once, and emplace would not replace an old entry. References to the
  // Connection are dead after the erase.
  close(fd);
  connections_.erase(fd);
  idle_.notify_all();
}

bool UpdateServer::Take(Connection& connection) {
  char buffer[4096];
  while (connection.Buffer.size() <= kMaxHeadBytes) {
    // Leaves room for one byte over the limit: a buffer of kMaxHeadBytes + 1 ends the loop and
    // shows that the head is too large, without storing more of it.
    const std::size_t room = kMaxHeadBytes + 1 - connection.Buffer.size();
    const ssize_t got = recv(connection.Fd, buffer, std::min(room, sizeof buffer), MSG_DONTWAIT);
    if (got > 0) {
      connection.Buffer.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got == 0) {
      // A client may end its side once it has sent what it asks: its request is answered.
      connection.Ended = true;
      return HeadLength(connection.Buffer) != 0;
    }
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  }
  return true;
}

void UpdateServer::Poll() {
  epoll_event events[64];
  while (true) {
    // Returns after 100 ms even without events, so that the deadlines below are checked. The wake_
    // event has no entry in connections_ and is passed over.
    const int count = epoll_wait(epoll_, events, 64, 100);
    std::unique_lock lock(mutex_);
    if (finished_) {
      return;
    }
    for (int i = 0; i < count; ++i) {
      const auto found = connections_.find(events[i].data.fd);
      if (found == connections_.end() || found->second->Busy) {
        continue;
      }
      Connection& connection = *found->second;
      if (!Take(connection)) {
        Close(connection.Fd);
        continue;
      }
      const std::size_t head = HeadLength(connection.Buffer);
      if (head != 0 || connection.Buffer.size() > kMaxHeadBytes) {
        connection.Busy = true;
        queue_.push_back(&connection);
        ready_.notify_one();
      } else {
        Arm(connection.Fd);
      }
    }
    // Deadlines: a head that has not come whole in time, an idle kept-alive connection.
    const auto now = std::chrono::steady_clock::now();
    // Close erases from connections_, so it has to wait until the loop over the map is done.
    std::vector<int> late;
    for (const auto& [fd, connection] : connections_) {
      if (connection->Busy) {
        continue;
      }
      // Arriving bytes do not move Since, so trickling gains no time. With the default limits an
      // answered connection has 1 s to begin its next request; once part of a head is there, it
      // has 10 s, counted from that last answer.
      const bool waitingForHead = connection->Served == 0 || !connection->Buffer.empty();
      if (now - connection->Since >= (waitingForHead ? limits_.HeadDeadline : limits_.KeepAliveIdle)) {
        if (!connection->Buffer.empty()) {
          LogRefusal(fd, connection->Buffer, 408, SendRefusal(fd, 408, "the request head did not come in time"));
        }
        late.push_back(fd);
      }
    }
    for (const int fd : late) {
      Close(fd);
    }
  }
}

void UpdateServer::Work() {
  while (true) {
    Connection* connection = nullptr;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return !queue_.empty() || finished_; });
      if (queue_.empty()) {
        return;
      }
      connection = queue_.front();
      queue_.pop_front();
      // Counted under the same lock that took it off the queue, so FinishConnections never misses
      // a connection between the two.
      ++busy_;
    }
    Serve(*connection);
    // Serve may have freed the connection or given it back to the poller, so it must not be
    // touched from here on.
    const std::lock_guard lock(mutex_);
    --busy_;
    idle_.notify_all();
  }
}

void UpdateServer::Refuse(Connection& connection, int status, const std::string& why) {
  // Sends and logs before Close, since the peer's address comes from the open socket. The
  // connection is gone afterwards, and the caller must return.
  LogRefusal(connection.Fd, connection.Buffer, status, SendRefusal(connection.Fd, status, why));
  const std::lock_guard lock(mutex_);
  Close(connection.Fd);
}

void UpdateServer::Serve(Connection& connection) {
  while (true) {
    const std::size_t length = HeadLength(connection.Buffer);
    if (length == 0 || length > kMaxHeadBytes) {
      // A length of 0 means that more than kMaxHeadBytes came without an end, as no smaller
      // incomplete head gets here. Without any line break find gives npos, which is not below the
      // limit, so the answer is 414.
      const bool lineEnded = connection.Buffer.find('\n') < kMaxRequestLineBytes;
      Refuse(connection, lineEnded ? 431 : 414,
             lineEnded ? "the request head is too large" : "the request line is too long");
      return;
    }
    CheckedHead checked = CheckHead(std::string_view(connection.Buffer).substr(0, length));
    if (checked.Refusal != 0) {
      Refuse(connection, checked.Refusal, checked.Why);
      return;
    }
    connection.Buffer.erase(0, length);
    ++connection.Served;
    bool stopping = false;
    {
      const std::lock_guard lock(mutex_);
      stopping = stopping_;
    }
    // Served already counts this request, so with kKeepAliveRequests at 50 the 50th answer is the
    // last.
    const bool closeAfter = stopping || connection.Ended || connection.Served >= kKeepAliveRequests;
    bool closed = false;
    HeadStream stream(connection.Fd, std::move(checked.Text));
    process_request(stream, closeAfter, closed, nullptr);
    const std::lock_guard lock(mutex_);
    // Reads stopping_ again, because a stop may have begun during the answer: FinishConnections
    // has then already closed the waiting connections and would not close one handed back now.
    if (closed || closeAfter || stopping_) {
      Close(connection.Fd);
      return;
    }
    // Requests sent one after another without waiting are answered in their order.
    if (HeadLength(connection.Buffer) != 0 || connection.Buffer.size() > kMaxHeadBytes) {
      continue;
    }
    connection.Busy = false;
    connection.Since = std::chrono::steady_clock::now();
    Arm(connection.Fd);
    return;
  }
}

bool UpdateServer::FinishConnections(std::chrono::milliseconds deadline) {
  std::unique_lock lock(mutex_);
  if (finished_) {
    return true;
  }
  stopping_ = true;
  // Those waiting for a head, or queued for a worker, go at once.
  for (Connection* queued : queue_) {
    // Makes the loop below close them too. The queue holds plain pointers, so it is emptied before
    // Close frees the connections.
    queued->Busy = false;
  }
  queue_.clear();
  std::vector<int> waiting;
  for (const auto& [fd, connection] : connections_) {
    if (!connection->Busy) {
      waiting.push_back(fd);
    }
  }
  for (const int fd : waiting) {
    Close(fd);
  }
  const bool inTime = idle_.wait_for(lock, deadline, [this] { return busy_ == 0; });
  if (!inTime) {
    // A client that takes its answer slowly: the send fails and the worker ends it.
    for (const auto& [fd, connection] : connections_) {
      shutdown(fd, SHUT_RDWR);
    }
    idle_.wait(lock, [this] { return busy_ == 0; });
  }
  finished_ = true;
  ready_.notify_all();
  // The poller and the workers take mutex_ on their way out, so joining them with it held would
  // never end.
  lock.unlock();
  const std::uint64_t one = 1;
  (void)write(wake_, &one, sizeof one);
  poller_.join();
  for (std::thread& worker : workers_) {
    worker.join();
  }
  return inTime;
}

void UpdateServer::SetAccessLog(AccessLog* log) {
  accessLog_ = log;
  set_logger([this](const httplib::Request& request, const httplib::Response& response) {
    AccessLog* const log = accessLog_;
    if (log == nullptr) {
      return;
    }
    // An answer to HEAD or a 304 sends no body, whatever response.body holds, so it is logged with
    // 0 bytes.
    const bool bodySent = request.method != "HEAD" && response.status != 304;
    log->Write({request.remote_addr, std::time(nullptr), request.method + " " + request.target + " " + request.version,
                response.status, bodySent ? response.body.size() : 0, request.get_header_value("Referer"),
                request.get_header_value("User-Agent")});
  });
}

// Must run while fd is open. When received has no line break, find_first_of gives npos, so
// kMaxRequestLineBytes is the cut, and substr stops at the end of what came; an empty received
// gives an empty request line.
void UpdateServer::LogRefusal(int fd, const std::string& received, int status, std::size_t bodyBytes) {
  AccessLog* const log = accessLog_;
  if (log == nullptr) {
    return;
  }
  AccessEntry entry;
  int port = 0;
  AddressOf(fd, true, entry.Peer, port);
  entry.When = std::time(nullptr);
  // The request line as far as it came, and no longer than a request line may be.
  entry.RequestLine = received.substr(0, std::min(received.find_first_of("\r\n"), kMaxRequestLineBytes));
  entry.Status = status;
  entry.BodyBytes = bodyBytes;
  log->Write(entry);
}

// False when there is no bound socket yet. The kernel may cut the length to its own limit and
// still report success.
bool UpdateServer::WidenAcceptQueue() {
  // listen() again on a listening socket only sets its queue length.
  return ::listen(svr_sock_.load(), kAcceptQueue) == 0;
}

std::size_t UpdateServer::ConnectionCount() {
  const std::lock_guard lock(mutex_);
  return connections_.size();
}

}  // namespace quellox::server
