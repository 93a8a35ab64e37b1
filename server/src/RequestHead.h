// A request's head as it comes off the connection: where it ends, whether it may be
// served, and the form the library reads it in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quellox::server {

// The request line may take 8 KiB (the library answers 414 beyond that) and the fields
// as much again; nginx in front takes no more.
inline constexpr std::size_t kMaxRequestLineBytes = 8 * 1024;
inline constexpr std::size_t kMaxHeadBytes = 2 * kMaxRequestLineBytes;

// The length of the head at the start of bytes, its blank line included; 0 while it has
// not all come. Empty lines before the request line belong to it (RFC 9112 2.2).
std::size_t HeadLength(std::string_view bytes);

struct CheckedHead {
  // 0: serve Text; else the status to refuse the request with, closing the connection.
  int Refusal = 0;
  std::string Why;
  std::string Text;
};

// head as HeadLength found it. An absolute-form target becomes its path and query, a
// "?" within the query is escaped (the library refuses it, a client may send it), and a
// Content-Length given more than once with one value becomes one field; values that
// differ, or one that is no number, are refused (RFC 9112 6.3).
CheckedHead CheckHead(std::string_view head);

}  // namespace quellox::server
