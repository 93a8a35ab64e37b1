// One request of an online command, run away from the user-interface thread while that
// thread goes on handling its messages (window, check timer, commands).
#pragma once

#include <optional>
#include <string>

#include "ports/Platform.h"

namespace quellox {

// However slowly a server drips its answer, a request ends by then.
inline constexpr int kRequestDeadlineMs = 30000;

// GETs url and waits for the answer, handling this thread's messages meanwhile. The
// text as ResponseText gives it; empty on any failure, also when the deadline passed.
// nullopt when the request was dropped meanwhile (the program is ending): the command
// then stops where it is and shows nothing more.
std::optional<std::string> FetchText(Platform& platform, const std::string& url, int readTimeoutMs, bool wholeOnly);

// As FetchText, but the answer as it came: an empty HttpResult when there was none (also
// when the deadline passed), whatever its status otherwise.
std::optional<HttpResult> FetchAnswer(Platform& platform, const std::string& url, int readTimeoutMs);

}  // namespace quellox
