// Whole-file reads and writes for a scenario's working directory (UTF-8 paths).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quellox::e2e {

inline constexpr unsigned kChineseCodePage = 936;
inline constexpr const char* kUtf8Bom = "\xEF\xBB\xBF";

std::optional<std::string> ReadBytes(const std::wstring& path);
bool WriteBytes(const std::wstring& path, const std::string& bytes);
bool FileExists(const std::wstring& path);
bool RemoveFile(const std::wstring& path);
// A folder and all it holds; nothing when it is not there.
void RemoveTree(const std::wstring& dir);
// Lines of a text, split at CR LF, CR or LF; a break at the very end adds no line.
std::vector<std::string> SplitLines(const std::string& text);
// A rule file's bytes: mark, then each line with CR LF.
std::string RuleFileBytes(const std::vector<std::string>& lines);

}  // namespace quellox::e2e
