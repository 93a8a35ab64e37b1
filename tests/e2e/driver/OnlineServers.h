// The update servers of the online scenario. They run on the Linux side, started by
// tests/e2e/run-online, which hands their addresses and folders over in the environment.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "driver/Wait.h"

namespace quellox::e2e {

struct OnlineServers {
  std::string Main;           // newer program and newer database; keeps uploads
  std::string DeadDatabase;   // newer database whose link answers 404
  std::string BadDatabase;    // newer "database" that is no rule file
  std::string Down;           // nothing listens there
  std::string FullStore;      // its upload store is full: a new rule is refused with 507
  std::string Slow;           // slow_server.py: stall/, drip/, dl-stall/, dl-drip/ never end; late/ takes 5 s
  std::string Signed;         // newer database (161215) signed with TrustedKey
  std::string Tampered;       // that database with a rule changed, beside the genuine signature
  std::string TrustedKey;     // the public key that signed Signed's database
  std::string MainDataDir;    // Linux path of Main's data folder
  std::string Downpage;       // what Main names as the download page
  std::string ControlDir;     // Linux path where run-online takes requests
  std::string BrowserScript;  // Linux path of the recording browser
  std::string BrowserLog;     // Linux path of the addresses it was given, one a line

  // nullopt when the scenario was not started through run-online.
  static std::optional<OnlineServers> FromEnvironment();
};

// Points the program of this account at an update server (the base URL, with a slash).
bool UseUpdateServer(const std::string& baseUrl);
// Makes the program of this account trust the keys of a list as an administrator would
// (the registry value TrustedKeys); ForgetTrustedKeys takes the value away.
bool TrustKeys(const std::string& keys);
void ForgetTrustedKeys();
// Makes Wine's browser launcher run the recording script for every address it opens;
// ForgetRecordingBrowser gives the launcher its own list back.
bool UseRecordingBrowser(const OnlineServers& servers);
void ForgetRecordingBrowser();
// The addresses the recording browser was asked to open so far.
std::vector<std::string> BrowserOpened(const OnlineServers& servers);
// Main's stored uploads as the server lists them, one line each (time, client, rule
// description, separated by tabs); nullopt when run-online did not answer in time.
std::optional<std::vector<std::string>> MainServerUploads(const OnlineServers& servers, Millis timeout);

// Ends every running Quellox.exe that has a main window (a restarted copy is no child
// of the scenario's process group).
void KillEveryQuellox();

}  // namespace quellox::e2e
