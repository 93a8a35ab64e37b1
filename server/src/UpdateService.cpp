#include "UpdateService.h"

#include <httplib.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>

#include "QueryText.h"

namespace quellox::server {

namespace {

constexpr const char* kTextType = "text/plain; charset=utf-8";

// The client sends its dates with "%d": an optional minus sign and digits.
std::optional<std::int64_t> ParseBuildDate(const std::string& text) {
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, code] = std::from_chars(text.data(), end, value);
  if (text.empty() || code != std::errc() || stop != end) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  std::ostringstream bytes;
  bytes << file.rdbuf();
  if (file.bad()) {
    return std::nullopt;
  }
  return std::move(bytes).str();
}

// The database's date: its first line, after an optional byte-order mark.
std::optional<std::int64_t> DatabaseDate(const std::string& bytes) {
  std::string_view text = bytes;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    text.remove_prefix(3);
  }
  const std::string header(text.substr(0, text.find_first_of("\r\n")));
  if (header.empty() || header.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return ParseBuildDate(header);
}

// The Host a client used, when it is a plain host[:port] that fits into a reply field.
bool IsPlainHost(const std::string& host) {
  return !host.empty() && host.size() <= 255 &&
         host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:[]") ==
             std::string::npos;
}

class Handlers {
 public:
  Handlers(const ServerOptions& options, UploadStore& uploads) : options_(options), uploads_(uploads) {}

  void CheckNew(const httplib::Request& request, httplib::Response& response) const {
    // Read here rather than by the library, which keeps "+" instead of a space.
    const Query query = ParseQuery(request.target);
    const std::string act = Field(query, "act");
    if (act == "chknew") {
      SoftwareCheck(query, response);
    } else if (act == "chklib") {
      DatabaseCheck(request, query, response);
    } else if (act == "uploadrule") {
      Upload(request, query, response);
    } else {
      Fail(response, 400, "unknown act");
    }
  }

  void PublicData(const httplib::Request& /*request*/, httplib::Response& response) const {
    const auto bytes = ReadFile(DataPath());
    if (!bytes) {
      Fail(response, 404, "no database");
      return;
    }
    response.set_content(*bytes, kTextType);
  }

  void Root(const httplib::Request& /*request*/, httplib::Response& response) const {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>Quellox</title></head>\n"
        "<body><h1>Quellox</h1><p>关闭烦人的弹窗广告, 还你一个干净的桌面。</p>\n";
    if (!options_.Downpage.empty()) {
      page += "<p><a href=\"" + EscapeHtml(options_.Downpage) + "\">下载 " + EscapeHtml(options_.LatestVersion) +
              "</a></p>\n";
    }
    page += "</body></html>\n";
    response.set_content(page, "text/html; charset=utf-8");
  }

 private:
  static void Fail(httplib::Response& response, int status, const std::string& why) {
    response.status = status;
    response.set_content(why + "\n", kTextType);
  }

  static std::string EscapeHtml(const std::string& text) {
    std::string escaped;
    for (const char ch : text) {
      switch (ch) {
        case '&':
          escaped += "&amp;";
          break;
        case '<':
          escaped += "&lt;";
          break;
        case '>':
          escaped += "&gt;";
          break;
        case '"':
          escaped += "&quot;";
          break;
        default:
          escaped += ch;
      }
    }
    return escaped;
  }

  using Query = std::map<std::string, std::string>;

  static std::string Field(const Query& query, const std::string& key) {
    const auto found = query.find(key);
    return found == query.end() ? std::string() : found->second;
  }

  static std::optional<std::int64_t> BuildDateOf(const Query& query, httplib::Response& response) {
    auto date = ParseBuildDate(Field(query, "builddate"));
    if (!date) {
      Fail(response, 400, "builddate must be a whole number");
    }
    return date;
  }

  std::string DataPath() const { return options_.DataDir + "/" + kPublicDataFile; }

  std::string PublicUrl(const httplib::Request& request) const {
    if (!options_.PublicUrl.empty()) {
      return options_.PublicUrl;
    }
    const std::string host = request.get_header_value("Host");
    if (IsPlainHost(host)) {
      return "http://" + host + "/";
    }
    return "http://" + options_.Address + ":" + std::to_string(options_.Port) + "/";
  }

  void SoftwareCheck(const Query& query, httplib::Response& response) const {
    const auto date = BuildDateOf(query, response);
    if (!date) {
      return;
    }
    if (options_.LatestBuildDate > *date) {
      response.set_content("shouldupdate=1;version=" + options_.LatestVersion + ";whatsnew=" + options_.Whatsnew +
                               ";downpage=" + options_.Downpage + ";",
                           kTextType);
    } else {
      response.set_content("shouldupdate=0;", kTextType);
    }
  }

  void DatabaseCheck(const httplib::Request& request, const Query& query, httplib::Response& response) const {
    const auto date = BuildDateOf(query, response);
    if (!date) {
      return;
    }
    const auto bytes = ReadFile(DataPath());
    const auto latest = bytes ? DatabaseDate(*bytes) : std::nullopt;
    if (!latest) {
      Fail(response, 503, "no usable database");
      return;
    }
    if (*latest > *date) {
      response.set_content("shouldupdate=1;addatabase=" + PublicUrl(request) + kPublicDataFile + ";", kTextType);
    } else {
      response.set_content("shouldupdate=0;", kTextType);
    }
  }

  void Upload(const httplib::Request& request, const Query& query, httplib::Response& response) const {
    const std::string ruleInfo = Field(query, "ruleinfo");
    if (ruleInfo.empty()) {
      Fail(response, 400, "ruleinfo is empty");
      return;
    }
    if (ruleInfo.size() > kMaxRuleInfoBytes) {
      Fail(response, 413, "ruleinfo is too long");
      return;
    }
    if (!uploads_.Add(ruleInfo, request.remote_addr)) {
      Fail(response, 503, "busy, try again later");
      return;
    }
    response.set_content("已收到", kTextType);
  }

  const ServerOptions& options_;
  UploadStore& uploads_;
};

}  // namespace

void RegisterUpdateService(httplib::Server& server, const ServerOptions& options, UploadStore& uploads) {
  const auto handlers = std::make_shared<const Handlers>(options, uploads);
  server.Get("/checknew.php", [handlers](const httplib::Request& request, httplib::Response& response) {
    handlers->CheckNew(request, response);
  });
  server.Get("/PublicData.txt", [handlers](const httplib::Request& request, httplib::Response& response) {
    handlers->PublicData(request, response);
  });
  server.Get("/", [handlers](const httplib::Request& request, httplib::Response& response) {
    handlers->Root(request, response);
  });
}

}  // namespace quellox::server
