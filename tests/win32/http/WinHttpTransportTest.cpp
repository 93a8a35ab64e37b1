// The WinHTTP transport against the contract's server on the Linux side
// (tests/common/http/with-test-server), and the proxy only Windows has a setting for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "HttpTransportContract.h"
#include "platform/win32/adapters/WinHttpTransport.h"
#include "platform/win32/adapters/WindowsApi.h"

namespace quellox {

INSTANTIATE_TYPED_TEST_SUITE_P(WinHttp, HttpTransportContract, WinHttpTransport);

namespace {

// The proxy a user sets in the Internet Options is used. The options keep it in the
// connection settings blob: a header (format 0x46, a change counter, flags: 1 direct,
// 2 named proxy), then the proxy and the bypass list, each as a length and ANSI text,
// then an empty automatic configuration URL.
class UserProxyTest : public ::testing::Test {
 protected:
  static constexpr const wchar_t* kConnections =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

  static void AppendDword(std::string& blob, DWORD value) {
    blob.append(reinterpret_cast<const char*>(&value), sizeof(value));
  }

  void SetUp() override {
    const char* base = std::getenv("QUELLOX_TEST_HTTP");
    ASSERT_TRUE(base) << "QUELLOX_TEST_HTTP is not set: run through tests/common/http/with-test-server";
    const std::string proxy = std::string(base).substr(std::string(base).find("//") + 2);
    std::string blob;
    AppendDword(blob, 0x46);
    AppendDword(blob, 1);
    AppendDword(blob, 1 | 2);
    AppendDword(blob, static_cast<DWORD>(proxy.size()));
    blob += proxy;
    AppendDword(blob, 0);
    AppendDword(blob, 0);
    blob.append(32, '\0');
    const LSTATUS saved = ::RegSetKeyValueW(HKEY_CURRENT_USER, kConnections, L"DefaultConnectionSettings", REG_BINARY,
                                            blob.data(), static_cast<DWORD>(blob.size()));
    ASSERT_EQ(saved, ERROR_SUCCESS);
  }

  void TearDown() override { ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kConnections, L"DefaultConnectionSettings"); }

  WinHttpTransport http_;
};

// The session says who asks, with the system's real version, and asks for TLS 1.2 (Windows
// 7 speaks it only when asked).
TEST(WinHttpSessionTest, SessionSaysWhoAsksAndAsksForTls12) {
  const char* base = std::getenv("QUELLOX_TEST_HTTP");
  ASSERT_TRUE(base) << "QUELLOX_TEST_HTTP is not set: run through tests/common/http/with-test-server";
  WinHttpTransport http;
  HttpRequest request;
  request.Url = std::string(base) + "/echo";
  const auto reply = http.Get(request);
  ASSERT_TRUE(reply);
  RTL_OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  using RtlGetVersionFn = LONG(WINAPI*)(PRTL_OSVERSIONINFOW);
  const auto get = reinterpret_cast<RtlGetVersionFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  ASSERT_TRUE(get != nullptr && get(&version) == 0);
  const std::string agent = "User-Agent: Quellox/3.01 (Windows NT " + std::to_string(version.dwMajorVersion) + "." +
                            std::to_string(version.dwMinorVersion) + ")\n";
  EXPECT_NE(reply->Body.find(agent), std::string::npos) << reply->Body;
  EXPECT_NE(http.LastProtocols() & 0x800, 0u) << http.LastProtocols();
}

TEST_F(UserProxyTest, RequestGoesThroughTheUsersProxy) {
  HttpRequest request;
  request.Url = "http://update.quellox.test/checknew.php?act=chknew";
  const auto proxied = http_.Get(request);
  ASSERT_TRUE(proxied) << "the request did not reach the proxy";
  // The absolute URL may carry the default port.
  const std::string& body = proxied->Body;
  EXPECT_TRUE(body.starts_with("proxied http://update.quellox.test")) << body;
  EXPECT_TRUE(body.ends_with("/checknew.php?act=chknew")) << body;
}

}  // namespace
}  // namespace quellox
