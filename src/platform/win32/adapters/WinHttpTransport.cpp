#include "platform/win32/adapters/WinHttpTransport.h"

// clang-format off
#include "platform/win32/adapters/WindowsApi.h"
#include <winhttp.h>
// clang-format on

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "online/HttpSessionSteps.h"
#include "platform/win32/adapters/Handles.h"
#include "platform/win32/adapters/Utf16.h"

namespace quellox {

namespace {

using InternetHandle = UniqueResource<CloseWith<HINTERNET, ::WinHttpCloseHandle>>;

// WINHTTP_AUTOLOGON_SECURITY_LEVEL_PROXY_ONLY, which older headers lack.
constexpr DWORD kAutologonProxyOnly = 3;

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

struct UrlParts {
  std::wstring Host;
  std::wstring PathAndQuery;
  INTERNET_PORT Port = 0;
  bool Secure = false;
};

bool CrackUrl(const std::wstring& url, UrlParts& parts) {
  URL_COMPONENTS components{};
  components.dwStructSize = sizeof(components);
  components.dwSchemeLength = static_cast<DWORD>(-1);
  components.dwHostNameLength = static_cast<DWORD>(-1);
  components.dwUrlPathLength = static_cast<DWORD>(-1);
  components.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!::WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &components)) {
    return false;
  }
  if (components.nScheme != INTERNET_SCHEME_HTTP && components.nScheme != INTERNET_SCHEME_HTTPS) {
    return false;
  }
  if (components.lpszHostName == nullptr || components.dwHostNameLength == 0) {
    return false;
  }
  parts.Host.assign(components.lpszHostName, components.dwHostNameLength);
  if (components.lpszUrlPath != nullptr) {
    parts.PathAndQuery.assign(components.lpszUrlPath, components.dwUrlPathLength);
  }
  if (components.lpszExtraInfo != nullptr) {
    parts.PathAndQuery.append(components.lpszExtraInfo, components.dwExtraInfoLength);
  }
  if (parts.PathAndQuery.empty() || parts.PathAndQuery[0] != L'/') {
    parts.PathAndQuery.insert(0, 1, L'/');
  }
  parts.Port = components.nPort;
  parts.Secure = components.nScheme == INTERNET_SCHEME_HTTPS;
  return true;
}

// The system's own version: GetVersionExW answers what the manifest admits to.
OsVersion SystemVersion() {
  using RtlGetVersionFn = LONG(WINAPI*)(PRTL_OSVERSIONINFOW);
  RTL_OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  const auto get =
      ntdll == nullptr
          ? nullptr
          : reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")));
  if (get == nullptr || get(&info) != 0) return {6, 1};
  return {info.dwMajorVersion, info.dwMinorVersion};
}

std::string TakeGlobalText(LPWSTR text) {
  if (text == nullptr) return {};
  std::string utf8 = ToUtf8(text);
  ::GlobalFree(text);
  return utf8;
}

// The steps of one request on WinHTTP, with the handles they open.
class WinHttpSteps final : public HttpSessionSteps {
 public:
  WinHttpSteps(const UrlParts& parts, std::wstring url, const std::wstring& headers, int readTimeoutMs)
      : parts_(parts), url_(std::move(url)), headers_(headers), readTimeoutMs_(readTimeoutMs) {}

  OsVersion Version() override { return SystemVersion(); }

  UserProxySettings UserProxy() override {
    UserProxySettings settings;
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user{};
    if (!::WinHttpGetIEProxyConfigForCurrentUser(&user)) return settings;
    settings.AutoDetect = user.fAutoDetect != FALSE;
    settings.AutoConfigUrl = TakeGlobalText(user.lpszAutoConfigUrl);
    settings.Proxy = TakeGlobalText(user.lpszProxy);
    settings.Bypass = TakeGlobalText(user.lpszProxyBypass);
    return settings;
  }

  bool OpenSession(const SessionProxy& proxy, const std::string& userAgent) override {
    const std::wstring agent = ToUtf16(userAgent);
    const std::wstring name = ToUtf16(proxy.Proxy);
    const std::wstring bypass = ToUtf16(proxy.Bypass);
    DWORD access = WINHTTP_ACCESS_TYPE_DEFAULT_PROXY;
    if (proxy.Access == ProxyAccess::Automatic) access = WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY;
    if (proxy.Access == ProxyAccess::Named) access = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    session_.Reset(::WinHttpOpen(
        agent.c_str(), access, access == WINHTTP_ACCESS_TYPE_NAMED_PROXY ? name.c_str() : WINHTTP_NO_PROXY_NAME,
        access == WINHTTP_ACCESS_TYPE_NAMED_PROXY && !bypass.empty() ? bypass.c_str() : WINHTTP_NO_PROXY_BYPASS, 0));
    // Name resolution and connecting keep the system's defaults; sending and every wait
    // for the reply are limited by the read time-out.
    return session_ && ::WinHttpSetTimeouts(session_.Get(), 0, 60000, readTimeoutMs_, readTimeoutMs_);
  }

  unsigned long SetSecureProtocols(unsigned flags) override {
    DWORD value = flags;
    if (!::WinHttpSetOption(session_.Get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &value, sizeof(value))) {
      return ::GetLastError();
    }
    protocols_ = flags;
    return 0;
  }

  std::optional<std::string> ProxyForUrl(bool autoDetect, const std::string& scriptUrl) override {
    const std::wstring script = ToUtf16(scriptUrl);
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (autoDetect) {
      options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
      options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (!script.empty()) {
      options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
      options.lpszAutoConfigUrl = script.c_str();
    }
    // The script's server may want the user's logon too.
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    if (!::WinHttpGetProxyForUrl(session_.Get(), url_.c_str(), &options, &info)) return std::nullopt;
    std::string proxy = TakeGlobalText(info.lpszProxy);
    TakeGlobalText(info.lpszProxyBypass);
    if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) proxy.clear();
    return proxy;
  }

  bool OpenRequest(const std::string& proxy) override {
    connection_.Reset(::WinHttpConnect(session_.Get(), parts_.Host.c_str(), parts_.Port, 0));
    if (!connection_) return false;
    request_.Reset(::WinHttpOpenRequest(connection_.Get(), L"GET", parts_.PathAndQuery.c_str(), nullptr,
                                        WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                        parts_.Secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request_) return false;
    // Wine honours only this one of the reply time-outs, and only on the request.
    DWORD receiveTimeout = static_cast<DWORD>(readTimeoutMs_);
    ::WinHttpSetOption(request_.Get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &receiveTimeout,
                       sizeof(receiveTimeout));
    ::WinHttpSetOption(request_.Get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &receiveTimeout, sizeof(receiveTimeout));
    if (proxy.empty()) return true;
    std::wstring name = ToUtf16(proxy);
    WINHTTP_PROXY_INFO info{};
    info.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    info.lpszProxy = name.data();
    return ::WinHttpSetOption(request_.Get(), WINHTTP_OPTION_PROXY, &info, sizeof(info)) != FALSE;
  }

  std::optional<int> Send() override {
    if (!::WinHttpSendRequest(request_.Get(), headers_.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers_.c_str(),
                              headers_.empty() ? 0 : static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !::WinHttpReceiveResponse(request_.Get(), nullptr)) {
      return std::nullopt;
    }
    DWORD status = 0;
    DWORD statusSize = sizeof(status);
    if (!::WinHttpQueryHeaders(request_.Get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize, WINHTTP_NO_HEADER_INDEX)) {
      return std::nullopt;
    }
    return static_cast<int>(status);
  }

  bool UseLogonCredentials() override {
    DWORD supported = 0;
    DWORD first = 0;
    DWORD target = 0;
    if (!::WinHttpQueryAuthSchemes(request_.Get(), &supported, &first, &target)) return false;
    // Only these two can take the logon without a name and password of ours.
    DWORD scheme = 0;
    if (supported & WINHTTP_AUTH_SCHEME_NEGOTIATE) {
      scheme = WINHTTP_AUTH_SCHEME_NEGOTIATE;
    } else if (supported & WINHTTP_AUTH_SCHEME_NTLM) {
      scheme = WINHTTP_AUTH_SCHEME_NTLM;
    } else {
      return false;
    }
    // The user's logon goes to the proxy that asked, never to a server: the update server
    // speaks plain HTTP, and anyone on the way could ask for it to take the answer. Systems
    // before the proxy-only level know only the level that sends it to any server.
    DWORD policy = kAutologonProxyOnly;
    if (!::WinHttpSetOption(request_.Get(), WINHTTP_OPTION_AUTOLOGON_POLICY, &policy, sizeof(policy))) {
      policy = WINHTTP_AUTOLOGON_SECURITY_LEVEL_LOW;
      ::WinHttpSetOption(request_.Get(), WINHTTP_OPTION_AUTOLOGON_POLICY, &policy, sizeof(policy));
    }
    return ::WinHttpSetCredentials(request_.Get(), WINHTTP_AUTH_TARGET_PROXY, scheme, nullptr, nullptr, nullptr) !=
           FALSE;
  }

  HINTERNET Request() const { return request_.Get(); }
  unsigned Protocols() const { return protocols_; }

 private:
  const UrlParts& parts_;
  std::wstring url_;
  const std::wstring& headers_;
  int readTimeoutMs_;
  InternetHandle session_;
  InternetHandle connection_;
  InternetHandle request_;
  unsigned protocols_ = 0;
};

// Past the whole request's time limit, or nobody waits for the answer any more.
bool Overdue(const HttpRequest& request, ULONGLONG started) {
  if (request.Abandoned && request.Abandoned->load()) {
    return true;
  }
  return request.TotalTimeoutMs > 0 && ::GetTickCount64() - started >= static_cast<ULONGLONG>(request.TotalTimeoutMs);
}

}  // namespace

std::optional<HttpResponse> WinHttpTransport::Get(const HttpRequest& request) {
  // A line break in a header would let a URL from the server add headers of its own.
  std::wstring headers;
  for (const auto& [name, value] : request.Headers) {
    if (name.empty() || HasLineBreak(name) || HasLineBreak(value)) {
      return std::nullopt;
    }
    headers += ToUtf16(name + ": " + value);
    headers += L"\r\n";
  }
  if (request.Url.empty() || HasLineBreak(request.Url)) {
    return std::nullopt;
  }
  UrlParts parts;
  if (!CrackUrl(ToUtf16(request.Url), parts)) {
    return std::nullopt;
  }

  const ULONGLONG started = ::GetTickCount64();
  const std::wstring wideUrl = ToUtf16(request.Url);
  WinHttpSteps steps(parts, wideUrl, headers, std::max(request.ReadTimeoutMs, 1));
  const std::optional<int> status = SendThroughSteps(steps);
  lastProtocols_.store(steps.Protocols(), std::memory_order_relaxed);
  if (!status || Overdue(request, started)) {
    return std::nullopt;
  }
  const HINTERNET requestHandle = steps.Request();

  HttpResponse response;
  response.Status = *status;
  char buffer[16384];
  for (;;) {
    // A server that drips its body never lets a single wait time out.
    if (Overdue(request, started)) {
      return std::nullopt;
    }
    std::size_t wanted = sizeof(buffer);
    if (request.MaxBodyBytes != 0) {
      wanted = std::min(wanted, request.MaxBodyBytes - response.Body.size());
      if (wanted == 0) {
        break;  // the rest is not wanted; closing the request drops it
      }
    }
    // Asking first for what has arrived returns with each piece; a read of a larger
    // amount may wait for all of it.
    DWORD available = 0;
    if (!::WinHttpQueryDataAvailable(requestHandle, &available)) {
      return std::nullopt;
    }
    if (available == 0) {
      break;
    }
    wanted = std::min<std::size_t>(wanted, available);
    DWORD read = 0;
    if (!::WinHttpReadData(requestHandle, buffer, static_cast<DWORD>(wanted), &read)) {
      return std::nullopt;
    }
    if (read == 0) {
      break;
    }
    response.Body.append(buffer, read);
  }
  return response;
}

}  // namespace quellox
