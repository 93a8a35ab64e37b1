// WinHTTP's steps as Windows 7 and Windows 10 take them on a scripted network: a proxy that
// wants the user's logon (407), a network reached only through the proxy a configuration
// script or detection names, a server that speaks TLS 1.2 only. Wine has no such proxies,
// no Windows 7, and its WinHTTP takes any TLS flags.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "ports/HttpSession.h"

namespace quellox {

struct SimNetwork {
  OsVersion Version{10, 0};
  UserProxySettings User;
  // The only way out; empty when the server is reached directly.
  std::string RequiredProxy;
  // What the script, or detection where the network has it, names.
  std::string ScriptProxy;
  bool Wpad = false;
  bool ProxyWantsLogon = false;  // answers 407 until the user's credentials come
  bool ProxyTakesLogon = true;   // false: 407 even with them
  bool ServerNeedsTls12 = false;
};

class SimHttpSession final : public HttpSessionSteps {
 public:
  explicit SimHttpSession(SimNetwork network) : network_(std::move(network)) {}

  OsVersion Version() override { return network_.Version; }
  UserProxySettings UserProxy() override { return network_.User; }
  bool OpenSession(const SessionProxy& proxy, const std::string& userAgent) override;
  unsigned long SetSecureProtocols(unsigned flags) override;
  std::optional<std::string> ProxyForUrl(bool autoDetect, const std::string& scriptUrl) override;
  bool OpenRequest(const std::string& proxy) override;
  std::optional<int> Send() override;
  bool UseLogonCredentials() override;

  // Inspection.
  const std::string& UserAgent() const { return userAgent_; }
  const SessionProxy& Session() const { return session_; }
  unsigned Protocols() const { return protocols_; }
  int ProtocolTries() const { return protocolTries_; }
  int Sends() const { return sends_; }

 private:
  bool Windows7() const;
  // The proxy the request goes through; empty: direct.
  std::string Route() const;

  SimNetwork network_;
  std::string userAgent_;
  SessionProxy session_;
  unsigned protocols_ = 0;  // 0: the system's default
  int protocolTries_ = 0;
  std::string requestProxy_;
  bool credentials_ = false;
  int sends_ = 0;
};

}  // namespace quellox
