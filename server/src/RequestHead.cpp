/*
 * Finds where a request head ends and rewrites it into one regular form. HeadLength works on the
 * bytes received so far, and CheckHead then takes the head it measured, splits it into lines and
 * rebuilds them. The target passes through OriginForm and then EscapedQuery, while Content-Length
 * fields are held back and merged. The first problem found returns at once with a status and an
 * empty Text.
 */
#include "RequestHead.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace quellox::server {

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The origin-form of target: "http://host:port/path?query" becomes "/path?query".
std::string OriginForm(std::string_view target) {
  const std::size_t scheme = target.find("://");
  if (target.starts_with('/') || scheme == std::string_view::npos ||
      !std::all_of(target.begin(), target.begin() + static_cast<std::ptrdiff_t>(scheme),
                   [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; })) {
    return std::string(target);
  }
  const std::string_view rest = target.substr(scheme + 3);
  const std::size_t path = rest.find_first_of("/?");
  if (path == std::string_view::npos) {
    return "/";
  }
  return rest[path] == '?' ? "/" + std::string(rest.substr(path)) : std::string(rest.substr(path));
}

// Every "?" after the one that starts the query, as %3F.
std::string EscapedQuery(std::string target) {
  const std::size_t query = target.find('?');
  if (query == std::string::npos) {
    return target;
  }
  // Each replacement is three characters long, so the search goes on at at + 3. "/a?b?c?d" becomes
  // "/a?b%3Fc%3Fd".
  for (std::size_t at = target.find('?', query + 1); at != std::string::npos; at = target.find('?', at + 3)) {
    target.replace(at, 1, "%3F");
  }
  return target;
}

}  // namespace

std::size_t HeadLength(std::string_view bytes) {
  std::size_t start = 0;
  // Without this skip, two empty lines ahead of the request line would be taken for the end of the
  // head. The skipped bytes still count in the length returned.
  while (start < bytes.size() && (bytes[start] == '\r' || bytes[start] == '\n')) {
    ++start;
  }
  // A line may end in CR LF or in LF alone.
  for (std::size_t at = bytes.find('\n', start); at != std::string_view::npos; at = bytes.find('\n', at + 1)) {
    if (at + 1 < bytes.size() && bytes[at + 1] == '\n') {
      return at + 2;
    }
    // In "GET / HTTP/1.1" followed by CR LF CR LF, the first LF is at 15, so the length is 18.
    if (at + 2 < bytes.size() && bytes[at + 1] == '\r' && bytes[at + 2] == '\n') {
      return at + 3;
    }
  }
  return 0;
}

CheckedHead CheckHead(std::string_view head) {
  while (!head.empty() && (head.front() == '\r' || head.front() == '\n')) {
    head.remove_prefix(1);
  }
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < head.size();) {
    std::size_t end = head.find('\n', start);
    if (end == std::string_view::npos) end = head.size();
    std::string_view line = head.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Empty lines are dropped here, the closing one included; the end of the function writes that
    // one back.
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  if (lines.empty()) {
    return {400, "no request line", ""};
  }
  const std::string_view requestLine = lines.front();
  const std::size_t firstSpace = requestLine.find(' ');
  const std::size_t lastSpace = requestLine.rfind(' ');
  // With a single space both searches find the same position, so that line is refused as well as
  // one with no space.
  if (firstSpace == std::string_view::npos || lastSpace == firstSpace) {
    return {400, "the request line is not method, target and version", ""};
  }
  if (requestLine.size() > kMaxRequestLineBytes) {
    return {414, "the request line is too long", ""};
  }
  // The target is everything between the first and the last space. The version is copied below
  // with its leading space, since that substring starts at lastSpace.
  const std::string target = EscapedQuery(OriginForm(requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1)));
  std::string text = std::string(requestLine.substr(0, firstSpace)) + " " + target +
                     std::string(requestLine.substr(lastSpace)) + "\r\n";
  std::optional<std::string> length;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::size_t colon = line.find(':');
    // A line that starts with a space or tab would continue the field above it; it is refused, not
    // joined. Empty lines are already gone, so front() has a character to read.
    if (line.front() == ' ' || line.front() == '\t' || colon == std::string_view::npos || colon == 0) {
      return {400, "a header field is not name: value", ""};
    }
    if (!EqualsNoCase(line.substr(0, colon), "Content-Length")) {
      text.append(line).append("\r\n");
      continue;
    }
    // "5, 5" is one length said twice; each value must be the same number.
    std::string_view values = line.substr(colon + 1);
    while (true) {
      const std::size_t comma = values.find(',');
      const std::string_view value = Trimmed(values.substr(0, comma));
      if (value.empty() || !std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); })) {
        return {400, "Content-Length is not a number", ""};
      }
      // The values are compared as text, so "5, 5" passes but "5, 05" is refused. length outlives
      // the loop over lines, so values in separate fields are held to the same rule.
      if (length && *length != value) {
        return {400, "Content-Length is given with different values", ""};
      }
      length = std::string(value);
      if (comma == std::string_view::npos) break;
      values.remove_prefix(comma + 1);
    }
  }
  // The merged field comes after all the others, whatever its place in the request.
  if (length) {
    text += "Content-Length: " + *length + "\r\n";
  }
  text += "\r\n";
  return {0, "", text};
}

}  // namespace quellox::server
