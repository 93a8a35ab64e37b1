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
  std::string DataDir = ".";  // holds PublicData.txt and the upload database
  // The newest program: clients with an older build date are told of it.
  std::int64_t LatestBuildDate = 0;
  std::string LatestVersion;
  std::string Whatsnew;
  std::string Downpage;
  // How clients reach this server, with a trailing slash; empty: from the request's Host.
  std::string PublicUrl;
  // Print the stored uploads of DataDir and exit instead of serving.
  bool ListUploads = false;
};

// args without the program name. nullopt with error set on a bad command line.
std::optional<ServerOptions> ParseServerOptions(const std::vector<std::string>& args, std::string& error);

std::string ServerUsage();

}  // namespace quellox::server
