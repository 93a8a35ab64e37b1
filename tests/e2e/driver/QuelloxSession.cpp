/*
 * Prepares a folder with the program and its input files and starts processes from it. Files are
 * written through fillDir_ but read and started through dir_; the first constructor makes both the
 * same path, the second takes two paths to one folder. Both constructors throw when Quellox.exe
 * cannot be copied, so a session that exists has its program in place.
 */
#include "driver/QuelloxSession.h"

#include <stdexcept>

#include "driver/Files.h"
#include "driver/RegistryAccess.h"
#include "driver/Text.h"
#include "driver/WindowFinder.h"

namespace quellox::e2e {

QuelloxSession::QuelloxSession(const std::string& name) {
  // The parent folder may exist from an earlier scenario, so its creation is not checked; a real
  // failure shows when the folder inside it is created.
  const std::wstring root = WinePath(QUELLOX_E2E_BUILD_DIR "/work");
  ::CreateDirectoryW(root.c_str(), nullptr);
  dir_ = root + L"\\" + Wide(name);
  // CreateDirectoryW fails on an existing folder, so the old one must go first. If it cannot be
  // removed, the constructor throws rather than running on old files.
  RemoveTree(dir_);
  if (!::CreateDirectoryW(dir_.c_str(), nullptr)) throw std::runtime_error("cannot create the working directory");
  fillDir_ = dir_;
  exe_ = dir_ + L"\\Quellox.exe";
  if (!::CopyFileW(QuelloxExe().c_str(), exe_.c_str(), FALSE)) throw std::runtime_error("cannot copy Quellox.exe");
}

QuelloxSession::QuelloxSession(const std::wstring& fillDir, const std::wstring& runDir)
    : dir_(runDir), exe_(runDir + L"\\Quellox.exe"), fillDir_(fillDir) {
  // The copy goes through the fill path because the run path is read-only.
  if (!::CopyFileW(QuelloxExe().c_str(), FillPathOf("Quellox.exe").c_str(), FALSE)) {
    throw std::runtime_error("cannot copy Quellox.exe");
  }
}

std::wstring QuelloxSession::FillPathOf(const std::string& file) const { return fillDir_ + L"\\" + Wide(file); }

std::wstring QuelloxSession::PathOf(const std::string& file) const { return dir_ + L"\\" + Wide(file); }

void QuelloxSession::WritePublicRules(const std::vector<std::string>& rules, const std::string& header) {
  std::vector<std::string> lines = {header};
  lines.insert(lines.end(), rules.begin(), rules.end());
  WriteBytes(FillPathOf(kPublicDataFile), RuleFileBytes(lines));
}

void QuelloxSession::WritePrivateRules(const std::vector<std::string>& rules, const std::string& header) {
  std::vector<std::string> lines = {header};
  lines.insert(lines.end(), rules.begin(), rules.end());
  WriteBytes(FillPathOf(kPrivateDataFile), RuleFileBytes(lines));
}

void QuelloxSession::WriteBlockLog(const std::vector<std::string>& lines) {
  std::string bytes;
  // The lines come in as UTF-8, and each one, the last included, ends in CR LF.
  for (const std::string& line : lines) bytes += Utf8ToCodePage(line, kChineseCodePage) + "\r\n";
  WriteBytes(FillPathOf(kBlockLogFile), bytes);
}

// A missing file and an empty one both give an empty string.
std::string QuelloxSession::ReadFile(const std::string& file) const { return ReadBytes(PathOf(file)).value_or(""); }

Process* QuelloxSession::Start(const std::vector<std::wstring>& arguments) {
  // Started from elsewhere: the program must find its files by its own directory.
  return processes_.Start(exe_, arguments, WinePath(QUELLOX_E2E_BUILD_DIR));
}

HWND QuelloxSession::WaitForMainWindow(DWORD pid, Millis timeout) const {
  return WaitForTopWindow(WindowQuery{.ClassName = kMainClass, .Pid = pid}, timeout);
}

Popup QuelloxSession::StartPopup(const std::vector<PopupWindow>& windows, const std::string& exeName) {
  std::wstring exe = PopupExe();
  if (!exeName.empty()) {
    exe = PathOf(exeName);
    // An existing copy is used again, so a second start under the same name need not overwrite a
    // program that may still be running.
    if (!FileExists(exe) && !::CopyFileW(PopupExe().c_str(), FillPathOf(exeName).c_str(), FALSE)) return Popup{};
  }
  // The qualifier is needed because the plain name would find this method instead of the free
  // function.
  return e2e::StartPopup(processes_, windows, dir_, exe);
}

void ClearQuelloxRegistry() {
  // This also removes FirstTimeRun, so MarkFirstRunDone has to be called after this function, not
  // before.
  DeleteKeyTree(kSettingsKey);
  DeleteValue(kRunKey, L"QUELLOX");
}

void MarkFirstRunDone() { WriteDword(kSettingsKey, L"FirstTimeRun", 0); }

}  // namespace quellox::e2e
