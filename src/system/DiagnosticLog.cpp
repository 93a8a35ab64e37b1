/*
 * Formats a diagnostic line and hands it to the sinks object made last, which passes it to the
 * debugger callback and, when a file is set, to that file. The mutex covers the current pointer
 * and the write itself, so lines from several threads don't interleave. Sinks form a stack through
 * previous_: the constructor puts an object on top and the destructor brings back the one below.
 */
#include "system/DiagnosticLog.h"

#include <mutex>

namespace quellox {

namespace {

std::mutex& SinksLock() {
  static std::mutex lock;
  return lock;
}

DiagnosticSinks* current = nullptr;

}  // namespace

void LogDiagnostic(std::string_view where, std::string_view what) {
  std::string line;
  line.reserve(where.size() + what.size() + 4);
  line.append(where).append(": ").append(what).append("\r\n");
  std::lock_guard lock(SinksLock());
  if (current) current->Write(line);
}

void SetDiagnosticFile(FileSystem* files, const std::string& path) {
  DiagnosticSinks* sinks = nullptr;
  {
    // Only the pointer is read under the lock: SetFile takes the same mutex, which is not
    // recursive.
    std::lock_guard lock(SinksLock());
    sinks = current;
  }
  if (sinks) sinks->SetFile(files, path);
}

DiagnosticSinks::DiagnosticSinks(std::function<void(std::string_view line)> debugger, FileSystem* files,
                                 std::string path, std::size_t maxBytes)
    : debugger_(std::move(debugger)) {
  SetFile(files, std::move(path), maxBytes);
  std::lock_guard lock(SinksLock());
  previous_ = current;
  current = this;
}

DiagnosticSinks::~DiagnosticSinks() {
  std::lock_guard lock(SinksLock());
  if (current == this) current = previous_;
}

void DiagnosticSinks::SetFile(FileSystem* files, std::string path, std::size_t maxBytes) {
  std::lock_guard lock(SinksLock());
  files_ = path.empty() ? nullptr : files;
  path_ = std::move(path);
  maxBytes_ = maxBytes;
  fileBytes_ = 0;
  if (files_) {
    // Counting what is already there makes the limit hold across restarts.
    if (const auto old = files_->ReadAll(path_)) fileBytes_ = old->size();
  }
}

void DiagnosticSinks::Write(const std::string& line) {
  if (debugger_) debugger_(line);
  if (!files_) return;
  // An empty file is never rotated, so a line longer than the limit is still written whole.
  if (fileBytes_ > 0 && fileBytes_ + line.size() > maxBytes_) {
    // The older lines move beside it, so the log never takes more than twice its size.
    if (const auto full = files_->ReadAll(path_)) files_->Replace(path_ + ".1", *full);
    if (files_->Replace(path_, line)) fileBytes_ = line.size();
    return;
  }
  // Append only adds to a file that exists.
  if (files_->Append(path_, line) || (!files_->Exists(path_) && files_->Replace(path_, line))) {
    fileBytes_ += line.size();
  }
}

}  // namespace quellox
