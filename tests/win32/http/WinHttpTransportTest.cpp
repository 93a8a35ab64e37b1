// The WinHTTP transport against test_server.py on the Linux side (see with-test-server).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "online/HttpText.h"
#include "platform/win32/adapters/WinHttpTransport.h"
#include "platform/win32/adapters/WindowsApi.h"

namespace quellox {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

class WinHttpTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = Env("QUELLOX_TEST_HTTP");
    if (base_.empty()) GTEST_SKIP() << "QUELLOX_TEST_HTTP is not set: run through tests/win32/http/with-test-server";
  }

  std::optional<HttpResponse> Get(const std::string& path, std::size_t maxBodyBytes = 0, int readTimeoutMs = 5000) {
    HttpRequest request;
    request.Url = base_ + path;
    request.ReadTimeoutMs = readTimeoutMs;
    request.MaxBodyBytes = maxBodyBytes;
    return http_.Get(request);
  }

  std::string base_;
  WinHttpTransport http_;
};

TEST_F(WinHttpTransportTest, SuccessGivesStatusAndBody) {
  const auto response = Get("/ok");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->Status, 200);
  EXPECT_EQ(response->Body, "hello");
}

TEST_F(WinHttpTransportTest, RedirectsAreFollowedToTheFinalReply) {
  for (const char* path : {"/redirect", "/redirect-twice"}) {
    const auto response = Get(path);
    ASSERT_TRUE(response) << path;
    EXPECT_EQ(response->Status, 200) << path;
    EXPECT_EQ(response->Body, "hello") << path;
  }
}

TEST_F(WinHttpTransportTest, ErrorStatusIsReportedNotTurnedIntoFailure) {
  const auto response = Get("/missing");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->Status, 404);
  EXPECT_EQ(response->Body, "not here");
  EXPECT_EQ(HttpGetText(http_, base_ + "/missing", 5000), "");
}

TEST_F(WinHttpTransportTest, RefusedConnectionFails) {
  const std::string closed = Env("QUELLOX_TEST_CLOSED");
  ASSERT_FALSE(closed.empty());
  HttpRequest request;
  request.Url = closed + "/ok";
  EXPECT_FALSE(http_.Get(request));
}

// A server that takes the request and never answers: the read time-out ends the wait.
TEST_F(WinHttpTransportTest, StalledReplyEndsAfterTheReadTimeout) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Get("/stall", 0, 1000));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  EXPECT_LT(waited, std::chrono::seconds(10));
}

// Headers came, then the body stopped half way: the time-out limits that wait too.
TEST_F(WinHttpTransportTest, StalledBodyEndsAfterTheReadTimeout) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Get("/stall-body", 0, 1000));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_LT(waited, std::chrono::seconds(10));
}

// A body that trickles in never lets one wait time out: the whole request's limit, or
// the caller giving up, ends it.
TEST_F(WinHttpTransportTest, DrippingBodyEndsAtTheTotalTimeoutOrWhenAbandoned) {
  HttpRequest limited;
  limited.Url = base_ + "/drip";
  limited.ReadTimeoutMs = 2000;
  limited.TotalTimeoutMs = 500;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(http_.Get(limited));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));

  HttpRequest abandoned;
  abandoned.Url = base_ + "/drip";
  abandoned.ReadTimeoutMs = 2000;
  auto flag = std::make_shared<std::atomic<bool>>(false);
  abandoned.Abandoned = flag;
  std::thread giveUp([flag] {
    ::Sleep(300);
    flag->store(true);
  });
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(http_.Get(abandoned));
  giveUp.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
}

std::string BigBody(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>(i % 251);
  return body;
}

TEST_F(WinHttpTransportTest, LargeBodyIsReadWholeOrCutAtTheLimit) {
  const std::size_t total = 2 * 1024 * 1024;
  const auto whole = Get("/big");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->Body.size(), total);
  EXPECT_TRUE(whole->Body == BigBody(total));

  const auto cut = Get("/big", kMaxReplyBodyBytes);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->Status, 200);
  EXPECT_EQ(cut->Body.size(), kMaxReplyBodyBytes);
  EXPECT_TRUE(cut->Body == BigBody(kMaxReplyBodyBytes));
}

TEST_F(WinHttpTransportTest, ZeroByteStaysInTheBodyAndEndsTheText) {
  const auto response = Get("/zero");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->Body, std::string("ab\0cd", 5));
  EXPECT_EQ(HttpGetText(http_, base_ + "/zero", 5000), "ab");
}

TEST_F(WinHttpTransportTest, ByteOrderMarksArriveAndTheTextDropsThem) {
  const auto response = Get("/bom");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->Body, "\xEF\xBB\xBF\xEF\xBB\xBFx");
  EXPECT_EQ(HttpGetText(http_, base_ + "/bom", 5000), "x");
}

TEST_F(WinHttpTransportTest, ProgramsRequestHeadersAreSentAsGiven) {
  const std::string url = base_ + "/echo?act=chknew&builddate=160706";
  const std::string reply = HttpGetText(http_, url, 5000);
  EXPECT_NE(reply.find("Content-Type: application/x-www-form-urlencoded\n"), std::string::npos) << reply;
  EXPECT_NE(reply.find("Referer: " + url + "\n"), std::string::npos) << reply;
  EXPECT_NE(reply.find("Path: /echo?act=chknew&builddate=160706\n"), std::string::npos) << reply;
}

TEST_F(WinHttpTransportTest, LineBreakInAHeaderOrTheUrlIsRefusedBeforeSending) {
  struct Case {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string UrlTail;
  };
  const Case cases[] = {
      {"value CR LF", {{"Referer", "x\r\nX-Injected: 1"}}, ""},
      {"value LF", {{"Referer", "x\nX-Injected: 1"}}, ""},
      {"name CR", {{"X-A\rX-Injected", "1"}}, ""},
      {"empty name", {{"", "1"}}, ""},
      {"url CR LF", {}, "?a=1\r\nX-Injected: 1"},
  };
  for (const auto& c : cases) {
    HttpRequest request;
    request.Url = base_ + "/echo" + c.UrlTail;
    request.Headers = c.Headers;
    EXPECT_FALSE(http_.Get(request)) << c.Name;
  }
}

TEST_F(WinHttpTransportTest, MalformedOrForeignUrlsFail) {
  for (const char* url : {"", "not a url", "ftp://127.0.0.1/x", "file:///C:/windows/win.ini", "http://"}) {
    HttpRequest request;
    request.Url = url;
    EXPECT_FALSE(http_.Get(request)) << url;
  }
}

// No TLS server here: the https URL is accepted and the transport opens a TLS
// handshake on the port (which the recorder counts, then drops).
TEST_F(WinHttpTransportTest, HttpsUrlStartsATlsHandshake) {
  const std::string tls = Env("QUELLOX_TEST_TLS");
  ASSERT_FALSE(tls.empty());
  HttpRequest request;
  request.Url = tls + "/x";
  request.ReadTimeoutMs = 3000;
  EXPECT_FALSE(http_.Get(request));
  const auto seen = Get("/tls-seen");
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->Body, "1");
}

// The proxy a user sets in the Internet Options is used. The options keep it in the
// connection settings blob: a header (format 0x46, a change counter, flags: 1 direct,
// 2 named proxy), then the proxy and the bypass list, each as a length and ANSI text,
// then an empty automatic configuration URL.
class UserProxyTest : public WinHttpTransportTest {
 protected:
  static constexpr const wchar_t* kConnections =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

  static void AppendDword(std::string& blob, DWORD value) {
    blob.append(reinterpret_cast<const char*>(&value), sizeof(value));
  }

  void SetUp() override {
    WinHttpTransportTest::SetUp();
    if (IsSkipped()) return;
    const std::string proxy = base_.substr(base_.find("//") + 2);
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
};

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
