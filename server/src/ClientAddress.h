// Who an upload comes from, as the hourly limit and the report counts see it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellox::server {

// The key a client's uploads are counted under: an IPv4 address as itself (also when it
// comes IPv4-mapped, ::ffff:192.0.2.1), an IPv6 address by its /64, which one subscriber
// gets whole and can fill with as many addresses as it likes. nullopt for a text that
// is no address.
std::optional<std::string> ClientKey(std::string_view address);

// The network a client key (ClientKey) belongs to, as one subscriber or site gets it: an
// IPv6 /48 (it holds 65,536 /64s), an IPv4 /24. Any other key is its own network.
std::string NetworkKey(std::string_view clientKey);

// Addresses given as "127.0.0.1", "10.0.0.0/8", "2001:db8::/32", several separated by
// commas; an IPv4 range also holds its IPv4-mapped IPv6 form.
class AddressRanges {
 public:
  // nullopt when an item is no address or range.
  static std::optional<AddressRanges> Parse(std::string_view text);
  bool Holds(std::string_view address) const;
  bool Empty() const { return ranges_.empty(); }

 private:
  struct Range {
    std::array<unsigned char, 16> Base{};
    int PrefixBits = 128;
  };
  std::vector<Range> ranges_;
};

// The client's address behind trusted proxies: the chain is X-Forwarded-For's entries
// and then X-Real-IP (what nginx in front saw), read from the right, and the first
// address that no trusted proxy holds is the client; entries left of it may be forged
// and are not read. nullopt when an entry read cannot be read as an address, or there is
// none.
std::optional<std::string> ForwardedClient(std::string_view forwardedFor, std::string_view realIp,
                                           const AddressRanges& trusted);

// Whether two texts name the same address: ::ffff:127.0.0.1 is 127.0.0.1, and an IPv6
// address may be written in several ways.
bool IsSameAddress(std::string_view first, std::string_view second);

}  // namespace quellox::server
