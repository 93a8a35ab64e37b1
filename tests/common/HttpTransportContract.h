// What every HttpTransport must do, as one typed suite against the pages of
// tests/common/http/test_server.py. Each adapter's test program instantiates it with its
// own transport type (INSTANTIATE_TYPED_TEST_SUITE_P) and runs through
// tests/common/http/with-test-server, which puts the server's addresses in the environment.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "online/HttpText.h"
#include "ports/HttpTransport.h"

namespace quellox {

// The tests share two ways to fetch a page: Get shows the transport's raw reply, and Text shows
// what HttpGetText makes of it. Many tests use both on one path to pin down which layer does what.
template <typename Transport>
class HttpTransportContract : public ::testing::Test {
 protected:
  using Clock = std::chrono::steady_clock;

  static std::string Env(const char* name) {
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    const char* value = std::getenv(name);
    return value ? value : "";
  }

  // A fatal failure here makes gtest skip the test body, so a missing server shows as this one
  // message and not as a string of failed requests.
  void SetUp() override {
    base_ = Env("QUELLOX_TEST_HTTP");
    ASSERT_FALSE(base_.empty()) << "QUELLOX_TEST_HTTP is not set: run through tests/common/http/with-test-server";
  }

  std::string Url(const std::string& path) const { return base_ + path; }

  // A maxBodyBytes of 0 stands for no limit: the test of /big relies on it to get 2 MiB whole.
  HttpResult Get(const std::string& path, std::size_t maxBodyBytes = 0, int readTimeoutMs = 5000) {
    HttpRequest request;
    request.Url = Url(path);
    request.ReadTimeoutMs = readTimeoutMs;
    request.MaxBodyBytes = maxBodyBytes;
    return transport_.Get(request);
  }

  // What the program makes of the page: HttpGetText over this transport.
  std::string Text(const std::string& path, int readTimeoutMs = 5000) {
    return HttpGetText(transport_, Url(path), readTimeoutMs);
  }

  // Clock is steady, so a change of the system time during a test cannot distort the measured
  // wait.
  static std::chrono::milliseconds Since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  }

  // The pattern repeats every 251 bytes, a prime, so it does not line up with blocks of 1024 or
  // 4096: a block lost, doubled or swapped changes the body even when its size is right. It has to
  // match what the server sends for /big.
  static std::string BinaryBody(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>(i % 251);
    return body;
  }

  std::string base_;
  // gtest builds a new fixture for each test, so no transport is carried over from one test to the
  // next.
  Transport transport_;
};

TYPED_TEST_SUITE_P(HttpTransportContract);

TYPED_TEST_P(HttpTransportContract, SuccessGivesStatusAndBody) {
  // The fixture is a dependent base class in a typed test, so its members are found only through
  // this->.
  const auto response = this->Get("/ok");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->Status, 200);
  EXPECT_EQ(response->Body, "hello");
  EXPECT_EQ(this->Text("/ok"), "hello");
}

TYPED_TEST_P(HttpTransportContract, RedirectsAreFollowedToTheFinalReply) {
  for (const char* path : {"/redirect", "/redirect-twice"}) {
    const auto response = this->Get(path);
    ASSERT_TRUE(response) << path;
    EXPECT_EQ(response->Status, 200) << path;
    EXPECT_EQ(response->Body, "hello") << path;
    EXPECT_EQ(this->Text(path), "hello") << path;
  }
}

// The transport hands over any status with its body; the text takes only a 2xx one.
TYPED_TEST_P(HttpTransportContract, ErrorStatusIsReportedNotTurnedIntoFailure) {
  struct Case {
    const char* Path;
    int Status;
    const char* Body;
  };
  // The /error body reads like a real answer, which shows that the text is emptied because of the
  // status and not because of the content.
  for (const Case& c :
       {Case{"/missing", 404, "not here"}, Case{"/error", 500, "shouldupdate=1;"}, Case{"/empty", 204, ""}}) {
    const auto response = this->Get(c.Path);
    ASSERT_TRUE(response) << c.Path;
    EXPECT_EQ(response->Status, c.Status) << c.Path;
    EXPECT_EQ(response->Body, c.Body) << c.Path;
    EXPECT_EQ(this->Text(c.Path), "") << c.Path;
  }
}

TYPED_TEST_P(HttpTransportContract, RefusedConnectionFails) {
  const std::string closed = this->Env("QUELLOX_TEST_CLOSED");
  ASSERT_FALSE(closed.empty());
  HttpRequest request;
  request.Url = closed + "/ok";
  EXPECT_FALSE(this->transport_.Get(request));
  // HttpGetText has no separate sign for failure: a refused connection gives the same empty text
  // as an error status.
  EXPECT_EQ(HttpGetText(this->transport_, closed + "/ok", 5000), "");
}

TYPED_TEST_P(HttpTransportContract, MalformedOrForeignUrlsFail) {
  // In turn: nothing at all, no scheme, a foreign scheme, local files in Windows and Unix form,
  // and a scheme without a host.
  for (const char* url :
       {"", "not a url", "ftp://127.0.0.1/x", "file:///C:/windows/win.ini", "file:///etc/hostname", "http://"}) {
    HttpRequest request;
    request.Url = url;
    EXPECT_FALSE(this->transport_.Get(request)) << url;
    EXPECT_EQ(HttpGetText(this->transport_, url, 5000), "") << url;
  }
}

TYPED_TEST_P(HttpTransportContract, ProgramsRequestHeadersAreSentAsGiven) {
  const std::string url = this->Url("/echo?act=chknew&builddate=160706");
  // This goes through HttpGetText because the headers under test are added there; the fixture's
  // Get sets none.
  const std::string reply = HttpGetText(this->transport_, url, 5000);
  // The line feed in the searched text makes sure the value ends there, with nothing added behind
  // it.
  EXPECT_NE(reply.find("Content-Type: application/x-www-form-urlencoded\n"), std::string::npos) << reply;
  EXPECT_NE(reply.find("Referer: " + url + "\n"), std::string::npos) << reply;
  EXPECT_NE(reply.find("Path: /echo?act=chknew&builddate=160706\n"), std::string::npos) << reply;
}

// A URL from the server ends up in the Referer: a line break there must not add headers.
TYPED_TEST_P(HttpTransportContract, LineBreakInAHeaderOrTheUrlIsRefusedBeforeSending) {
  struct Case {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string UrlTail;
  };
  // The first four cases put the fault in a header's value or name, the last two in the URL
  // itself. /echo answers ordinary requests, so a failure here comes from the refusal and not from
  // the page.
  const Case cases[] = {
      {"value CR LF", {{"Referer", "x\r\nX-Injected: 1"}}, ""},
      {"value LF", {{"Referer", "x\nX-Injected: 1"}}, ""},
      {"name CR", {{"X-A\rX-Injected", "1"}}, ""},
      {"empty name", {{"", "1"}}, ""},
      {"query CR LF", {}, "?a=1\r\nX-Injected: 1"},
      {"path CR LF", {}, "\r\nX-Injected: 1"},
  };
  for (const auto& c : cases) {
    HttpRequest request;
    request.Url = this->Url("/echo" + c.UrlTail);
    request.Headers = c.Headers;
    EXPECT_FALSE(this->transport_.Get(request)) << c.Name;
  }
  // The same through HttpGetText, where the URL also becomes the Referer value.
  EXPECT_EQ(this->Text("/echo\r\nX-Injected: 1"), "");
}

// A server that takes the request and never answers, or stops half way through the body:
// the read time-out ends the wait, not the server.
TYPED_TEST_P(HttpTransportContract, StalledReplyEndsAfterTheReadTimeout) {
  for (const char* path : {"/stall", "/stall-body"}) {
    const auto start = TestFixture::Clock::now();
    EXPECT_FALSE(this->Get(path, 0, 1000)) << path;
    const auto waited = this->Since(start);
    // The lower bound catches a transport that fails at once instead of waiting; its 100 ms of
    // slack allows for coarse timers. The upper bound leaves room for a slow machine.
    EXPECT_GE(waited.count(), 900) << path;
    EXPECT_LT(waited.count(), 5000) << path;
  }
}

// Four pieces 300 ms apart: the whole reply takes longer than the time-out, no wait does.
TYPED_TEST_P(HttpTransportContract, TheReadTimeoutLimitsEachWaitNotTheWholeRequest) {
  const auto start = TestFixture::Clock::now();
  EXPECT_EQ(this->Text("/slow", 1000), "abababab");
  // Proves that the reply really outlasted the 1000 ms time-out; without this, a faster server
  // would let the test pass without testing anything.
  EXPECT_GE(this->Since(start).count(), 1000);
}

// A body that trickles in never lets one wait time out: the whole request's limit, or
// the caller giving up, ends it.
TYPED_TEST_P(HttpTransportContract, DrippingBodyEndsAtTheTotalTimeoutOrWhenAbandoned) {
  HttpRequest limited;
  limited.Url = this->Url("/drip");
  limited.ReadTimeoutMs = 2000;
  // Well below the read time-out, so the total limit is the one expected to end the request.
  limited.TotalTimeoutMs = 500;
  auto start = TestFixture::Clock::now();
  EXPECT_FALSE(this->transport_.Get(limited));
  EXPECT_LT(this->Since(start).count(), 2500);

  HttpRequest abandoned;
  abandoned.Url = this->Url("/drip");
  abandoned.ReadTimeoutMs = 2000;
  // Shared ownership keeps the flag alive for both the request and the thread, whichever lets go
  // last.
  auto flag = std::make_shared<std::atomic<bool>>(false);
  abandoned.Abandoned = flag;
  // Get blocks the test's own thread, so another one has to raise the flag while the request is
  // running.
  std::thread giveUp([flag] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    flag->store(true);
  });
  start = TestFixture::Clock::now();
  EXPECT_FALSE(this->transport_.Get(abandoned));
  // The thread must be joined before it is destroyed, or the program terminates. The check above
  // is an EXPECT and not an ASSERT, so a failure there still reaches this line.
  giveUp.join();
  EXPECT_LT(this->Since(start).count(), 2500);
}

TYPED_TEST_P(HttpTransportContract, LargeBodyIsReadWholeOrCutAtTheLimit) {
  const std::size_t total = 2 * 1024 * 1024;
  const auto whole = this->Get("/big");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->Body.size(), total);
  // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both bodies, megabytes of binary, on
  // a mismatch.
  EXPECT_TRUE(whole->Body == this->BinaryBody(total));

  // Reaching the limit is no failure: the reply keeps its status and the first bytes of the body.
  const auto cut = this->Get("/big", kMaxReplyBodyBytes);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->Status, 200);
  EXPECT_EQ(cut->Body.size(), kMaxReplyBodyBytes);
  EXPECT_TRUE(cut->Body == this->BinaryBody(kMaxReplyBodyBytes));
}

TYPED_TEST_P(HttpTransportContract, TextIsExactlyTheFirst999001BytesOfALongBody) {
  const std::string text = this->Text("/big-text");
  ASSERT_EQ(text.size(), kMaxReplyBodyBytes);
  // Index 999000 is the last of the 999001 bytes, and 999 % 26 is 11, so an "l" is expected.
  // Checking the "x" before it as well shows a text shifted by one byte.
  EXPECT_EQ(text[999000], 'a' + 999 % 26);
  EXPECT_EQ(text[999000 - 1], 'x');
}

TYPED_TEST_P(HttpTransportContract, ZeroByteStaysInTheBodyAndEndsTheText) {
  const auto response = this->Get("/zero");
  ASSERT_TRUE(response);
  // The length is given because a plain literal would end at the zero byte, after "ab".
  EXPECT_EQ(response->Body, std::string("ab\0cd", 5));
  EXPECT_EQ(this->Text("/zero"), "ab");
}

TYPED_TEST_P(HttpTransportContract, ByteOrderMarksArriveAndTheTextDropsThemAll) {
  struct Case {
    const char* Path;
    const char* Body;
  };
  // The "x" is no hex digit, so it ends the \xBF escape; a letter from a to f in its place would
  // be read as part of it.
  for (const Case& c : {Case{"/bom-once", "\xEF\xBB\xBFx"}, Case{"/bom", "\xEF\xBB\xBF\xEF\xBB\xBFx"}}) {
    const auto response = this->Get(c.Path);
    ASSERT_TRUE(response) << c.Path;
    EXPECT_EQ(response->Body, c.Body) << c.Path;
    EXPECT_EQ(this->Text(c.Path), "x") << c.Path;
  }
}

// No TLS server here: the https URL is accepted and the transport opens a TLS
// handshake on the port (which the recorder counts, then drops).
TYPED_TEST_P(HttpTransportContract, HttpsUrlStartsATlsHandshake) {
  const std::string tls = this->Env("QUELLOX_TEST_TLS");
  ASSERT_FALSE(tls.empty());
  HttpRequest request;
  request.Url = tls + "/x";
  request.ReadTimeoutMs = 3000;
  // The request has to fail, as the handshake is dropped, so this alone does not show that TLS was
  // tried; the count read from /tls-seen does.
  EXPECT_FALSE(this->transport_.Get(request));
  const auto seen = this->Get("/tls-seen");
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->Body, "1");
}

// gtest checks this list against the tests defined above, so a new test has to be named here too.
REGISTER_TYPED_TEST_SUITE_P(HttpTransportContract, SuccessGivesStatusAndBody, RedirectsAreFollowedToTheFinalReply,
                            ErrorStatusIsReportedNotTurnedIntoFailure, RefusedConnectionFails,
                            MalformedOrForeignUrlsFail, ProgramsRequestHeadersAreSentAsGiven,
                            LineBreakInAHeaderOrTheUrlIsRefusedBeforeSending, StalledReplyEndsAfterTheReadTimeout,
                            TheReadTimeoutLimitsEachWaitNotTheWholeRequest,
                            DrippingBodyEndsAtTheTotalTimeoutOrWhenAbandoned, LargeBodyIsReadWholeOrCutAtTheLimit,
                            TextIsExactlyTheFirst999001BytesOfALongBody, ZeroByteStaysInTheBodyAndEndsTheText,
                            ByteOrderMarksArriveAndTheTextDropsThemAll, HttpsUrlStartsATlsHandshake);

}  // namespace quellox
