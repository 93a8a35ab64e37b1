// The online commands of the main window and the rule editor: software and rule
// database update, rule upload, and the share page addresses.
#pragma once

#include <functional>
#include <string>

#include "online/OnlineSettings.h"
#include "online/RuleDescription.h"
#include "ports/MainView.h"
#include "ports/Platform.h"

namespace quellox {

// Every request runs away from the user-interface thread, which goes on handling its
// messages; a request dropped meanwhile (the program is ending) ends the command
// without a further message or change.

// True once the program is ending. A box lets the exit in as a request does, and no
// request may be running then: after each box the command asks, and stops where it is.
using EndingCheck = std::function<bool()>;

// The captions of the boxes these commands ask with.
inline constexpr const char* kNewVersionCaption = "发现新版本: ";
inline constexpr const char* kUploadQuestionCaption = "上传广告窗口信息到服务器";

// Asks the server for a newer program version and offers to open its download page.
void CheckSoftwareUpdate(Platform& platform, const OnlineSettings& settings);

// WriteFailed: the download worked but could not be written. Dropped: the program is ending, and the command stopped
// without a word. KeptForNextStart: the new database is in place, but this copy goes on, and the next start reads it.
enum class DatabaseUpdateOutcome {
  NetworkError,
  UpToDate,
  DownloadFailed,
  SignatureInvalid,  // signed by no trusted key, or no signature at all
  NotNewer,          // signed, but not newer than the installed database
  WriteFailed,       // the download worked but could not be written
  Restarting,
  Dropped,
  KeptForNextStart,
  RestartFailed  // the new database is in place, but no new copy came up: this copy goes on and said so
};

// Downloads a newer public rule database over publicDataFile and restarts the program.
// With trusted keys in settings, the download replaces the file only when one of them
// signed it and its date is after publicDbDate. beforeRestart runs once the database is
// in place and before the new copy starts (which reads the rule files); when it returns
// false, something the new copy would lose could not be written: no restart, the user
// hears that the new database waits for the next start. This copy ends only once the new
// one is up; otherwise it stays, its tray icon taken away for the new copy. The main window takes no input
// while the download runs and is enabled again whatever happens.
DatabaseUpdateOutcome UpdateRuleDatabase(Platform& platform, MainView& mainView, const OnlineSettings& settings,
                                         int publicDbDate, const std::string& publicDataFile = "PublicData.txt",
                                         const std::function<bool()>& beforeRestart = nullptr,
                                         const EndingCheck& ending = nullptr);

// Asks the user, then sends the description to the server and shows its reply.
// Does nothing while another request runs.
void UploadRule(Platform& platform, const OnlineSettings& settings, const std::string& description,
                const EndingCheck& ending = nullptr);

std::string WeiboShareUrl(const OnlineSettings& settings);
std::string QzoneShareUrl(const OnlineSettings& settings);

}  // namespace quellox
