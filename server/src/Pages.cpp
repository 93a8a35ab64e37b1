/*
 * Builds whole HTML documents as strings: a shared start leaves the body open, and each page
 * closes it itself. Text taken from the options is escaped before it enters the markup.
 */
#include "Pages.h"

namespace quellox::server {

namespace {

// The title goes in as it is, so callers pass only fixed text.
std::string PageStart(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" + title +
         "</title></head>\n<body>";
}

}  // namespace

// Works in one pass, so an & it adds is not escaped again: a<b becomes a&lt;b. Single quotes stay,
// so attribute values need double quotes around them.
std::string EscapeHtml(const std::string& text) {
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

std::string RootPage(const ServerOptions& options) {
  std::string page = PageStart("Quellox") + "<h1>Quellox</h1><p>关闭烦人的弹窗广告, 还你一个干净的桌面。</p>\n";
  if (!options.Downpage.empty()) {
    page +=
        "<p><a href=\"" + EscapeHtml(options.Downpage) + "\">下载 " + EscapeHtml(options.LatestVersion) + "</a></p>\n";
  }
  page += "<p><a href=\"author\">作者</a></p>\n</body></html>\n";
  return page;
}

std::string AuthorPage() {
  return PageStart("Quellox 团队") +
         "<h1>Quellox 团队</h1>\n"
         "<p>Quellox 由 Quellox 团队开发和维护, 永久免费。</p>\n"
         "<p>弹窗规则由网友上报, 经维护者审核后收入公共数据库。</p>\n"
         "<p><a href=\"./\">返回首页</a></p>\n</body></html>\n";
}

}  // namespace quellox::server
