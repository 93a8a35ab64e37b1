// The server facing clients with nothing in front: what one connection may send, and
// what many may hold.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "RequestHead.h"
#include "ServerFixture.h"

namespace quellox::server {
namespace {

// A connection to the server that the test writes to and reads from at its own pace.
class RawConnection {
 public:
  // The receive buffer is set before connecting, because the window offered to the server is
  // settled then; a small one makes a large answer stall early. A failed connect is only recorded,
  // for the test to ask through Connected().
  explicit RawConnection(int port, int receiveBuffer = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) {
      setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawConnection() { close(fd_); }
  // The destructor closes the descriptor, so a copy would close it twice.
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool Connected() const { return connected_; }
  // MSG_NOSIGNAL turns a write to a closed connection into a false return instead of a SIGPIPE
  // that would end the test program. A partly sent text counts as failed too.
  bool Send(const std::string& bytes) {
    return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Everything until the server closes, or wait at most.
  std::string ReadUntilClosed(std::chrono::milliseconds wait = std::chrono::seconds(5)) {
    std::string bytes;
    const auto until = std::chrono::steady_clock::now() + wait;
    char buffer[65536];
    while (std::chrono::steady_clock::now() < until) {
      pollfd ready{fd_, POLLIN, 0};
      // Waits in slices of 50 ms so that the deadline is looked at again even when nothing
      // arrives. When time runs out the bytes so far are returned and SawClose() stays false.
      if (poll(&ready, 1, 50) <= 0) {
        continue;
      }
      const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
      // Zero is an orderly close and a negative result an error such as a reset; both count as
      // closed by the server.
      if (got <= 0) {
        closedByServer_ = true;
        break;
      }
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
  }
  // Whether the server has closed this connection, without waiting.
  bool ClosedByServer() {
    char byte = 0;
    const ssize_t got = recv(fd_, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  }
  // Tells what ReadUntilClosed met and does not look at the socket itself.
  bool SawClose() const { return closedByServer_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closedByServer_ = false;
};

struct Answer {
  int Status = 0;
  std::string Body;
};

// The answers in bytes, one after another, each with its Content-Length.
std::vector<Answer> AnswersIn(std::string bytes) {
  std::vector<Answer> answers;
  // Ends at the first bytes that do not start an answer or at a head that is not complete, so
  // leftovers are dropped without a failure.
  while (bytes.starts_with("HTTP/1.1 ")) {
    const std::size_t headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
      break;
    }
    Answer answer;
    // "HTTP/1.1 " is nine characters long, so the three digits of the status start at 9.
    answer.Status = std::atoi(bytes.substr(9, 3).c_str());
    std::size_t length = 0;
    std::string head = bytes.substr(0, headEnd);
    // Field names may come in any case; only this copy of the head is lowered, the body stays as
    // sent.
    for (char& ch : head) {
      ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    if (const std::size_t at = head.find("\r\ncontent-length:"); at != std::string::npos) {
      // The text searched for is 17 characters long, line break included, and atol skips the blank
      // before the number. Without the field the length stays 0 and the body empty.
      length = static_cast<std::size_t>(std::atol(head.c_str() + at + 17));
    }
    // An answer cut short is still counted, with as much of its body as arrived; a test that needs
    // all of it has to look at the body.
    answer.Body = bytes.substr(headEnd + 4, length);
    bytes.erase(0, std::min(bytes.size(), headEnd + 4 + length));
    answers.push_back(answer);
  }
  return answers;
}

struct ConnectionCase {
  const char* Name;
  std::string Request;  // all that one connection sends
  std::vector<int> Statuses;
  // Looked for in the last answer only; the answers before it are checked by status alone.
  std::string LastBodyHolds;
};

class NoFrontTest : public ::testing::TestWithParam<ConnectionCase> {
 protected:
  // The database is in place before a test starts its server. Each test gets a fixture of its own,
  // and so a directory of its own.
  NoFrontTest() { WriteFile(dataDir_.Path() + "/PublicData.txt", kServedDatabase); }
  ServerOptions Options() const {
    ServerOptions options;
    options.DataDir = dataDir_.Path();
    return options;
  }
  TempDir dataDir_;
};

TEST_P(NoFrontTest, EachRequestIsAnsweredAsItsHeadDeserves) {
  RunningServer server(Options());
  RawConnection connection(server.Port());
  ASSERT_TRUE(connection.Connected());
  ASSERT_TRUE(connection.Send(GetParam().Request));
  // Reading lasts until the server closes, so the last request in a case asks for that with kEnd
  // or is refused. The check of SawClose() at the end tells a real close from five seconds running
  // out.
  const std::vector<Answer> answers = AnswersIn(connection.ReadUntilClosed());
  std::vector<int> statuses;
  for (const Answer& answer : answers) {
    statuses.push_back(answer.Status);
  }
  EXPECT_EQ(statuses, GetParam().Statuses);
  // Must hold before back() is used on the next line.
  ASSERT_FALSE(answers.empty());
  EXPECT_NE(answers.back().Body.find(GetParam().LastBodyHolds), std::string::npos) << answers.back().Body;
  EXPECT_TRUE(connection.SawClose());
}

// Ends the head of a case's last request. The cases with conflicting lengths put "hello" behind
// it, five bytes that are a body by one length and the start of another request by the other; a
// single 400 shows that they were not answered as a request.
const std::string kEnd = "Host: q\r\nConnection: close\r\n\r\n";

// HeadOverItsCap spreads 24000 bytes over three fields, so it is their sum that counts.
// RequestLineOverItsCap is 24 bytes over: ten from the path, five of "GET /" and nine of "
// HTTP/1.1".
INSTANTIATE_TEST_SUITE_P(
    Heads, NoFrontTest,
    ::testing::Values(
        ConnectionCase{"PipelinedRequestsInTheirOrder",
                       "GET /author HTTP/1.1\r\nHost: q\r\n\r\nGET /checknew.php?act=chklib&builddate=1 HTTP/1.1\r\n"
                       "Host: q\r\n\r\nGET /PublicData.txt HTTP/1.1\r\n" +
                           kEnd,
                       {200, 200, 200},
                       "160801"},
        ConnectionCase{"LiteralQuestionMarkInTheQuery",
                       "GET /checknew.php?act=chklib&builddate=160801?x HTTP/1.1\r\n" + kEnd,
                       {400},
                       "builddate must be a whole number"},
        ConnectionCase{
            "AbsoluteFormTarget", "GET http://127.0.0.1/PublicData.txt HTTP/1.1\r\n" + kEnd, {200}, "160801"},
        ConnectionCase{"AbsoluteFormTargetWithAQuery",
                       "GET http://update.example:80/checknew.php?act=chklib&builddate=1 HTTP/1.1\r\n" + kEnd,
                       {200},
                       "shouldupdate=1;"},
        ConnectionCase{"ConflictingContentLengths",
                       "GET /PublicData.txt HTTP/1.1\r\nContent-Length: 0\r\nContent-Length: 5\r\n" + kEnd + "hello",
                       {400},
                       "different values"},
        ConnectionCase{"ConflictingContentLengthsInOneField",
                       "GET /PublicData.txt HTTP/1.1\r\nContent-Length: 0, 5\r\n" + kEnd + "hello",
                       {400},
                       "different values"},
        ConnectionCase{"OneContentLengthSaidTwice",
                       "GET /PublicData.txt HTTP/1.1\r\nContent-Length: 0\r\nContent-Length: 0\r\n" + kEnd,
                       {200},
                       "160801"},
        ConnectionCase{"HeadOverItsCap",
                       "GET / HTTP/1.1\r\nX-A: " + std::string(8000, 'a') + "\r\nX-B: " + std::string(8000, 'b') +
                           "\r\nX-C: " + std::string(8000, 'c') + "\r\n" + kEnd,
                       {431},
                       "too large"},
        ConnectionCase{"RequestLineOverItsCap",
                       "GET /" + std::string(kMaxRequestLineBytes + 10, 'a') + " HTTP/1.1\r\n" + kEnd,
                       {414},
                       "too long"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Borrows the directory and Options() of NoFrontTest. Its tests are plain TEST_F without a case,
// so they must not call GetParam().
class ConnectionLimitTest : public NoFrontTest {};

TEST_F(ConnectionLimitTest, IdleConnectionsHoldNoWorkerFromOthers) {
  RunningServer server(Options());
  std::vector<std::unique_ptr<RawConnection>> idle;
  // Three times as many connections as worker threads: if an idle one held a worker, none would be
  // left for the request below.
  for (int i = 0; i < 3 * kWorkerThreads; ++i) {
    idle.push_back(std::make_unique<RawConnection>(server.Port()));
    ASSERT_TRUE(idle.back()->Connected());
    // Half of them start a head and stop.
    if (i % 2 == 1) {
      ASSERT_TRUE(idle.back()->Send("GET / HTTP/1.1\r\n"));
    }
  }
  const RawReply reply = RawGet(server.Port(), "/PublicData.txt");
  EXPECT_EQ(reply.Status, 200);
  // Answered while every idle connection was still held, not after they were dropped.
  for (const auto& connection : idle) {
    EXPECT_FALSE(connection->ClosedByServer());
  }
}

TEST_F(ConnectionLimitTest, AConnectionBeyondTheCapIsAnswered503) {
  ConnectionLimits limits;
  limits.MaxConnections = 4;
  RunningServer server(Options(), limits);
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 4; ++i) {
    held.push_back(std::make_unique<RawConnection>(server.Port()));
  }
  // The server registers them as it accepts them.
  for (int i = 0; i < 100 && server.Server().ConnectionCount() < 4; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(server.Server().ConnectionCount(), 4u);
  EXPECT_EQ(RawGet(server.Port(), "/PublicData.txt").Status, 503);
  // Closes the four sockets; the count has to fall before the last request, or that one could be
  // refused as well.
  held.clear();
  for (int i = 0; i < 100 && server.Server().ConnectionCount() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(RawGet(server.Port(), "/PublicData.txt").Status, 200);
}

TEST_F(ConnectionLimitTest, AHeadThatTricklesIsCutAtItsDeadline) {
  ConnectionLimits limits;
  limits.HeadDeadline = std::chrono::milliseconds(300);
  RunningServer server(Options(), limits);
  RawConnection connection(server.Port());
  ASSERT_TRUE(connection.Send("GET / HTTP/1.1\r\n"));
  // A byte every 50 ms would keep a per-read time-out happy for ever; 3 s at most here.
  bool cut = false;
  // The 300 ms deadline should cut this after about six of the 60 rounds. The unread 408 can keep
  // ClosedByServer() at false, and then it is the failing Send that shows the cut.
  for (int i = 0; i < 60 && !cut; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cut = connection.ClosedByServer() || !connection.Send("X");
  }
  EXPECT_TRUE(cut);
  const std::vector<Answer> answers = AnswersIn(connection.ReadUntilClosed(std::chrono::milliseconds(500)));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].Status, 408);
}

TEST_F(ConnectionLimitTest, AsManyRequestsAreAnsweredAtOnceAsThereAreWorkers) {
  WriteFile(dataDir_.Path() + "/PublicData.txt", "160801\r\n" + std::string(32 * 1024 * 1024, 'x'));
  // With one worker the slow client holds it, and the other gets no answer within its second; with
  // two, the other is answered. Together the rounds show that the setting decides it.
  for (const int workers : {1, 2}) {
    ConnectionLimits limits;
    limits.Workers = workers;
    RunningServer server(Options(), limits);
    // A client that does not take its answer holds a worker until the write gives up.
    RawConnection slow(server.Port(), 4096);
    ASSERT_TRUE(slow.Send("GET /PublicData.txt HTTP/1.1\r\nHost: q\r\n\r\n"));
    // Gives the server time to start on the slow request first; otherwise the other one could take
    // the single worker and be answered.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    RawConnection other(server.Port());
    ASSERT_TRUE(other.Send("GET /author HTTP/1.1\r\nHost: q\r\nConnection: close\r\n\r\n"));
    const std::vector<Answer> answers = AnswersIn(other.ReadUntilClosed(std::chrono::milliseconds(1000)));
    EXPECT_EQ(answers.size(), workers == 1 ? 0u : 1u) << workers << " workers";
    server.Server().stop();
    // The slow answer never finishes by itself, so the round ends it with a deadline of 100 ms
    // before the next server starts.
    server.Server().FinishConnections(std::chrono::milliseconds(100));
  }
}

TEST_F(ConnectionLimitTest, AStopCutsAClientThatDoesNotTakeItsAnswerAtTheDeadline) {
  // Far more than the socket buffers hold.
  WriteFile(dataDir_.Path() + "/PublicData.txt", "160801\r\n" + std::string(32 * 1024 * 1024, 'x'));
  RunningServer server(Options());
  RawConnection slow(server.Port(), 4096);
  ASSERT_TRUE(slow.Send("GET /PublicData.txt HTTP/1.1\r\nHost: q\r\n\r\n"));
  // A waiting connection goes at once; it does not hold the stop up.
  RawConnection waiting(server.Port());
  // Both must be registered before the stop, or the waiting connection might not be among those it
  // closes.
  for (int i = 0; i < 100 && server.Server().ConnectionCount() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the answer fills the buffers
  server.Server().stop();
  // False means that something was still being sent when the 200 ms ran out. The count of 0 after
  // it shows that the slow connection was dropped all the same and not left behind.
  EXPECT_FALSE(server.Server().FinishConnections(std::chrono::milliseconds(200)));
  EXPECT_EQ(server.Server().ConnectionCount(), 0u);
  EXPECT_TRUE(waiting.ClosedByServer());
}

}  // namespace
}  // namespace quellox::server
