// The steps of one request as WinHTTP takes them, under the Windows transport's decisions
// (online/HttpSessionSteps.h), so the simulator can play the systems and networks that
// Wine cannot: Windows 7 and 10, a proxy that wants the user's logon, a network reached
// only through a configuration script.
#pragma once

#include <optional>
#include <string>

namespace quellox {

struct OsVersion {
  unsigned Major = 0;
  unsigned Minor = 0;
};

// The user's proxy settings (Internet Options).
struct UserProxySettings {
  bool AutoDetect = false;    // WPAD
  std::string AutoConfigUrl;  // a PAC script
  std::string Proxy;          // a proxy named by hand
  std::string Bypass;
};

enum class ProxyAccess { Automatic, Named, Default };

struct SessionProxy {
  ProxyAccess Access = ProxyAccess::Default;
  std::string Proxy;
  std::string Bypass;
  friend bool operator==(const SessionProxy&, const SessionProxy&) = default;
};

// WINHTTP_FLAG_SECURE_PROTOCOL_* values.
inline constexpr unsigned kTls10 = 0x80;
inline constexpr unsigned kTls11 = 0x200;
inline constexpr unsigned kTls12 = 0x800;
inline constexpr unsigned kTls13 = 0x2000;
inline constexpr unsigned kAllTls = kTls10 | kTls11 | kTls12 | kTls13;
// ERROR_INVALID_PARAMETER: the system does not know one of the flags.
inline constexpr unsigned long kErrorInvalidParameter = 87;

class HttpSessionSteps {
 public:
  virtual ~HttpSessionSteps() = default;
  virtual OsVersion Version() = 0;
  virtual UserProxySettings UserProxy() = 0;
  // WinHttpOpen with this proxy and agent.
  virtual bool OpenSession(const SessionProxy& proxy, const std::string& userAgent) = 0;
  // WINHTTP_OPTION_SECURE_PROTOCOLS on the session: 0 when taken, else the error.
  virtual unsigned long SetSecureProtocols(unsigned flags) = 0;
  // WinHttpGetProxyForUrl with detection and/or the script: the proxy to use, empty for
  // none (go direct); nullopt when nothing could be found out.
  virtual std::optional<std::string> ProxyForUrl(bool autoDetect, const std::string& scriptUrl) = 0;
  // Connects and opens the request, through `proxy` when it is not empty.
  virtual bool OpenRequest(const std::string& proxy) = 0;
  // Sends the request and takes the reply's headers: its status, nullopt on failure.
  virtual std::optional<int> Send() = 0;
  // The logged-on user's credentials for the proxy (autologon at the low security level,
  // WinHttpSetCredentials with no name and password): false when the proxy offers no
  // scheme that can take them.
  virtual bool UseLogonCredentials() = 0;
};

}  // namespace quellox
