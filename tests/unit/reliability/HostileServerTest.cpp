// The update client over the real curl transport against a local server that answers
// badly: garbage, a body without end, a drip, a redirect loop, a foreign text, nothing.
// Every request ends, the user gets the message the case calls for, and
// PublicData.txt is never touched.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "online/HttpText.h"
#include "online/OnlineCommands.h"
#include "online/WorkerHttp.h"
#include "platform/native/CurlTransport.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimDialogs.h"
#include "platform/sim/SimEventLoop.h"
#include "platform/sim/SimFileSystem.h"
#include "platform/sim/SimLocale.h"
#include "platform/sim/SimMainView.h"
#include "platform/sim/SimRegistry.h"
#include "platform/sim/SimShell.h"
#include "platform/sim/SimVerifier.h"

namespace quellox {
namespace {

// The byte order mark is a literal of its own because a hex escape takes in the hex digits that
// follow it: written together, \xBF and 160706 would be read as one oversized escape.
constexpr const char* kOldDatabase =
    "\xEF\xBB\xBF"
    "160706\r\nold|c|1*1||0|0|0|0\r\n";
constexpr const char* kNotice = "检测到新的弹窗数据库，软件现将自动更新数据库(该更新不会影响到您手动添加的拦截数据)";
constexpr const char* kNetworkError = "网络异常!";
constexpr const char* kDownloadFailed = "下载失败!";
constexpr const char* kDatabaseUpToDate = "数据库已是最新版本,无需更新!";
constexpr const char* kSoftwareUpToDate = "当前已是最新版本,无需更新!";

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

// Bytes that are no reply of any kind: bad UTF-8, zero bytes, control characters.
std::string Garbage() {
  std::string bytes;
  // 7919 is 239 modulo 256, an odd number, so 256 steps in a row reach each byte value once and
  // the 4096 bytes hold each value 16 times. The sequence starts 13, 252 and is the same on every
  // run.
  for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 7919 + 13) % 256);
  return bytes;
}

// Sends chunk after chunk and never ends.
Handler Endless(std::string head, std::string chunk) {
  // The strings are captured by value because the handler runs long after this function has
  // returned.
  return [head, chunk](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("text/plain", [head, chunk](std::size_t offset, httplib::DataSink& sink) {
      // The offset counts the body bytes sent so far, so head goes out once and must not be empty,
      // or the offset would stay at 0. sink.done() is never called: the stream stops only when the
      // connection does.
      if (offset == 0) return sink.write(head.data(), head.size());
      return sink.write(chunk.data(), chunk.size());
    });
  };
}

Handler Text(std::string body) {
  return [body](const httplib::Request&, httplib::Response& response) { response.set_content(body, "text/plain"); };
}

Handler RedirectLoop() {
  // The path comes without its query, so a redirected check request arrives with no "act" and is
  // answered by softwareCheck. A loop on the check address therefore needs this handler in both
  // members.
  return [](const httplib::Request& request, httplib::Response& response) { response.set_redirect(request.path); };
}

// An endless stream of well-formed rule lines, laid out so that the cut at the body
// limit falls inside the last line's final number: the cut text still reads as a
// complete database, only shorter by everything after the cut.
Handler EndlessDatabaseCutInANumber() {
  const std::string header = "160801\r\n";
  const std::string line = "ad|c|1*1|x.exe|0|0|1|22\r\n";
  // The line is 25 bytes long and "|22" starts at index 20, so 22 bytes of it stay before the cut.
  const std::size_t beforeCut = line.find("|22") + 2;  // the cut leaves "...|1|2"
  // The blank lines shift the rule lines so that the limit falls 22 bytes into one. With a limit
  // of 999001, (999001 - 8 - 22) % 25 gives 21 newlines; the 998972 bytes after them are 39958
  // whole lines and 22 bytes.
  const std::size_t padding = (kMaxReplyBodyBytes - header.size() - beforeCut) % line.size();
  std::string chunk;
  // The chunk holds whole lines only, so repeating it keeps the alignment worked out above.
  for (int i = 0; i < 2000; ++i) chunk += line;
  return Endless(header + std::string(padding, '\n'), chunk);
}

// Runs an HTTP server on its own thread while the test thread calls the update client. A test
// first assigns the reply handlers, then starts the request, since the server thread reads them
// without a lock.
class HostileServerTest : public ::testing::Test {
 protected:
  HostileServerTest() {
    files.Put("PublicData.txt", kOldDatabase);
    shell.CreateInstanceMutex("Quellox");
    // The handler members are looked up at each request, not copied here, so a test can replace
    // them after the server has started.
    server.Get("/checknew.php", [this](const httplib::Request& request, httplib::Response& response) {
      (request.get_param_value("act") == "chklib" ? check : softwareCheck)(request, response);
    });
    server.Get("/db",
               [this](const httplib::Request& request, httplib::Response& response) { database(request, response); });
    server.Get("/loop", RedirectLoop());
    // Binding comes before listening so that the port is known here; the system picks a free one,
    // and tests running side by side do not collide.
    port = server.bind_to_any_port("127.0.0.1");
    listener = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    settings.BaseUrl = Base();
  }
  ~HostileServerTest() override {
    // Set first, so that a Drip waiting in its gap gives up and the join below does not last a
    // whole gap. The thread must be joined before the members its handlers use are destroyed.
    stopping = true;
    server.stop();
    listener.join();
  }

  // A byte every gapMs; the gaps end early once the test is over.
  Handler Drip(std::string body, int gapMs) {
    return [this, body, gapMs](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("text/plain",
                                            [this, body, gapMs](std::size_t offset, httplib::DataSink& sink) {
                                              if (offset >= body.size()) {
                                                sink.done();
                                                return true;
                                              }
                                              // The gap comes before each byte, the first
                                              // included, and is slept in slices of 10 ms so that
                                              // stopping is noticed soon.
                                              for (int waited = 0; waited < gapMs && !stopping; waited += 10) {
                                                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                              }
                                              // The offset is also the index of the next byte.
                                              // Returning false breaks the response off instead of
                                              // ending it properly.
                                              return !stopping && sink.write(body.data() + offset, 1);
                                            });
    };
  }

  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
  // Base() ends in a slash, so path is given without one.
  std::string NewerAt(const std::string& path) const { return "shouldupdate=1;addatabase=" + Base() + path + ";"; }

  DatabaseUpdateOutcome UpdateDatabase() {
    const auto start = std::chrono::steady_clock::now();
    // 160706 is the version in the first line of kOldDatabase, the file the constructor stores.
    const DatabaseUpdateOutcome outcome = UpdateRuleDatabase(platform, mainView, settings, 160706);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return outcome;
  }
  void ExpectNothingChanged() {
    // A missing file compares unequal too, so a deleted database also fails here.
    EXPECT_TRUE(files.Get("PublicData.txt") == kOldDatabase) << "PublicData.txt was replaced";
    EXPECT_TRUE(mainView.WindowEnabled);
    EXPECT_TRUE(mainView.TrayIcon);
    EXPECT_TRUE(shell.Restarts.empty());
    EXPECT_FALSE(loop.QuitRequested());
  }

  // Members are built in the order declared, and later ones take earlier ones: loop and mutexes
  // come before their users, platform after all it is given.
  SimEventLoop loop;
  SimDesktop desktop{loop};
  SimRegistry registry;
  SimFileSystem files;
  SimLocale locale;
  WorkerHttp http{std::make_shared<CurlTransport>(), loop};
  SimMutexes mutexes;
  SimShell shell{mutexes};
  SimDialogs dialogs;
  SimMainView mainView{desktop, loop, 100};
  SimVerifier verifier;
  Platform platform{desktop, registry, files, locale, http, shell, dialogs, loop, verifier};
  OnlineSettings settings;

  Handler check = Text("shouldupdate=0;");
  Handler softwareCheck = Text("shouldupdate=0;");
  Handler database = Text("");
  httplib::Server server;
  int port = 0;
  std::thread listener;
  double seconds = 0;
  // Atomic because the test thread sets it while the server's threads read it.
  std::atomic<bool> stopping = false;
};

struct CheckCase {
  std::string Name;
  // A factory, so the handler and its body are built when the test runs, not when the cases are
  // registered.
  std::function<Handler()> Reply;
  std::string DatabaseMessage;
  std::string SoftwareMessage;
};

class HostileCheckReplyTest : public HostileServerTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(HostileCheckReplyTest, EndsInItsMessageForBothChecks) {
  check = softwareCheck = GetParam().Reply();

  // The outcome differs between cases, so only a restart is ruled out here; the messages below
  // tell the cases apart. Their order is that of the two calls.
  EXPECT_NE(UpdateDatabase(), DatabaseUpdateOutcome::Restarting);
  CheckSoftwareUpdate(platform, settings);

  EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{GetParam().DatabaseMessage, GetParam().SoftwareMessage}));
  EXPECT_TRUE(shell.OpenedUrls.empty());
  ExpectNothingChanged();
}

INSTANTIATE_TEST_SUITE_P(
    Replies, HostileCheckReplyTest,
    ::testing::Values(CheckCase{"Garbage", [] { return Text(Garbage()); }, kDatabaseUpToDate, kSoftwareUpToDate},
                      // Only the first 999001 bytes are read; they hold no "shouldupdate=1;".
                      CheckCase{"EndlessBody", [] { return Endless("shouldupdate=", std::string(65536, '1')); },
                                kDatabaseUpToDate, kSoftwareUpToDate},
                      CheckCase{"RedirectLoop", [] { return RedirectLoop(); }, kNetworkError, kNetworkError},
                      CheckCase{"Empty200", [] { return Text(""); }, kNetworkError, kNetworkError},
                      CheckCase{"WhiteSpaceOnly", [] { return Text(" \r\n\t "); }, kNetworkError, kNetworkError}),
    [](const auto& info) { return info.param.Name; });

struct DownloadCase {
  std::string Name;
  std::function<Handler()> Reply;
};

class HostileDownloadTest : public HostileServerTest, public ::testing::WithParamInterface<DownloadCase> {};

TEST_P(HostileDownloadTest, FailsTheDownloadAndKeepsTheOldDatabase) {
  // The check has to succeed for the download to be reached, which is why kNotice comes before the
  // failure message.
  check = Text(NewerAt("db"));
  database = GetParam().Reply();

  EXPECT_EQ(UpdateDatabase(), DatabaseUpdateOutcome::DownloadFailed);

  EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{kNotice, kDownloadFailed}));
  ExpectNothingChanged();
}

INSTANTIATE_TEST_SUITE_P(
    Replies, HostileDownloadTest,
    ::testing::Values(
        DownloadCase{"Garbage", [] { return Text(Garbage()); }}, DownloadCase{"Empty200", [] { return Text(""); }},
        DownloadCase{"Utf8ButNoRuleFile", [] { return Text("<html><body>登录后继续</body></html>\r\n"); }},
        DownloadCase{"RulesUnderAWrongHeader", [] { return Text("版本 2\r\nad|c|1*1||0|0|0|0\r\n"); }},
        DownloadCase{"EndlessBodyCutInALine", [] { return Endless("160801\r\n", std::string(65536, 'x')); }},
        DownloadCase{"EndlessBodyCutInANumber", [] { return EndlessDatabaseCutInANumber(); }}),
    [](const auto& info) { return info.param.Name; });

TEST_F(HostileServerTest, RedirectLoopOfTheDatabaseUrlFailsTheDownload) {
  check = Text(NewerAt("loop"));
  EXPECT_EQ(UpdateDatabase(), DatabaseUpdateOutcome::DownloadFailed);
  EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{kNotice, kDownloadFailed}));
  ExpectNothingChanged();
}

// Drips within the read time-out are waited for; this one ends well inside a second.
TEST_F(HostileServerTest, SlowDripWithinTheTimeoutIsReadToTheEnd) {
  check = Text(NewerAt("db"));
  // Eight bytes at 60 ms each take about half a second. A version line without any rules is
  // accepted as a database.
  database = Drip("160801\r\n", 60);
  EXPECT_EQ(UpdateDatabase(), DatabaseUpdateOutcome::Restarting);
  // The stored file begins with a byte order mark that the server did not send.
  EXPECT_EQ(files.Get("PublicData.txt"),
            "\xEF\xBB\xBF"
            "160801\r\n");
}

// A gap longer than the read time-out (5 s for the check, 8 s for the download) ends
// the request; these two tests wait that long.
TEST_F(HostileServerTest, DripSlowerThanTheCheckTimeoutIsANetworkError) {
  check = Drip("shouldupdate=1;", 5600);
  EXPECT_EQ(UpdateDatabase(), DatabaseUpdateOutcome::NetworkError);
  EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{kNetworkError});
  // All 15 bytes would take 84 seconds, so this bound shows that the request ended during the
  // first gap.
  EXPECT_LT(seconds, 7.0);
  ExpectNothingChanged();
}

TEST_F(HostileServerTest, DripSlowerThanTheDownloadTimeoutFailsTheDownload) {
  check = Text(NewerAt("db"));
  database = Drip("160801\r\nad|c|1*1||0|0|0|0\r\n", 8600);
  EXPECT_EQ(UpdateDatabase(), DatabaseUpdateOutcome::DownloadFailed);
  EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{kNotice, kDownloadFailed}));
  // Reading all 27 bytes would take about 232 seconds; the bound leaves room for one time-out of 8
  // seconds and no second try.
  EXPECT_LT(seconds, 10.0);
  ExpectNothingChanged();
}

}  // namespace
}  // namespace quellox
