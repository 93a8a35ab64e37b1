// Balloon notifications of the notification area, as Wine's explorer shows them: a
// top-level balloon tooltip whose one tool carries the text.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace quellox::e2e {

// The texts of the balloons on screen now.
std::vector<std::string> VisibleBalloonTexts();

}  // namespace quellox::e2e
