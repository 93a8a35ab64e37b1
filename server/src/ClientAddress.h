// Who an upload comes from, as the hourly limit and the report counts see it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quellox::server {

// The key a client's uploads are counted under: an IPv4 address as itself (also when it
// comes IPv4-mapped, ::ffff:192.0.2.1), an IPv6 address by its /64, which one subscriber
// gets whole and can fill with as many addresses as it likes. nullopt for a text that
// is no address.
std::optional<std::string> ClientKey(std::string_view address);

// The network a client key (ClientKey) belongs to, as one subscriber or site gets it: an
// IPv6 /48 (it holds 65,536 /64s), an IPv4 /24. Any other key is its own network.
std::string NetworkKey(std::string_view clientKey);

// Whether two texts name the same address: ::ffff:127.0.0.1 is 127.0.0.1, and an IPv6
// address may be written in several ways.
bool IsSameAddress(std::string_view first, std::string_view second);

}  // namespace quellox::server
