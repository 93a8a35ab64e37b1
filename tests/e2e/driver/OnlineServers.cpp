/*
 * Connects the scenario with its servers in three ways: settings from the environment, registry
 * values under HKEY_CURRENT_USER, and files exchanged with the Linux side. FromEnvironment comes
 * first, because its result supplies the paths for the browser log and the upload requests. The
 * registry values outlive the test process, so the Forget functions exist to delete the keys' list
 * and the browser entry again.
 */
#include "driver/OnlineServers.h"

#include <cstdlib>

#include "driver/Files.h"
#include "driver/Text.h"
#include "driver/WindowFinder.h"

namespace quellox::e2e {

namespace {

// An unset variable reads as empty, so FromEnvironment can reject unset and empty ones with a
// single test.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool WriteUserString(const std::wstring& key, const std::wstring& name, const std::string& value) {
  const std::wstring wide = Wide(value);
  // Creates the key if it is missing. The size is in bytes and includes the terminator: a value of
  // 3 characters is written as 8 bytes.
  return ::RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), REG_SZ, wide.c_str(),
                           static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

}  // namespace

std::optional<OnlineServers> OnlineServers::FromEnvironment() {
  OnlineServers servers{
      .Main = Env("QUELLOX_E2E_SERVER"),
      .DeadDatabase = Env("QUELLOX_E2E_SERVER_DEAD_DATABASE"),
      .BadDatabase = Env("QUELLOX_E2E_SERVER_BAD_DATABASE"),
      .Down = Env("QUELLOX_E2E_SERVER_DOWN"),
      .FullStore = Env("QUELLOX_E2E_SERVER_FULL_STORE"),
      .Slow = Env("QUELLOX_E2E_SERVER_SLOW"),
      .Signed = Env("QUELLOX_E2E_SERVER_SIGNED"),
      .Tampered = Env("QUELLOX_E2E_SERVER_TAMPERED"),
      .TrustedKey = Env("QUELLOX_E2E_TRUSTED_KEY"),
      .MainDataDir = Env("QUELLOX_E2E_SERVER_DATA"),
      .Downpage = Env("QUELLOX_E2E_DOWNPAGE"),
      .ControlDir = Env("QUELLOX_E2E_CONTROL"),
      .BrowserScript = Env("QUELLOX_E2E_BROWSER"),
      .BrowserLog = Env("QUELLOX_E2E_BROWSER_LOG"),
  };
  // One empty value rejects the whole set, so no test runs against half a setup. A new field has
  // to be added to this list as well, or it could stay empty unnoticed.
  for (const std::string* value :
       {&servers.Main, &servers.DeadDatabase, &servers.BadDatabase, &servers.Down, &servers.FullStore, &servers.Slow,
        &servers.Signed, &servers.Tampered, &servers.TrustedKey, &servers.MainDataDir, &servers.Downpage,
        &servers.ControlDir, &servers.BrowserScript, &servers.BrowserLog}) {
    if (value->empty()) return std::nullopt;
  }
  return servers;
}

bool UseUpdateServer(const std::string& baseUrl) {
  return WriteUserString(L"SOFTWARE\\quellox", L"UpdateServer", baseUrl);
}

bool TrustKeys(const std::string& keys) { return WriteUserString(L"SOFTWARE\\quellox", L"TrustedKeys", keys); }

void ForgetTrustedKeys() { ::RegDeleteKeyValueW(HKEY_CURRENT_USER, L"SOFTWARE\\quellox", L"TrustedKeys"); }

bool UseRecordingBrowser(const OnlineServers& servers) {
  // Removing the old log first lets BrowserOpened report only what was opened after this call.
  RemoveFile(WinePath(servers.BrowserLog));
  return WriteUserString(L"Software\\Wine\\WineBrowser", L"Browsers", servers.BrowserScript);
}

void ForgetRecordingBrowser() { ::RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\WineBrowser", L"Browsers"); }

std::vector<std::string> BrowserOpened(const OnlineServers& servers) {
  const auto bytes = ReadBytes(WinePath(servers.BrowserLog));
  return bytes ? SplitLines(*bytes) : std::vector<std::string>{};
}

std::optional<std::vector<std::string>> MainServerUploads(const OnlineServers& servers, Millis timeout) {
  // run-online answers a request file with the listing (written whole, then renamed).
  const std::wstring answer = WinePath(servers.ControlDir + "/uploads.txt");
  // An answer left from an earlier request would satisfy the poll below at once, so it has to go
  // before the new request is written.
  RemoveFile(answer);
  if (!WriteBytes(WinePath(servers.ControlDir + "/uploads.request"), "")) return std::nullopt;
  if (!PollUntil(timeout, [&] { return FileExists(answer); })) return std::nullopt;
  const auto bytes = ReadBytes(answer);
  if (!bytes) return std::nullopt;
  return SplitLines(*bytes);
}

void KillEveryQuellox() {
  for (HWND window : TopWindows(WindowQuery{.ClassName = L"TFrmQuellox"})) {
    // SYNCHRONIZE is needed for the wait that follows the kill. A process that ended after its
    // window was listed may no longer open, and is then skipped.
    HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, WindowPid(window));
    if (process == nullptr) continue;
    ::TerminateProcess(process, 1);
    ::WaitForSingleObject(process, 5000);
    ::CloseHandle(process);
  }
}

}  // namespace quellox::e2e
