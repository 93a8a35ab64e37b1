// Fetching a URL as text, and reading fields out of the update server's replies.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ports/HttpTransport.h"

namespace quellox {

// Only this much of a reply body is ever looked at.
inline constexpr std::size_t kMaxReplyBodyBytes = 999001;

// The first kMaxReplyBodyBytes bytes of body, cut before the first zero byte and
// decoded as UTF-8 (malformed sequences become U+FFFD; a leading BOM stays U+FEFF).
std::string ReplyBodyToText(std::string_view body);

// The GET of url with what the program sets on the client.
HttpRequest TextRequest(const std::string& url, int readTimeoutMs);

// The body of a 2xx answer as text without leading U+FEFF characters; empty for a
// failure or another status. wholeOnly: also empty when the body filled all
// kMaxReplyBodyBytes, since such a body may have been cut.
std::string ResponseText(const HttpResult& response, bool wholeOnly);

// GET url and return the body of a 2xx reply as text without leading U+FEFF
// characters; empty on any failure.
std::string HttpGetText(HttpTransport& http, const std::string& url, int readTimeoutMs);

// As HttpGetText, but also empty when the body filled all kMaxReplyBodyBytes: such a
// body may have been cut, and a cut text must not pass for the whole one.
std::string HttpGetWholeText(HttpTransport& http, const std::string& url, int readTimeoutMs);

// The text after the first startMark, up to the first endMark after it (or to the end).
// Empty when either mark is empty or does not occur anywhere in text.
std::string TextBetween(std::string_view text, std::string_view startMark, std::string_view endMark);

// The value of "key=" up to the next ";"; empty when absent.
std::string GetReplyField(std::string_view reply, std::string_view key);

}  // namespace quellox
