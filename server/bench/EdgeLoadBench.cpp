// Load and memory attacks on an update server on loopback, bounded in count and time.
// quellox_server_edge_bench --port N [--pids A,B] [--clients 50] [--rounds 20]
//   [--trickles 200] [--seconds 60] [--no-attacks] [--name NAME]
//   [--flood --known K --flooders F]
// While --trickles connections send their request head a byte a second (reconnecting when
// cut off), --clients clients each do --rounds rounds of a database check, a database
// download and an upload; then each memory attack runs while the resident memory of the
// --pids processes (and their children) is sampled. With --flood instead: K rules are
// uploaded (a server started with --max-rules K is then full), then for --seconds one
// address floods new rules over F connections while --clients clients, each from an
// address of its own, report known rules once a second. Prints plain "name: value" lines.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Args {
  int Port = 0;
  std::vector<int> Pids;
  int Clients = 50;
  int Rounds = 20;
  int Trickles = 200;
  double Seconds = 60;
  bool Attacks = true;
  std::string Name = "edge";
  bool Flood = false;
  int Known = 100;
  int Flooders = 6;
};

int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval timeout{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads until the peer closes or stops sending; the number of bytes read.
std::size_t Drain(int fd) {
  std::size_t total = 0;
  char buffer[65536];
  for (;;) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      return total;
    }
    total += static_cast<std::size_t>(n);
  }
}

long RssKib(int pid) {
  std::vector<int> pids{pid};
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  for (int child = 0; children >> child;) {
    pids.push_back(child);
  }
  long total = 0;
  for (const int p : pids) {
    std::ifstream status("/proc/" + std::to_string(p) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("VmRSS:")) {
        total += std::stol(line.substr(6));
      }
    }
  }
  return total;
}

// The highest resident memory of the watched processes while it lives.
class RssSampler {
 public:
  explicit RssSampler(const std::vector<int>& pids) : pids_(pids), thread_([this] { Run(); }) {}
  ~RssSampler() {
    stop_ = true;
    thread_.join();
  }
  long PeakKib() const { return peak_; }

 private:
  void Run() {
    while (!stop_) {
      long total = 0;
      for (const int pid : pids_) {
        total += RssKib(pid);
      }
      peak_ = std::max(peak_.load(), total);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  std::vector<int> pids_;
  std::atomic<bool> stop_{false};
  std::atomic<long> peak_{0};
  std::thread thread_;
};

// Connections that send their request head a byte a second, reconnecting when cut off.
class Tricklers {
 public:
  Tricklers(int port, int count) : port_(port), fds_(static_cast<std::size_t>(count), -1), thread_([this] { Run(); }) {}
  ~Tricklers() {
    stop_ = true;
    thread_.join();
    for (const int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  int Reconnects() const { return reconnects_; }

 private:
  void Run() {
    while (!stop_) {
      const auto next = Clock::now() + std::chrono::seconds(1);
      for (int& fd : fds_) {
        if (fd >= 0 && !SendAll(fd, "a")) {
          close(fd);
          fd = -1;
          ++reconnects_;
        }
        if (fd < 0) {
          fd = Connect(port_);
          if (fd >= 0 && !SendAll(fd, "GET /checknew.php?act=chklib&builddate=1 HTTP/1.1\r\nX-Trickle: ")) {
            close(fd);
            fd = -1;
          }
        }
      }
      while (!stop_ && Clock::now() < next) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }
  int port_;
  std::vector<int> fds_;
  std::atomic<bool> stop_{false};
  std::atomic<int> reconnects_{0};
  std::thread thread_;
};

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(std::max(0.0, fraction * static_cast<double>(values.size()) - 1e-9));
  return values[std::min(index, values.size() - 1)];
}

// A client whose connections come from address, one of 127.0.0.0/8: the server and nginx
// see as many clients as the bench has addresses.
std::unique_ptr<httplib::Client> ClientFrom(int port, const std::string& address) {
  auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
  client->set_socket_options([address](int fd) {
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &local.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  });
  client->set_connection_timeout(2, 0);
  client->set_read_timeout(5, 0);
  client->set_keep_alive(true);
  client->set_tcp_nodelay(true);
  return client;
}

std::string Upload(const std::string& rule) { return "/checknew.php?act=uploadrule&ruleinfo=" + rule; }

void FloodPhase(const Args& args) {
  int stored = 0;
  for (int k = 0; k < args.Known; ++k) {
    const auto client = ClientFrom(args.Port, "127.1." + std::to_string(k / 250) + "." + std::to_string(k % 250 + 1));
    const auto result = client->Get(Upload("known+" + std::to_string(k)).c_str());
    stored += result && result->status == 200 ? 1 : 0;
  }
  std::printf("%s known rules stored: %d\n", args.Name.c_str(), stored);

  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::map<int, int> floodStatuses;
  std::vector<std::thread> flooders;
  for (int f = 0; f < args.Flooders; ++f) {
    flooders.emplace_back([&, f] {
      const auto client = ClientFrom(args.Port, "127.0.0.200");
      std::map<int, int> mine;
      for (int i = 0; !stop; ++i) {
        const auto result = client->Get(Upload("flood+" + std::to_string(f) + "+" + std::to_string(i)).c_str());
        ++mine[result ? result->status : 0];
      }
      const std::lock_guard lock(mutex);
      for (const auto& [status, count] : mine) floodStatuses[status] += count;
    });
  }
  std::vector<double> latencies;
  std::map<int, int> reportStatuses;
  std::vector<std::thread> reporters;
  const auto stopAt = Clock::now() + std::chrono::duration<double>(args.Seconds);
  for (int c = 0; c < args.Clients; ++c) {
    reporters.emplace_back([&, c] {
      const auto client = ClientFrom(args.Port, "127.0.2." + std::to_string(c + 1));
      std::vector<double> mine;
      std::map<int, int> statuses;
      // Spread over the second, as clients that do not act together are.
      auto next = Clock::now() + std::chrono::milliseconds(1000 * c / std::max(1, args.Clients));
      for (int i = 0; next < stopAt; ++i) {
        std::this_thread::sleep_until(next);
        next += std::chrono::seconds(1);
        const auto start = Clock::now();
        const auto result = client->Get(Upload("known+" + std::to_string((c * 7 + i) % args.Known)).c_str());
        mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        ++statuses[result ? result->status : 0];
      }
      const std::lock_guard lock(mutex);
      latencies.insert(latencies.end(), mine.begin(), mine.end());
      for (const auto& [status, count] : statuses) reportStatuses[status] += count;
    });
  }
  for (auto& reporter : reporters) reporter.join();
  stop = true;
  for (auto& flooder : flooders) flooder.join();
  const auto statusLine = [](const std::map<int, int>& statuses) {
    std::string line;
    for (const auto& [status, count] : statuses) {
      line += (line.empty() ? "" : ", ") + (status == 0 ? std::string("none") : std::to_string(status)) + " x" +
              std::to_string(count);
    }
    return line;
  };
  std::printf("%s reports: %zu (%s)\n", args.Name.c_str(), latencies.size(), statusLine(reportStatuses).c_str());
  std::printf("%s report latency p50 ms: %.1f\n%s report latency p99 ms: %.1f\n%s report latency max ms: %.1f\n",
              args.Name.c_str(), Percentile(latencies, 0.5), args.Name.c_str(), Percentile(latencies, 0.99),
              args.Name.c_str(), Percentile(latencies, 1.0));
  int floods = 0;
  for (const auto& [status, count] : floodStatuses) floods += count;
  std::printf("%s flood requests: %d (%s)\n", args.Name.c_str(), floods, statusLine(floodStatuses).c_str());
}

void LoadPhase(const Args& args) {
  const Tricklers tricklers(args.Port, args.Trickles);
  // Every trickler connected and sending before the clients start.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  std::mutex mutex;
  std::vector<double> latencies;
  std::vector<double> byKind[3];
  std::atomic<int> unanswered{0};
  std::atomic<int> requests{0};
  const auto stopAt = Clock::now() + std::chrono::duration<double>(args.Seconds);
  std::vector<std::thread> clients;
  for (int c = 0; c < args.Clients; ++c) {
    clients.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", args.Port);
      client.set_connection_timeout(2, 0);
      client.set_read_timeout(5, 0);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      std::vector<double> mine;
      std::vector<double> mineByKind[3];
      for (int round = 0; round < args.Rounds && Clock::now() < stopAt; ++round) {
        const std::string paths[] = {
            "/checknew.php?act=chklib&builddate=160101", "/PublicData.txt",
            "/checknew.php?act=uploadrule&ruleinfo=load+" + std::to_string(c) + "+" + std::to_string(round)};
        for (int kind = 0; kind < 3; ++kind) {
          const auto start = Clock::now();
          const auto result = client.Get(paths[kind].c_str());
          ++requests;
          if (!result) {
            ++unanswered;
            continue;
          }
          const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
          mine.push_back(took);
          mineByKind[kind].push_back(took);
        }
      }
      const std::lock_guard lock(mutex);
      latencies.insert(latencies.end(), mine.begin(), mine.end());
      for (int kind = 0; kind < 3; ++kind) {
        byKind[kind].insert(byKind[kind].end(), mineByKind[kind].begin(), mineByKind[kind].end());
      }
    });
  }
  for (auto& client : clients) client.join();
  std::printf("%s requests: %d\n%s unanswered: %d\n", args.Name.c_str(), requests.load(), args.Name.c_str(),
              unanswered.load());
  std::printf("%s latency p50 ms: %.1f\n%s latency p99 ms: %.1f\n%s latency max ms: %.1f\n", args.Name.c_str(),
              Percentile(latencies, 0.5), args.Name.c_str(), Percentile(latencies, 0.99), args.Name.c_str(),
              Percentile(latencies, 1.0));
  const char* kinds[] = {"check", "download", "upload"};
  for (int kind = 0; kind < 3; ++kind) {
    std::printf("%s %s p99 ms: %.1f\n", args.Name.c_str(), kinds[kind], Percentile(byKind[kind], 0.99));
  }
  std::printf("%s trickle reconnects: %d\n", args.Name.c_str(), tricklers.Reconnects());
}

std::string GzipOfZeros(std::size_t size) {
  z_stream stream{};
  deflateInit2(&stream, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
  const std::string zeros(1 << 20, '\0');
  std::string out;
  std::vector<unsigned char> buffer(1 << 16);
  for (std::size_t done = 0; done < size; done += zeros.size()) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = static_cast<uInt>(zeros.size());
    const int flush = done + zeros.size() >= size ? Z_FINISH : Z_NO_FLUSH;
    do {
      stream.next_out = buffer.data();
      stream.avail_out = static_cast<uInt>(buffer.size());
      deflate(&stream, flush);
      out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  return out;
}

// 8 attackers at once, each sending head then body (repeated up to total bytes) per try.
void Attack(const Args& args, const std::string& name, const std::string& head, const std::string& body,
            std::size_t total, int tries) {
  std::atomic<std::size_t> largestReply{0};
  std::atomic<std::size_t> sent{0};
  long peak = 0;
  {
    const RssSampler sampler(args.Pids);
    std::vector<std::thread> attackers;
    const auto stopAt = Clock::now() + std::chrono::seconds(20);
    for (int a = 0; a < 8; ++a) {
      attackers.emplace_back([&] {
        for (int t = 0; t < tries && Clock::now() < stopAt; ++t) {
          const int fd = Connect(args.Port);
          if (fd < 0) continue;
          if (SendAll(fd, head)) {
            sent += head.size();
            for (std::size_t done = 0; done < total && Clock::now() < stopAt; done += body.size()) {
              if (!SendAll(fd, body)) break;
              sent += body.size();
            }
          }
          const std::size_t reply = Drain(fd);
          largestReply = std::max(largestReply.load(), reply);
          close(fd);
        }
      });
    }
    for (auto& attacker : attackers) attacker.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    peak = sampler.PeakKib();
  }
  std::printf("%s attack %s: sent %zu MiB, largest reply %zu KiB, peak resident %.1f MiB\n", args.Name.c_str(),
              name.c_str(), sent.load() >> 20, largestReply.load() >> 10, static_cast<double>(peak) / 1024);
}

void AttackPhase(const Args& args) {
  {
    const RssSampler idle(args.Pids);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::printf("%s resident before the attacks: %.1f MiB\n", args.Name.c_str(),
                static_cast<double>(idle.PeakKib()) / 1024);
  }
  std::string ranges = "bytes=0-";
  for (int i = 0; i < 2000; ++i) ranges += ",0-";
  Attack(args, "ranges",
         "GET /PublicData.txt HTTP/1.1\r\nHost: q\r\nConnection: close\r\nRange: " + ranges + "\r\n\r\n", "", 0, 25);
  const std::string gzip = GzipOfZeros(std::size_t{500} << 20);
  Attack(args, "gzip-body",
         "POST /checknew.php?act=uploadrule&ruleinfo=x HTTP/1.1\r\nHost: q\r\nContent-Encoding: gzip\r\n"
         "Content-Type: text/plain\r\nContent-Length: " +
             std::to_string(gzip.size()) + "\r\n\r\n",
         gzip, gzip.size(), 4);
  Attack(args, "get-body",
         "GET /checknew.php?act=chklib&builddate=1 HTTP/1.1\r\nHost: q\r\nContent-Encoding: gzip\r\n"
         "Content-Length: " +
             std::to_string(gzip.size()) + "\r\n\r\n",
         gzip, gzip.size(), 4);
  Attack(args, "request-line", "GET /", std::string(1 << 16, 'a'), std::size_t{100} << 20, 1);
  Attack(args, "headers", "GET / HTTP/1.1\r\nHost: q\r\n", "X-Filler: " + std::string(1000, 'b') + "\r\n",
         std::size_t{100} << 20, 1);
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    const std::string value = i + 1 < argc ? argv[i + 1] : "";
    if (name == "--no-attacks") {
      args.Attacks = false;
      continue;
    }
    if (name == "--flood") {
      args.Flood = true;
      continue;
    }
    ++i;
    if (name == "--port")
      args.Port = std::stoi(value);
    else if (name == "--clients")
      args.Clients = std::stoi(value);
    else if (name == "--rounds")
      args.Rounds = std::stoi(value);
    else if (name == "--trickles")
      args.Trickles = std::stoi(value);
    else if (name == "--seconds")
      args.Seconds = std::stod(value);
    else if (name == "--name")
      args.Name = value;
    else if (name == "--known")
      args.Known = std::stoi(value);
    else if (name == "--flooders")
      args.Flooders = std::stoi(value);
    else if (name == "--pids") {
      std::stringstream list(value);
      for (std::string pid; std::getline(list, pid, ',');) args.Pids.push_back(std::stoi(pid));
    } else {
      std::fprintf(stderr, "unknown option %s\n", name.c_str());
      return 2;
    }
  }
  if (args.Port == 0) {
    std::fprintf(stderr, "usage: quellox_server_edge_bench --port N [--pids A,B] ...\n");
    return 2;
  }
  if (args.Flood) {
    FloodPhase(args);
    return 0;
  }
  LoadPhase(args);
  if (args.Attacks) {
    AttackPhase(args);
  }
  return 0;
}
