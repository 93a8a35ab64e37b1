/*
 * Splits text into lines and joins them again with a single kind of line end, building the whole
 * content in memory before one Replace call.
 */
#include "system/TextFile.h"

namespace quellox {

std::vector<std::string> SplitLines(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(begin));
      break;
    }
    lines.emplace_back(text.substr(begin, end - begin));
    // Both characters of a CR LF are skipped together; otherwise "a\r\nb" would give an empty line
    // between a and b.
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
      ++end;
    }
    begin = end + 1;
  }
  return lines;
}

bool WriteTextFile(FileSystem& files, Locale& locale, const std::string& fileName, std::string_view text, bool utf8) {
  std::string bytes;
  if (utf8) {
    bytes = kUtf8Bom;
  }
  for (const std::string& line : SplitLines(text)) {
    bytes += utf8 ? line : locale.ToAnsi(line);
    bytes += "\r\n";
  }
  return files.Replace(fileName, bytes);
}

}  // namespace quellox
