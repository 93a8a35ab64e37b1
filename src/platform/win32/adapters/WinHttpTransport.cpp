#include "platform/win32/adapters/WinHttpTransport.h"

// clang-format off
#include "platform/win32/adapters/WindowsApi.h"
#include <winhttp.h>
// clang-format on

#include <algorithm>
#include <string_view>

#include "platform/win32/adapters/Handles.h"
#include "platform/win32/adapters/Utf16.h"

namespace quellox {

namespace {

struct InternetTraits {
  using Value = HINTERNET;
  static constexpr Value kNone = nullptr;
  static bool IsValid(Value value) { return value != nullptr; }
  static void Close(Value value) { ::WinHttpCloseHandle(value); }
};
using InternetHandle = UniqueResource<InternetTraits>;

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

// The proxy the user set in the Internet Options, as browsers use it. A proxy named
// there is taken as it is; otherwise Windows 8.1 and later resolve the rest of those
// options (automatic detection, a configuration script) themselves, and older systems
// fall back to WinHTTP's own machine-wide setting.
InternetHandle OpenSession() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user{};
  if (::WinHttpGetIEProxyConfigForCurrentUser(&user)) {
    const std::wstring proxy = user.lpszProxy ? user.lpszProxy : L"";
    const std::wstring bypass = user.lpszProxyBypass ? user.lpszProxyBypass : L"";
    for (LPWSTR text : {user.lpszAutoConfigUrl, user.lpszProxy, user.lpszProxyBypass}) {
      if (text) ::GlobalFree(text);
    }
    if (!proxy.empty()) {
      return InternetHandle(::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.c_str(),
                                          bypass.empty() ? WINHTTP_NO_PROXY_BYPASS : bypass.c_str(), 0));
    }
  }
  InternetHandle session(
      ::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (session) {
    return session;
  }
  return InternetHandle(
      ::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
}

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
  // No agent name of our own: the request goes out without a User-Agent line.
  InternetHandle session = OpenSession();
  if (!session) {
    return std::nullopt;
  }
  const int readTimeout = std::max(request.ReadTimeoutMs, 1);
  // Name resolution and connecting keep the system's defaults; sending and every wait
  // for the reply are limited by the read time-out.
  if (!::WinHttpSetTimeouts(session.Get(), 0, 60000, readTimeout, readTimeout)) {
    return std::nullopt;
  }
  InternetHandle connection(::WinHttpConnect(session.Get(), parts.Host.c_str(), parts.Port, 0));
  if (!connection) {
    return std::nullopt;
  }
  InternetHandle requestHandle(::WinHttpOpenRequest(connection.Get(), L"GET", parts.PathAndQuery.c_str(), nullptr,
                                                    WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                    parts.Secure ? WINHTTP_FLAG_SECURE : 0));
  if (!requestHandle) {
    return std::nullopt;
  }
  // Wine honours only this one of the reply time-outs, and only on the request.
  DWORD receiveTimeout = static_cast<DWORD>(readTimeout);
  ::WinHttpSetOption(requestHandle.Get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &receiveTimeout,
                     sizeof(receiveTimeout));
  ::WinHttpSetOption(requestHandle.Get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &receiveTimeout, sizeof(receiveTimeout));

  if (!::WinHttpSendRequest(requestHandle.Get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            headers.empty() ? 0 : static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
    return std::nullopt;
  }
  if (!::WinHttpReceiveResponse(requestHandle.Get(), nullptr) || Overdue(request, started)) {
    return std::nullopt;
  }
  DWORD status = 0;
  DWORD statusSize = sizeof(status);
  if (!::WinHttpQueryHeaders(requestHandle.Get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize, WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }

  HttpResponse response;
  response.Status = static_cast<int>(status);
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
    if (!::WinHttpQueryDataAvailable(requestHandle.Get(), &available)) {
      return std::nullopt;
    }
    if (available == 0) {
      break;
    }
    wanted = std::min<std::size_t>(wanted, available);
    DWORD read = 0;
    if (!::WinHttpReadData(requestHandle.Get(), buffer, static_cast<DWORD>(wanted), &read)) {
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
