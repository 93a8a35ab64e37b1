// The access log: a line per answer, refusals included, in nginx's combined format, so
// that the tools an operator already has for nginx's logs read it.
#pragma once

#include <cstddef>
#include <ctime>
#include <memory>
#include <string>

namespace quellox::server {

struct AccessEntry {
  std::string Peer;
  std::time_t When = 0;
  std::string RequestLine;  // empty when none came
  int Status = 0;
  std::size_t BodyBytes = 0;
  std::string Referer;
  std::string Agent;
};

// $remote_addr - - [$time_local] "$request" $status $body_bytes_sent "$http_referer"
// "$http_user_agent", the time in UTC; a quote, a backslash and every byte outside
// printable ASCII written as \xXX, as nginx writes them, so that a client cannot forge a
// line or a field.
std::string CombinedLogLine(const AccessEntry& entry);

class AccessLog {
 public:
  // Appends to path ("-": standard output); nullptr with error set when it cannot.
  static std::unique_ptr<AccessLog> Open(const std::string& path, std::string& error);
  ~AccessLog();
  AccessLog(const AccessLog&) = delete;
  AccessLog& operator=(const AccessLog&) = delete;

  // Safe from any thread: each line is one write to a file opened for appending.
  void Write(const AccessEntry& entry);

 private:
  explicit AccessLog(int fd, bool owned) : fd_(fd), owned_(owned) {}
  int fd_;
  bool owned_;
};

}  // namespace quellox::server
