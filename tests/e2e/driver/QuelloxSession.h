// One run of Quellox.exe for a scenario: a fresh working directory holding a copy of the
// program and the files it reads, the processes started from it, and its windows.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "driver/Popup.h"
#include "driver/Processes.h"
#include "driver/Wait.h"

namespace quellox::e2e {

inline constexpr const char* kPublicDataFile = "PublicData.txt";
inline constexpr const char* kPrivateDataFile = "PrivateData.txt";
inline constexpr const char* kBlockLogFile = "拦截记录.txt";
inline constexpr const wchar_t* kMainClass = L"TFrmQuellox";
inline constexpr const wchar_t* kEditorClass = L"TFrmNewItem";
inline constexpr Millis kStartTimeout{15000};

class QuelloxSession {
 public:
  // name: a folder name for this scenario (the previous run's folder is replaced).
  explicit QuelloxSession(const std::string& name);
  // A program folder the program sees as runDir, filled through fillDir: one folder
  // mounted twice, the first time read-only. Nothing is removed from it.
  QuelloxSession(const std::wstring& fillDir, const std::wstring& runDir);
  ~QuelloxSession() { processes_.KillAll(); }
  QuelloxSession(const QuelloxSession&) = delete;
  QuelloxSession& operator=(const QuelloxSession&) = delete;

  const std::wstring& Dir() const { return dir_; }
  const std::wstring& Exe() const { return exe_; }
  std::wstring PathOf(const std::string& file) const;
  ProcessGroup& Processes() { return processes_; }

  // Rule files as the program writes them: mark, header line, rule lines, CR LF.
  void WritePublicRules(const std::vector<std::string>& rules, const std::string& header = "160706");
  void WritePrivateRules(const std::vector<std::string>& rules, const std::string& header = "160101");
  // The block log in code page 936, as the program writes it.
  void WriteBlockLog(const std::vector<std::string>& lines);
  std::string ReadFile(const std::string& file) const;

  Process* Start(const std::vector<std::wstring>& arguments = {});
  // The main window of pid, once it exists (shown or not).
  HWND WaitForMainWindow(DWORD pid, Millis timeout = kStartTimeout) const;
  // The pop-up helper; with exeName, a copy of it by that name in the working directory.
  Popup StartPopup(const std::vector<PopupWindow>& windows, const std::string& exeName = {});

 private:
  // Where the scenario writes the files the program finds in dir_.
  std::wstring FillPathOf(const std::string& file) const;

  std::wstring dir_;
  std::wstring exe_;
  std::wstring fillDir_;
  ProcessGroup processes_;
};

// Settings as a new account has them: no settings key and no autostart value.
void ClearQuelloxRegistry();
// A start after the first one: the window stays in the tray, no notice.
void MarkFirstRunDone();

}  // namespace quellox::e2e
