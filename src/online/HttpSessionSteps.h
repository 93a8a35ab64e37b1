// What the Windows transport decides around one request: which proxy, which TLS versions,
// what it says it is, and the one answer to a proxy that asks who we are.
#pragma once

#include <optional>
#include <string>

#include "ports/HttpSession.h"

namespace quellox {

// WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY exists from Windows 8.1 (6.3) on.
bool HasAutomaticProxy(OsVersion version);

// "Quellox/3.01 (Windows NT 6.1)": some proxies refuse a request without an agent.
std::string UserAgentFor(OsVersion version);

// On 8.1 and later the system resolves all of the user's settings itself. Before that a
// proxy named by hand is given as it is, and a script or detection is asked per URL.
SessionProxy ChooseSessionProxy(OsVersion version, const UserProxySettings& user);
bool AsksProxyForUrl(OsVersion version, const UserProxySettings& user);

// The flags without the newest version among them; 0 when one was left.
unsigned FewerProtocols(unsigned flags);

inline constexpr int kProxyAuthRequired = 407;

// The request through the steps: the final status, nullopt when it could not be sent.
std::optional<int> SendThroughSteps(HttpSessionSteps& steps);

}  // namespace quellox
