// The server's two web pages: the root page with the download link, and the author's.
#pragma once

#include <string>

#include "ServerOptions.h"

namespace quellox::server {

std::string EscapeHtml(const std::string& text);

std::string RootPage(const ServerOptions& options);
std::string AuthorPage();

}  // namespace quellox::server
