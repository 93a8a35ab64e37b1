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

std::optional<AddressRanges> AddressRanges::Parse(std::string_view text) {
  AddressRanges parsed;
  for (bool more = true; more;) {
    const std::size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    more = comma != std::string_view::npos;
    text = more ? text.substr(comma + 1) : std::string_view();
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    const std::size_t slash = item.find('/');
    const auto base = ParseAddress(item.substr(0, slash));
    if (!base) {
      return std::nullopt;
    }
    Range range;
    range.Base = *base;
    const bool ipv4 = IsMappedIpv4(*base) && item.substr(0, slash).find(':') == std::string_view::npos;
    if (slash != std::string_view::npos) {
      const std::string bits(item.substr(slash + 1));
      const int most = ipv4 ? 32 : 128;
      if (bits.empty() || bits.size() > 3 || bits.find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(bits) > most) {
        return std::nullopt;
      }
      range.PrefixBits = std::stoi(bits) + (ipv4 ? 96 : 0);
    }
    parsed.ranges_.push_back(range);
  }
  return parsed;
}

bool AddressRanges::Holds(std::string_view address) const {
  const auto bytes = ParseAddress(address);
  if (!bytes) {
    return false;
  }
  for (const Range& range : ranges_) {
    bool same = true;
    for (int bit = 0; bit < range.PrefixBits && same; ++bit) {
      const int mask = 0x80 >> (bit % 8);
      same = ((*bytes)[static_cast<std::size_t>(bit / 8)] & mask) ==
             (range.Base[static_cast<std::size_t>(bit / 8)] & mask);
    }
    if (same) {
      return true;
    }
  }
  return false;
}

std::optional<std::string> ForwardedClient(std::string_view forwardedFor, std::string_view realIp,
                                           const AddressRanges& trusted) {
  std::vector<std::string_view> chain;
  while (!forwardedFor.empty()) {
    const std::size_t comma = forwardedFor.find(',');
    chain.push_back(forwardedFor.substr(0, comma));
    forwardedFor = comma == std::string_view::npos ? std::string_view() : forwardedFor.substr(comma + 1);
  }
  chain.push_back(realIp);
  std::optional<std::string> leftmost;
  for (auto entry = chain.rbegin(); entry != chain.rend(); ++entry) {
    std::string_view address = *entry;
    while (!address.empty() && (address.front() == ' ' || address.front() == '\t')) address.remove_prefix(1);
    while (!address.empty() && (address.back() == ' ' || address.back() == '\t')) address.remove_suffix(1);
    if (!ParseAddress(address)) {
      return std::nullopt;
    }
    if (!trusted.Holds(address)) {
      return std::string(address);
    }
    leftmost = std::string(address);
  }
  // Every hop is a proxy of ours: the first one is the client.
  return leftmost;
}

bool IsSameAddress(std::string_view first, std::string_view second) {
  const auto one = ParseAddress(first);
  const auto other = ParseAddress(second);
  return one && other && *one == *other;
}

}  // namespace quellox::server
