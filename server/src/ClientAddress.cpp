#include "ClientAddress.h"

#include <arpa/inet.h>

#include <array>
#include <cstring>

namespace quellox::server {

namespace {

// An address as the 16 bytes of IPv6, IPv4 mapped into ::ffff:0:0/96.
std::optional<std::array<unsigned char, 16>> ParseAddress(std::string_view text) {
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') {
    text = text.substr(1, text.size() - 2);
  }
  const std::string copy(text);
  if (copy.empty() || copy.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  std::array<unsigned char, 16> bytes{};
  in_addr v4{};
  if (inet_pton(AF_INET, copy.c_str(), &v4) == 1) {
    bytes[10] = bytes[11] = 0xFF;
    std::memcpy(bytes.data() + 12, &v4, 4);
    return bytes;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, copy.c_str(), &v6) == 1) {
    std::memcpy(bytes.data(), &v6, 16);
    return bytes;
  }
  return std::nullopt;
}

bool IsMappedIpv4(const std::array<unsigned char, 16>& bytes) {
  static constexpr unsigned char kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  return std::memcmp(bytes.data(), kPrefix, sizeof kPrefix) == 0;
}

}  // namespace

std::optional<std::string> ClientKey(std::string_view address) {
  auto bytes = ParseAddress(address);
  if (!bytes) {
    return std::nullopt;
  }
  char text[INET6_ADDRSTRLEN] = {};
  if (IsMappedIpv4(*bytes)) {
    inet_ntop(AF_INET, bytes->data() + 12, text, sizeof text);
    return std::string(text);
  }
  std::memset(bytes->data() + 8, 0, 8);
  inet_ntop(AF_INET6, bytes->data(), text, sizeof text);
  return std::string(text) + "/64";
}

std::string NetworkKey(std::string_view clientKey) {
  const bool slash64 = clientKey.ends_with("/64");
  auto bytes = ParseAddress(slash64 ? clientKey.substr(0, clientKey.size() - 3) : clientKey);
  if (!bytes) {
    return std::string(clientKey);
  }
  char text[INET6_ADDRSTRLEN] = {};
  if (IsMappedIpv4(*bytes)) {
    (*bytes)[15] = 0;
    inet_ntop(AF_INET, bytes->data() + 12, text, sizeof text);
    return std::string(text) + "/24";
  }
  std::memset(bytes->data() + 6, 0, 10);
  inet_ntop(AF_INET6, bytes->data(), text, sizeof text);
  return std::string(text) + "/48";
}

bool IsSameAddress(std::string_view first, std::string_view second) {
  const auto one = ParseAddress(first);
  const auto other = ParseAddress(second);
  return one && other && *one == *other;
}

}  // namespace quellox::server
