#include "AccessLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quellox::server {

namespace {

std::string Escaped(const std::string& text) {
  if (text.empty()) {
    return "-";
  }
  std::string escaped;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte >= 0x7F || ch == '"' || ch == '\\') {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      escaped += code;
    } else {
      escaped += ch;
    }
  }
  return escaped;
}

}  // namespace

std::string CombinedLogLine(const AccessEntry& entry) {
  std::tm utc{};
  gmtime_r(&entry.When, &utc);
  char when[40];
  std::strftime(when, sizeof when, "%d/%b/%Y:%H:%M:%S +0000", &utc);
  return Escaped(entry.Peer) + " - - [" + when + "] \"" + Escaped(entry.RequestLine) + "\" " +
         std::to_string(entry.Status) + " " + std::to_string(entry.BodyBytes) + " \"" + Escaped(entry.Referer) +
         "\" \"" + Escaped(entry.Agent) + "\"\n";
}

std::unique_ptr<AccessLog> AccessLog::Open(const std::string& path, std::string& error) {
  if (path == "-") {
    return std::unique_ptr<AccessLog>(new AccessLog(STDOUT_FILENO, false));
  }
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
  if (fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<AccessLog>(new AccessLog(fd, true));
}

AccessLog::~AccessLog() {
  if (owned_) {
    close(fd_);
  }
}

void AccessLog::Write(const AccessEntry& entry) {
  const std::string line = CombinedLogLine(entry);
  // A full disk or a closed pipe loses the line, never an answer.
  (void)write(fd_, line.data(), line.size());
}

}  // namespace quellox::server
