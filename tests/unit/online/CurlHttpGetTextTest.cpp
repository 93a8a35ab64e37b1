// HttpGetText through the real curl transport against a local HTTP server.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "online/HttpText.h"
#include "platform/native/CurlTransport.h"

namespace quellox {
namespace {

// A port of 127.0.0.1 on which nobody listens.
int RefusingPort() {
  // The port in address is still zero when bind is called, so the kernel picks a free one, and
  // getsockname then writes the chosen number back into address. The socket is closed without a
  // call to listen, so a later connection to that port is refused rather than left to time out.
  const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(socketFd, reinterpret_cast<sockaddr*>(&address), length);
  getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length);
  close(socketFd);
  return ntohs(address.sin_port);
}

// GoogleTest builds a new fixture for each test, so each test has its own server, port and release
// flag. The handlers run on the server's threads and share released_ with the destructor, guarded
// by mutex_.
class CurlHttpGetTextTest : public ::testing::Test {
 protected:
  CurlHttpGetTextTest() {
    server_.Get("/text", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("shouldupdate=1;version=3.02;", "text/plain");
    });
    server_.Get("/moved", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/text"); });
    server_.Get("/headers", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content(request.get_header_value("Content-Type") + "|" + request.get_header_value("Referer"),
                           "text/plain");
    });
    // 204 is a success status without a body, so the empty text expected for it does not come from
    // an error status.
    server_.Get("/empty", [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
    // The body looks like a usable answer on purpose: getting "" for it shows that the status
    // decides, not the content.
    server_.Get("/error", [](const httplib::Request&, httplib::Response& response) {
      response.status = 500;
      response.set_content("shouldupdate=1;", "text/plain");
    });
    // 2 MiB is about twice kMaxReplyBodyBytes. Each index divisible by 1000 carries a letter that
    // depends on its position, so a test can tell where the text was cut, not just how long it is.
    server_.Get("/big", [](const httplib::Request&, httplib::Response& response) {
      std::string body(2 * 1024 * 1024, 'x');
      for (std::size_t i = 0; i < body.size(); i += 1000) {
        body[i] = static_cast<char>('a' + (i / 1000) % 26);
      }
      response.set_content(body, "text/plain");
    });
    server_.Get("/zero", [](const httplib::Request&, httplib::Response& response) {
      // The length is given because the constructor would otherwise stop at the zero byte: 6 for
      // "before", 1 for the zero, 5 for "after".
      response.set_content(std::string("before\0after", 12), "text/plain");
    });
    server_.Get("/bom", [](const httplib::Request&, httplib::Response& response) {
      // The literal is split after the mark because a hex escape takes as many hex digits as
      // follow it and would swallow "160801".
      response.set_content(
          "\xEF\xBB\xBF"
          "160801",
          "text/plain");
    });
    server_.Get("/bom2", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(
          "\xEF\xBB\xBF\xEF\xBB\xBF"
          "160801",
          "text/plain");
    });
    server_.Get("/stall", [this](const httplib::Request&, httplib::Response& response) {
      WaitForRelease();
      response.set_content("too late", "text/plain");
    });
    // Sends part of the body, then nothing.
    server_.Get("/stall-body", [this](const httplib::Request&, httplib::Response& response) {
      // The provider is called again and again until done(), with offset counting the bytes sent
      // so far. The first call sends four bytes, and the next one, at offset 4, blocks.
      response.set_chunked_content_provider("text/plain", [this](std::size_t offset, httplib::DataSink& sink) {
        if (offset == 0) {
          sink.write("part", 4);
          return true;
        }
        WaitForRelease();
        sink.done();
        return true;
      });
    });
    // A body that trickles in, each piece well within the time-out.
    server_.Get("/slow", [](const httplib::Request&, httplib::Response& response) {
      // Offsets 0 and 2 each send "ab", and offset 4 ends the body, which makes "abab".
      response.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= 4) {
          sink.done();
          return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        sink.write("ab", 2);
        return true;
      });
    });
    // One byte every 50 ms, for 5 s at most: no single wait ever times out.
    server_.Get("/drip", [](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= 100) {
          sink.done();
          return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return sink.write("x", 1);  // false once the client has gone
      });
    });
    // Binding happens here and not on the listener thread, so port_ is set before a test can build
    // a URL from it.
    port_ = server_.bind_to_any_port("127.0.0.1");
    listener_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() does nothing to a server that has not started listening yet.
    while (!server_.is_running()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  ~CurlHttpGetTextTest() override {
    {
      // Setting the flag under the mutex keeps a handler from missing the change between testing
      // released_ and going to sleep. The release must come before stop() and join(), or a handler
      // still waiting would hold up the teardown.
      const std::lock_guard lock(mutex_);
      released_ = true;
    }
    releasedChanged_.notify_all();
    server_.stop();
    // Destroying a std::thread that is still joinable ends the process. The join also means that
    // no handler uses the mutex or the condition variable when these members are destroyed.
    listener_.join();
  }

  void WaitForRelease() {
    std::unique_lock lock(mutex_);
    // Returns at once if the release has already happened. The 10 s cap lets a handler finish even
    // if no release comes.
    releasedChanged_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; });
  }

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  std::string Fetch(const std::string& path, int readTimeoutMs = 5000) {
    return HttpGetText(transport_, Url(path), readTimeoutMs);
  }

  CurlTransport transport_;
  httplib::Server server_;
  int port_ = 0;
  std::thread listener_;
  std::mutex mutex_;
  std::condition_variable releasedChanged_;
  bool released_ = false;
};

TEST_F(CurlHttpGetTextTest, ReturnsTheBodyOfASuccessfulReply) {
  EXPECT_EQ(Fetch("/text"), "shouldupdate=1;version=3.02;");
}

TEST_F(CurlHttpGetTextTest, FollowsRedirects) { EXPECT_EQ(Fetch("/moved"), "shouldupdate=1;version=3.02;"); }

TEST_F(CurlHttpGetTextTest, SendsContentTypeAndTheWholeUrlAsReferer) {
  // The query plays no part in matching the route, so this still reaches /headers, while the
  // Referer that comes back must contain it.
  const std::string url = Url("/headers?act=chknew&builddate=160706");
  EXPECT_EQ(HttpGetText(transport_, url, 5000), "application/x-www-form-urlencoded|" + url);
}

TEST_F(CurlHttpGetTextTest, FailuresGiveAnEmptyText) {
  EXPECT_EQ(Fetch("/missing"), "");
  EXPECT_EQ(Fetch("/error"), "");
  EXPECT_EQ(Fetch("/empty"), "");
  EXPECT_EQ(HttpGetText(transport_, "http://127.0.0.1:" + std::to_string(RefusingPort()) + "/text", 5000), "");
  EXPECT_EQ(HttpGetText(transport_, "", 5000), "");
  EXPECT_EQ(HttpGetText(transport_, "not a url", 5000), "");
  // libcurl can itself be built to read file URLs, so this expects that a local file is not handed
  // back as if it were a reply.
  EXPECT_EQ(HttpGetText(transport_, "file:///etc/hostname", 5000), "");
}

TEST_F(CurlHttpGetTextTest, ALineBreakInTheUrlCannotAddHeaders) {
  // The /headers handler puts a "|" in its answer whatever headers it gets, so an empty text means
  // that no successful reply came from it.
  EXPECT_EQ(HttpGetText(transport_, Url("/headers\r\nX-Injected: 1"), 5000), "");
}

TEST_F(CurlHttpGetTextTest, StalledServerEndsTheRequestAfterTheReadTimeout) {
  // The first path stalls before any header is sent, the second after four bytes of body. Both
  // must give "", so the "part" already received is dropped.
  for (const char* path : {"/stall", "/stall-body"}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Fetch(path, 300), "") << path;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The lower bound leaves 20 ms for timer inaccuracy below the 300 ms time-out. The upper bound
    // is far below the 10 s for which the handler would wait.
    EXPECT_GE(elapsed, std::chrono::milliseconds(280)) << path;
    EXPECT_LT(elapsed, std::chrono::milliseconds(1500)) << path;
  }
}

TEST_F(CurlHttpGetTextTest, TheTimeoutLimitsEachWaitNotTheWholeRequest) { EXPECT_EQ(Fetch("/slow", 400), "abab"); }

TEST_F(CurlHttpGetTextTest, ADrippingServerEndsAtTheWholeRequestLimitOrWhenAbandoned) {
  // Bytes arrive every 50 ms, so the 1000 ms read time-out does not strike and the 400 ms total
  // limit has to end the request. It goes to the transport directly because Fetch sets just the
  // read time-out.
  HttpRequest limited{.Url = Url("/drip"), .ReadTimeoutMs = 1000, .TotalTimeoutMs = 400};
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(transport_.Get(limited), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));

  // The flag is shared between the request and the thread that sets it about 300 ms later, while
  // Get is still blocked. Without it the drip would go on for about 5 s.
  auto abandoned = std::make_shared<std::atomic<bool>>(false);
  HttpRequest dropped{.Url = Url("/drip"), .ReadTimeoutMs = 1000, .Abandoned = abandoned};
  start = std::chrono::steady_clock::now();
  std::thread dropper([abandoned] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    abandoned->store(true);
  });
  EXPECT_EQ(transport_.Get(dropped), std::nullopt);
  dropper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
}

TEST_F(CurlHttpGetTextTest, UsesExactlyTheFirst999001BytesOfALongBody) {
  const std::string text = Fetch("/big");
  ASSERT_EQ(text.size(), kMaxReplyBodyBytes);
  // Index 999000 is the last of the 999001 bytes kept and holds marker number 999. As 999 % 26 is
  // 11, that is 'l', and the byte before it is plain filler.
  EXPECT_EQ(text[999000], 'a' + 999 % 26);
  EXPECT_EQ(text[999000 - 1], 'x');
}

TEST_F(CurlHttpGetTextTest, TextEndsBeforeAZeroByte) { EXPECT_EQ(Fetch("/zero"), "before"); }

TEST_F(CurlHttpGetTextTest, LeadingByteOrderMarksAreAllRemoved) {
  // ReplyBodyToText keeps a leading mark, as its own test shows, so the removal is a separate part
  // of HttpGetText's work.
  EXPECT_EQ(Fetch("/bom"), "160801");
  EXPECT_EQ(Fetch("/bom2"), "160801");
}

}  // namespace
}  // namespace quellox
