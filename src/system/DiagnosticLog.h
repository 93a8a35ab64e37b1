// The program's diagnostic log: calls that failed where the program goes on anyway, and
// errors that escaped a handler. Lines always go to the debugger's output when one is
// set; to a file as well once the settings ask for it. Any thread may log.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "ports/FileSystem.h"

namespace quellox {

// The settings value (DWORD) that, when not 0, keeps the log in kDiagnosticLogFile too.
inline constexpr const char* kDiagnosticLogValue = "DiagnosticLog";
inline constexpr const char* kDiagnosticLogFile = "Quellox.log";
// The file grows to this many bytes; then it becomes "<file>.1" and a new one starts.
inline constexpr std::size_t kDiagnosticLogMaxBytes = 256 * 1024;

// One line: "<where>: <what>".
void LogDiagnostic(std::string_view where, std::string_view what);

// Starts (or stops, with nullptr) keeping the lines of the current sinks in a file too.
void SetDiagnosticFile(FileSystem* files, const std::string& path);

// Where the lines go, for the life of this object; the last one made wins.
class DiagnosticSinks {
 public:
  // debugger: the debugger's output (OutputDebugString); files/path: the file, or none.
  DiagnosticSinks(std::function<void(std::string_view line)> debugger, FileSystem* files = nullptr,
                  std::string path = {}, std::size_t maxBytes = kDiagnosticLogMaxBytes);
  ~DiagnosticSinks();
  DiagnosticSinks(const DiagnosticSinks&) = delete;
  DiagnosticSinks& operator=(const DiagnosticSinks&) = delete;

  // Starts (or stops, with nullptr) keeping the lines in a file.
  void SetFile(FileSystem* files, std::string path, std::size_t maxBytes = kDiagnosticLogMaxBytes);

 private:
  friend void LogDiagnostic(std::string_view where, std::string_view what);
  void Write(const std::string& line);

  std::function<void(std::string_view)> debugger_;
  FileSystem* files_ = nullptr;
  std::string path_;
  std::size_t maxBytes_ = 0;
  std::size_t fileBytes_ = 0;
  DiagnosticSinks* previous_ = nullptr;
};

}  // namespace quellox
