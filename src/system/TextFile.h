// Text files as the program writes them: lines ended by CR LF, UTF-8 with a mark or ANSI.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ports/FileSystem.h"
#include "ports/Locale.h"

namespace quellox {

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Lines end at CR LF, a lone CR or a lone LF; a zero character ends the text; a break
// at the very end makes no further line.
std::vector<std::string> SplitLines(std::string_view text);

// Replaces fileName with the lines of text, each followed by CR LF: with utf8 as UTF-8
// behind a byte-order mark, otherwise in the ANSI code page without one. The old file
// is replaced in one step, so a failed write keeps it and answers false.
bool WriteTextFile(FileSystem& files, Locale& locale, const std::string& fileName, std::string_view text, bool utf8);

}  // namespace quellox
