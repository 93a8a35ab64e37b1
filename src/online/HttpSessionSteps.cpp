#include "online/HttpSessionSteps.h"

#include <bit>

#include "system/Version.h"

namespace quellox {

bool HasAutomaticProxy(OsVersion version) { return version.Major > 6 || (version.Major == 6 && version.Minor >= 3); }

std::string UserAgentFor(OsVersion version) {
  return std::string("Quellox/") + kSoftVersion + " (Windows NT " + std::to_string(version.Major) + "." +
         std::to_string(version.Minor) + ")";
}

SessionProxy ChooseSessionProxy(OsVersion version, const UserProxySettings& user) {
  if (HasAutomaticProxy(version)) return {ProxyAccess::Automatic, {}, {}};
  if (!user.Proxy.empty()) return {ProxyAccess::Named, user.Proxy, user.Bypass};
  return {ProxyAccess::Default, {}, {}};
}

bool AsksProxyForUrl(OsVersion version, const UserProxySettings& user) {
  return !HasAutomaticProxy(version) && (user.AutoDetect || !user.AutoConfigUrl.empty());
}

unsigned FewerProtocols(unsigned flags) {
  if (std::popcount(flags) <= 1) return 0;
  return flags & ~std::bit_floor(flags);
}

std::optional<int> SendThroughSteps(HttpSessionSteps& steps) {
  const OsVersion version = steps.Version();
  const UserProxySettings user = steps.UserProxy();
  if (!steps.OpenSession(ChooseSessionProxy(version, user), UserAgentFor(version))) return std::nullopt;
  // Windows 7 speaks TLS 1.1 and 1.2 only when asked, and refuses a flag it does not know
  // (1.3) instead of ignoring it.
  for (unsigned flags = kAllTls; flags != 0; flags = FewerProtocols(flags)) {
    if (steps.SetSecureProtocols(flags) != kErrorInvalidParameter) break;
  }
  std::string proxy;
  if (AsksProxyForUrl(version, user)) {
    // Nothing found: the proxy named by hand, if any, is already the session's.
    proxy = steps.ProxyForUrl(user.AutoDetect, user.AutoConfigUrl).value_or(std::string());
  }
  if (!steps.OpenRequest(proxy)) return std::nullopt;
  std::optional<int> status = steps.Send();
  // Once: a proxy that still refuses the user's logon will not take it on a second try.
  if (status == kProxyAuthRequired && steps.UseLogonCredentials()) status = steps.Send();
  return status;
}

}  // namespace quellox
