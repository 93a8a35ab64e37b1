#include "ServerOptions.h"

#include <charconv>

namespace quellox::server {

namespace {

template <typename Number>
bool ParseNumber(const std::string& text, Number& value) {
  const char* end = text.data() + text.size();
  const auto [stop, code] = std::from_chars(text.data(), end, value);
  return !text.empty() && code == std::errc() && stop == end;
}

// A reply field cannot hold its separator, and a line break would end the reply line.
bool IsReplyValue(const std::string& text) { return text.find_first_of(";\r\n") == std::string::npos; }

}  // namespace

std::string ServerUsage() {
  return "usage: quellox-server [--address A] [--port N] [--data-dir DIR] [--latest-builddate YYMMDD]\n"
         "                      [--latest-version TEXT] [--whatsnew TEXT] [--downpage URL] [--public-url URL]\n"
         "       quellox-server --list-uploads [--data-dir DIR]\n";
}

std::optional<ServerOptions> ParseServerOptions(const std::vector<std::string>& args, std::string& error) {
  ServerOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (name == "--list-uploads") {
      options.ListUploads = true;
      continue;
    }
    if (i + 1 >= args.size()) {
      error = "missing value for " + name;
      return std::nullopt;
    }
    const std::string& value = args[++i];
    if (name == "--address") {
      options.Address = value;
    } else if (name == "--port") {
      if (!ParseNumber(value, options.Port) || options.Port < 0 || options.Port > 65535) {
        error = "bad port: " + value;
        return std::nullopt;
      }
    } else if (name == "--data-dir") {
      options.DataDir = value;
    } else if (name == "--latest-builddate") {
      if (!ParseNumber(value, options.LatestBuildDate) || options.LatestBuildDate < 0) {
        error = "bad build date: " + value;
        return std::nullopt;
      }
    } else if (name == "--latest-version" || name == "--whatsnew" || name == "--downpage") {
      if (!IsReplyValue(value)) {
        error = name + " cannot hold \";\" or a line break";
        return std::nullopt;
      }
      (name == "--latest-version" ? options.LatestVersion
       : name == "--whatsnew"     ? options.Whatsnew
                                  : options.Downpage) = value;
    } else if (name == "--public-url") {
      options.PublicUrl = value;
      if (!options.PublicUrl.empty() && options.PublicUrl.back() != '/') {
        options.PublicUrl += '/';
      }
      if (!IsReplyValue(options.PublicUrl)) {
        error = "--public-url cannot hold \";\" or a line break";
        return std::nullopt;
      }
    } else {
      error = "unknown option " + name;
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace quellox::server
