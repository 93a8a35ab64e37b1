/*
 * Builds GET requests, turns their answers into clean text and picks marked fields out of that
 * text. HttpGetText and HttpGetWholeText differ only in whether a body that reaches the size limit
 * is accepted. Failures come back as an empty string, so callers cannot tell them from an empty
 * body.
 */
#include "online/HttpText.h"

#include "system/TextFile.h"
#include "system/Utf.h"

namespace quellox {

std::string ReplyBodyToText(std::string_view body) {
  std::string_view used = body.substr(0, kMaxReplyBodyBytes);
  if (const auto zero = used.find('\0'); zero != std::string_view::npos) {
    used = used.substr(0, zero);
  }
  return DecodeUtf8Lossy(used);
}

HttpRequest TextRequest(const std::string& url, int readTimeoutMs) {
  HttpRequest request;
  request.Url = url;
  request.Headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Referer", url}};
  request.ReadTimeoutMs = readTimeoutMs;
  request.MaxBodyBytes = kMaxReplyBodyBytes;
  return request;
}

std::string ResponseText(const HttpResult& response, bool wholeOnly) {
  if (!response || response->Status < 200 || response->Status > 299) {
    return {};
  }
  // The raw body size is compared, before ReplyBodyToText shortens it at a zero byte. Exactly the
  // limit is refused as well, since it looks the same as a cut body.
  if (wholeOnly && response->Body.size() >= kMaxReplyBodyBytes) {
    return {};
  }
  std::string text = ReplyBodyToText(response->Body);
  std::size_t marks = 0;
  // Repeated marks are counted first and erased in one go; marks never passes the end of text.
  while (std::string_view(text).substr(marks, kUtf8Bom.size()) == kUtf8Bom) {
    marks += kUtf8Bom.size();
  }
  text.erase(0, marks);
  return text;
}

std::string HttpGetText(HttpTransport& http, const std::string& url, int readTimeoutMs) {
  return ResponseText(http.Get(TextRequest(url, readTimeoutMs)), false);
}

std::string HttpGetWholeText(HttpTransport& http, const std::string& url, int readTimeoutMs) {
  return ResponseText(http.Get(TextRequest(url, readTimeoutMs)), true);
}

std::string TextBetween(std::string_view text, std::string_view startMark, std::string_view endMark) {
  // The end mark may stand anywhere, even before the start mark. With key "a", "a=1" gives
  // nothing, while ";a=1" gives "1" because the value then runs to the end.
  if (startMark.empty() || endMark.empty() || text.find(endMark) == std::string_view::npos) {
    return {};
  }
  const auto start = text.find(startMark);
  if (start == std::string_view::npos) {
    return {};
  }
  const std::string_view rest = text.substr(start + startMark.size());
  return std::string(rest.substr(0, rest.find(endMark)));
}

std::string GetReplyField(std::string_view reply, std::string_view key) {
  std::string startMark(key);
  startMark += '=';
  return TextBetween(reply, startMark, ";");
}

}  // namespace quellox
