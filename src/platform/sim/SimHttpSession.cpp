/*
 * Plays the steps of a WinHTTP session against the conditions set in SimNetwork. Opening the
 * session, choosing protocols, opening a request and adding credentials each just store a choice;
 * Send then works out the outcome from all of them, as 200, 407 or no answer.
 */
#include "platform/sim/SimHttpSession.h"

namespace quellox {

bool SimHttpSession::Windows7() const {
  // Windows 7 is version 6.1 and Windows 8 is 6.2, so 6.1 and everything older count here.
  return network_.Version.Major < 6 || (network_.Version.Major == 6 && network_.Version.Minor < 2);
}

bool SimHttpSession::OpenSession(const SessionProxy& proxy, const std::string& userAgent) {
  const bool automaticKnown =
      network_.Version.Major > 6 || (network_.Version.Major == 6 && network_.Version.Minor >= 3);
  // Refused before anything is stored, so the caller can open again with another kind of access.
  if (proxy.Access == ProxyAccess::Automatic && !automaticKnown) return false;
  session_ = proxy;
  userAgent_ = userAgent;
  return true;
}

unsigned long SimHttpSession::SetSecureProtocols(unsigned flags) {
  ++protocolTries_;
  const unsigned known = Windows7() ? kTls10 | kTls11 | kTls12 : kTls10 | kTls11 | kTls12 | kTls13;
  // One unknown flag rejects the whole set and leaves protocols_ as it was.
  if ((flags & ~known) != 0) return kErrorInvalidParameter;
  protocols_ = flags;
  return 0;
}

std::optional<std::string> SimHttpSession::ProxyForUrl(bool autoDetect, const std::string& scriptUrl) {
  if (!scriptUrl.empty() || (autoDetect && network_.Wpad)) return network_.ScriptProxy;
  return std::nullopt;
}

bool SimHttpSession::OpenRequest(const std::string& proxy) {
  requestProxy_ = proxy;
  return true;
}

std::string SimHttpSession::Route() const {
  // A proxy set on the request wins over the session's; an empty one falls back to it.
  if (!requestProxy_.empty()) return requestProxy_;
  switch (session_.Access) {
    case ProxyAccess::Named:
      return session_.Proxy;
    case ProxyAccess::Automatic:
      // From 8.1 on the system reads the user's settings, script and detection included.
      if (!network_.User.Proxy.empty()) return network_.User.Proxy;
      if (!network_.User.AutoConfigUrl.empty() || (network_.User.AutoDetect && network_.Wpad)) {
        return network_.ScriptProxy;
      }
      return {};
    case ProxyAccess::Default:
      return {};  // WinHTTP's own setting, which nobody set
  }
  return {};
}

std::optional<int> SimHttpSession::Send() {
  ++sends_;
  const std::string route = Route();
  if (!network_.RequiredProxy.empty() && route != network_.RequiredProxy) return std::nullopt;
  // Windows 7's WinHTTP speaks TLS 1.0 only unless asked for more.
  const unsigned protocols = protocols_ != 0 ? protocols_ : Windows7() ? kTls10 : kTls10 | kTls11 | kTls12;
  if (network_.ServerNeedsTls12 && (protocols & kTls12) == 0) return std::nullopt;
  // Only a request that goes through a proxy can get 407. Credentials stay set once given, so a
  // second Send after UseLogonCredentials can succeed.
  if (!route.empty() && network_.ProxyWantsLogon && !(credentials_ && network_.ProxyTakesLogon)) return 407;
  return 200;
}

bool SimHttpSession::UseLogonCredentials() {
  credentials_ = true;
  return true;
}

}  // namespace quellox
