// Command line of quellox-server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quellox::server {

struct ServerOptions {
  std::string Address = "127.0.0.1";
  int Port = 8765;
  std::string DataDir = ".";  // holds PublicData.txt and the SQLite upload database
  // The newest program: clients with an older build date are told of it.
  std::int64_t LatestBuildDate = 0;
  std::string LatestVersion;
  std::string Whatsnew;
  std::string Downpage;
  // How clients reach this server, with a trailing slash. Empty only on a loopback address,
  // where the server names its own address.
  std::string PublicUrl;
  // libpq connection string of a PostgreSQL upload store shared by several instances;
  // empty: SQLite in DataDir.
  std::string Postgres;
  // Reverse proxies (addresses and ranges, comma-separated) whose X-Real-IP and
  // X-Forwarded-For name the client; requests from any other peer are counted by their
  // own address.
  std::string TrustedProxy;
  // Uploads one client may make per hour; beyond that it is answered 429.
  int UploadsPerHour = 30;
  // Uploads one client may send at once, after which it gets one a second (429 between);
  // 0: no such limit.
  int UploadBurst = 20;
  // Distinct rules kept at most, and bytes of their text; new ones beyond either are
  // refused.
  std::int64_t MaxRules = 100000;
  std::int64_t MaxRuleBytes = 32 * 1024 * 1024;
  // New rules that one network (an IPv6 /48, an IPv4 /24) may have in the store.
  std::int64_t MaxRulesPerNetwork = 1000;
  // Remove the uploaded rules last reported more than PruneUploadsDays ago, then exit.
  bool PruneUploads = false;
  int PruneUploadsDays = 90;
  // Where a line per answer goes, in nginx's combined format ("-": standard output);
  // empty: nowhere.
  std::string AccessLog;
  // Requests answered at once.
  int Workers = 16;
  // Serve a non-loopback address with no reverse proxy in front.
  bool NoFront = false;
  // Print the stored uploads and exit instead of serving.
  bool ListUploads = false;
  // Check this file as a new PublicData.txt and put it in place, then exit.
  std::string Publish;
  // The private key that signs what is published (a file of --make-key); empty: unsigned.
  std::string SigningKey;
  // With Publish: write the version only; a later Activate switches to it.
  bool Stage = false;
  // Switch to the staged version of this date, then exit; 0: none.
  std::int64_t Activate = 0;
  // Remove the versions replaced more than KeepDays ago, then exit.
  bool Prune = false;
  int KeepDays = 30;
  // Make a new signing key pair in this folder, then exit.
  std::string MakeKey;
};

// args without the program name. nullopt with error set on a bad command line.
std::optional<ServerOptions> ParseServerOptions(const std::vector<std::string>& args, std::string& error);

std::string ServerUsage();

// 127.0.0.0/8, ::1 and "localhost": addresses only this machine can reach.
bool IsLoopbackAddress(const std::string& address);

// The server's address as clients reach it: PublicUrl, or on loopback its own address.
// Empty when neither applies (a public bind without --public-url).
std::string BaseUrlOf(const ServerOptions& options, int boundPort);

// http://address:port/ as a person reads it (an IPv6 address in brackets).
std::string ListeningUrl(const std::string& address, int port);

}  // namespace quellox::server
