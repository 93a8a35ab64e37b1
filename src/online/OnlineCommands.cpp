#include "online/OnlineCommands.h"

#include "online/DatabaseSignature.h"
#include "online/HttpText.h"
#include "online/OnlineRequest.h"
#include "online/RuleDatabase.h"
#include "online/UrlEncode.h"
#include "ports/MainView.h"
#include "rules/DatabaseDate.h"
#include "system/NewCopy.h"
#include "system/StringFunctions.h"
#include "system/TextFile.h"
#include "system/Version.h"

namespace quellox {

namespace {

constexpr int kCheckTimeoutMs = 5000;
constexpr int kDatabaseTimeoutMs = 8000;
constexpr const char* kNetworkError = "网络异常!";
constexpr const char* kDownloadFailed = "下载失败!";
constexpr const char* kRestarting = "弹窗数据库下载成功, 软件现将自动重启!";
constexpr const char* kKeptForNextStart =
    "弹窗数据库下载成功, 将在软件下次启动时生效!(您手动添加的拦截数据还未保存, 所以软件暂不重启)";
constexpr const char* kRestartFailed =
    "弹窗数据库下载成功, 但软件未能自动重启, 将继续运行; 新数据库将在软件下次启动时生效!";
constexpr const char* kSignatureInvalid = "数据库签名无效, 已保留原数据库!";
constexpr const char* kNotNewer = "下载的数据库并不比当前的新, 已保留原数据库!";

bool Ending(const EndingCheck& ending) { return ending && ending(); }
constexpr const char* kServerReply = "服务器返回结果:";
// Of a refusal's body only a reason's worth is shown; an error page can be long.
constexpr std::size_t kMaxReasonBytes = 200;
const std::string kWriteFailed = "新的弹窗数据库已下载, 但无法写入文件: ";

std::string CheckUrl(const OnlineSettings& settings, const char* act, int buildDate) {
  return settings.BaseUrl + "checknew.php?act=" + act + "&builddate=" + std::to_string(buildDate);
}

// The shell would open anything it is given; only web pages come from the server.
bool IsWebAddress(std::string_view target) {
  // The scheme alone is no page.
  const auto isScheme = [target](std::string_view scheme) {
    return target.size() > scheme.size() && StartsWithNoCase(target, scheme);
  };
  return isScheme("http://") || isScheme("https://");
}

// The main window takes no input while it is held.
class MainWindowDisabled {
 public:
  explicit MainWindowDisabled(MainView& view) : view_(view) { view_.SetWindowEnabled(false); }
  ~MainWindowDisabled() { view_.SetWindowEnabled(true); }
  MainWindowDisabled(const MainWindowDisabled&) = delete;
  MainWindowDisabled& operator=(const MainWindowDisabled&) = delete;

 private:
  MainView& view_;
};

// A roll-back is measured against the newest database this user has: the running copy's,
// or the one on disk when a restart did not come or a download waits for the next start.
int NewestDatabaseDate(FileSystem& files, const std::string& publicDataFile, int runningDate) {
  const std::optional<std::string> onDisk = files.ReadAll(publicDataFile);
  const std::optional<std::int32_t> diskDate = onDisk ? DatabaseDateOf(*onDisk) : std::nullopt;
  return diskDate && *diskDate > runningDate ? *diskDate : runningDate;
}

}  // namespace

void CheckSoftwareUpdate(Platform& platform, const OnlineSettings& settings) {
  const std::optional<std::string> answer =
      FetchText(platform, CheckUrl(settings, "chknew", kBuildDate), kCheckTimeoutMs, false);
  if (!answer) {
    return;
  }
  const std::string reply = TrimControlAndSpace(*answer);
  if (reply.empty()) {
    platform.dialogs.Message(DialogOwner::Main, kNetworkError);
    return;
  }
  if (GetReplyField(reply, "shouldupdate") != "1") {
    platform.dialogs.Message(DialogOwner::Main, "当前已是最新版本,无需更新!");
    return;
  }
  const std::string version = GetReplyField(reply, "version");
  const std::string downpage = GetReplyField(reply, "downpage");
  const std::string whatsnew = GetReplyField(reply, "whatsnew");
  if (platform.dialogs.Confirm(DialogOwner::Main, kNewVersionCaption + version, whatsnew + "\r\r" + "是否下载更新?") &&
      IsWebAddress(downpage)) {
    platform.shell.OpenUrl(downpage);
  }
}

DatabaseUpdateOutcome UpdateRuleDatabase(Platform& platform, MainView& mainView, const OnlineSettings& settings,
                                         int publicDbDate, const std::string& publicDataFile,
                                         const std::function<bool()>& beforeRestart, const EndingCheck& ending) {
  const std::optional<std::string> answer =
      FetchText(platform, CheckUrl(settings, "chklib", publicDbDate), kCheckTimeoutMs, false);
  if (!answer) {
    return DatabaseUpdateOutcome::Dropped;
  }
  const std::string reply = TrimControlAndSpace(*answer);
  if (reply.empty()) {
    platform.dialogs.Message(DialogOwner::Main, kNetworkError);
    return DatabaseUpdateOutcome::NetworkError;
  }
  if (GetReplyField(reply, "shouldupdate") != "1") {
    platform.dialogs.Message(DialogOwner::Main, "数据库已是最新版本,无需更新!");
    return DatabaseUpdateOutcome::UpToDate;
  }
  const std::string databaseUrl = GetReplyField(reply, "addatabase");
  platform.dialogs.Message(DialogOwner::Main,
                           "检测到新的弹窗数据库，软件现将自动更新数据库(该更新不会影响到您手动添加的拦截数据)");
  if (Ending(ending)) return DatabaseUpdateOutcome::Dropped;

  const MainWindowDisabled disabled(mainView);
  // A database that fills the whole body area may be cut short after any line.
  const std::optional<std::string> database = FetchText(platform, databaseUrl, kDatabaseTimeoutMs, true);
  if (!database) {
    return DatabaseUpdateOutcome::Dropped;
  }
  if (database->empty()) {
    platform.dialogs.Message(DialogOwner::Main, kDownloadFailed);
    return DatabaseUpdateOutcome::DownloadFailed;
  }
  // The database decides which programs end and which windows close: with keys to trust,
  // only what the operator signed may replace it, and never an older signed one that a
  // server plays back. The signature covers the text as read here, which is what is
  // written: a change on the way that decodes to the same text writes the same file.
  const bool signedOnly = !settings.TrustedKeys.empty();
  if (signedOnly) {
    const std::optional<std::string> signature =
        FetchText(platform, SignatureUrlOf(databaseUrl), kCheckTimeoutMs, false);
    if (!signature) {
      return DatabaseUpdateOutcome::Dropped;
    }
    if (!IsSignedByTrustedKey(platform.verifier, settings.TrustedKeys, *database, *signature)) {
      platform.dialogs.Message(DialogOwner::Main, kSignatureInvalid);
      return DatabaseUpdateOutcome::SignatureInvalid;
    }
  }
  // A truncated or foreign download must not replace the working database: the
  // program refuses to start with a malformed one.
  const std::optional<std::int32_t> date = PublicDatabaseDate(*database);
  if (!date) {
    platform.dialogs.Message(DialogOwner::Main, kDownloadFailed);
    return DatabaseUpdateOutcome::DownloadFailed;
  }
  if (signedOnly && *date <= NewestDatabaseDate(platform.files, publicDataFile, publicDbDate)) {
    platform.dialogs.Message(DialogOwner::Main, kNotNewer);
    return DatabaseUpdateOutcome::NotNewer;
  }
  // The download worked; saying it failed would send the user after the network.
  if (!WriteTextFile(platform.files, platform.locale, publicDataFile, *database, true)) {
    platform.dialogs.Message(DialogOwner::Main, kWriteFailed + publicDataFile);
    return DatabaseUpdateOutcome::WriteFailed;
  }
  // The new copy reads the rule files: what it would not find there must be written first,
  // and where it cannot be, this copy stays and keeps it.
  const bool restartSafe = !beforeRestart || beforeRestart();
  if (Ending(ending)) return DatabaseUpdateOutcome::Dropped;
  if (!restartSafe) {
    platform.dialogs.Message(DialogOwner::Main, kKeptForNextStart);
    return DatabaseUpdateOutcome::KeptForNextStart;
  }
  platform.dialogs.Message(DialogOwner::Main, kRestarting);
  // A user who chose to quit while this box was up wants no new copy.
  if (Ending(ending)) return DatabaseUpdateOutcome::Dropped;
  // One icon for the user to find: the new copy puts up its own.
  mainView.RemoveTrayIcon();
  // This copy blocks on until the new one is up; without it, nothing would until the next logon.
  switch (StartNewCopy(platform, kMainWindowClass, ending)) {
    case NewCopyOutcome::Up:
      platform.loop.PostQuit(0);
      return DatabaseUpdateOutcome::Restarting;
    case NewCopyOutcome::Ending:
      return DatabaseUpdateOutcome::Dropped;
    case NewCopyOutcome::Refused:
    case NewCopyOutcome::NotStarted:
    case NewCopyOutcome::NotUp:
      break;
  }
  platform.dialogs.Message(DialogOwner::Main, kRestartFailed);
  return DatabaseUpdateOutcome::RestartFailed;
}

void UploadRule(Platform& platform, const OnlineSettings& settings, const std::string& description,
                const EndingCheck& ending) {
  // The editor's button answers while its upload runs; one request at a time.
  if (platform.http.Running()) {
    return;
  }
  const std::string question =
      std::string("上传的广告窗口信息将会自动集成到公共数据库中,集全部网友的力量一起消灭广告!") + "\r\r" +
      "上传的广告信息如下:" + "\r" + description;
  if (!platform.dialogs.Confirm(DialogOwner::Editor, kUploadQuestionCaption, question) || Ending(ending)) {
    return;
  }
  const std::optional<HttpResult> answer = FetchAnswer(
      platform, settings.BaseUrl + "checknew.php?act=uploadrule&ruleinfo=" + UrlEncode(description), kCheckTimeoutMs);
  if (!answer) {
    return;
  }
  const HttpResult& result = *answer;
  if (!result || result->Status < 200 || result->Status > 299) {
    // A refused or lost upload is no success: the user is told as the other commands
    // tell of a failure, with the server's reason when it gave one.
    const std::string reason =
        result ? TrimControlAndSpace(ReplyBodyToText(std::string_view(result->Body).substr(0, kMaxReasonBytes)))
               : std::string();
    platform.dialogs.Message(DialogOwner::Editor, reason.empty()
                                                      ? std::string(kNetworkError)
                                                      : kNetworkError + std::string("\r\r") + kServerReply + reason);
    return;
  }
  platform.dialogs.Message(DialogOwner::Editor, std::string("上传广告信息成功, 感谢您的分享!") + "\r\r" + kServerReply +
                                                    ResponseText(result, false));
}

std::string WeiboShareUrl(const OnlineSettings& settings) {
  return settings.WeiboHost + "/share/share.php?title=" +
         UrlEncode("厌烦了各种没完没了的弹窗广告？Quellox还你一个干净的桌面。永久免费,强烈推荐Quellox" +
                   settings.ProductShortLink);
}

std::string QzoneShareUrl(const OnlineSettings& settings) {
  return settings.QzoneHost + "/cgi-bin/qzshare/cgi_qzshare_onekey?url=" + UrlEncode(settings.ProductShortLink) +
         "&title=" + UrlEncode("推荐一款免费的Quellox") + "&pics=&desc=" + UrlEncode("良心推荐,免费的Quellox") +
         "&summary=" + UrlEncode("强烈推荐! 厌烦了各种没完没了的弹窗广告？ Quellox还你一个干净的桌面!");
}

}  // namespace quellox
