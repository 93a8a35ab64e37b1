// The rule database update with trusted keys, one table for every verifier: each
// adapter's test program runs it with its own verifier on the simulated platform.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "SigningVectors.h"
#include "online/OnlineCommands.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimDialogs.h"
#include "platform/sim/SimEventLoop.h"
#include "platform/sim/SimFileSystem.h"
#include "platform/sim/SimHttpTransport.h"
#include "platform/sim/SimMainView.h"
#include "platform/sim/SimRegistry.h"
#include "platform/sim/SimShell.h"

namespace quellox {

// Runs the rule database update from check to result against simulated services and pins its
// outcome for good, damaged, missing and outdated signatures. SignedUpdateCases supplies the rows,
// SignedUpdateName labels them for gtest, and RunSignedUpdateCase plays one row with the verifier
// and locale it is handed. Each run builds its own simulated platform, so no state passes from one
// row to the next. After the update it checks the outcome, the messages, the file on disk and
// whether the program restarts.
struct SignedUpdateCase {
  std::string Name;
  std::vector<std::string> TrustedKeys;
  std::string Database;                  // served with the program's own mark in front
  std::optional<std::string> Signature;  // nullopt: the server has none (404)
  DatabaseUpdateOutcome Outcome;
};

inline constexpr const char* kInstalledDatabase =
    "\xEF\xBB\xBF"
    "160706\r\nold|c|1*1||0|0|0|0\r\n";
// The same date as the first line of kInstalledDatabase. Against it 160801 is newer, while 160706
// and 160101 are not.
inline constexpr int kInstalledDate = 160706;

inline std::vector<SignedUpdateCase> SignedUpdateCases() {
  using namespace vectors;
  std::string changed = kNewer;
  changed[8] = 'x';  // "new" -> "nxw"
  const std::string byA = kNewerByA;
  // The two cut signatures fail in different ways. 60 characters are 15 whole base64 groups, so
  // they still decode, but to 45 bytes instead of 64; 50 characters stop two into the thirteenth
  // group. The older and equally old databases carry genuine signatures, so only their dates can
  // hold them back.
  return {
      {"GoodSignature", {kKeyA}, kNewer, byA + "\n", DatabaseUpdateOutcome::Restarting},
      {"DatabaseChangedByOneByte", {kKeyA}, changed, byA + "\n", DatabaseUpdateOutcome::SignatureInvalid},
      {"SignedByAnotherKey", {kKeyA}, kNewer, std::string(kNewerByB) + "\n", DatabaseUpdateOutcome::SignatureInvalid},
      {"SignatureMissing", {kKeyA}, kNewer, std::nullopt, DatabaseUpdateOutcome::SignatureInvalid},
      {"SignatureEmpty", {kKeyA}, kNewer, "", DatabaseUpdateOutcome::SignatureInvalid},
      {"SignatureTruncated", {kKeyA}, kNewer, byA.substr(0, 60), DatabaseUpdateOutcome::SignatureInvalid},
      {"SignatureCutMidGroup", {kKeyA}, kNewer, byA.substr(0, 50), DatabaseUpdateOutcome::SignatureInvalid},
      {"SignatureGarbage", {kKeyA}, kNewer, "<html>404 not found</html>", DatabaseUpdateOutcome::SignatureInvalid},
      {"SignedButOlder", {kKeyA}, kOlder, std::string(kOlderByA) + "\n", DatabaseUpdateOutcome::NotNewer},
      {"SignedButAsOld", {kKeyA}, kAsOld, std::string(kAsOldByA) + "\n", DatabaseUpdateOutcome::NotNewer},
      {"SecondTrustedKey", {kKeyA, kKeyB}, kNewer, std::string(kNewerByB) + "\n", DatabaseUpdateOutcome::Restarting},
      // A key text that is no key trusts nobody; it does not turn signing off.
      {"OnlyAnUnusableKey", {"not-a-key"}, kNewer, byA + "\n", DatabaseUpdateOutcome::SignatureInvalid},
  };
}

// gtest builds the test's name from this, so each Name in the table must be unique and made of
// letters and digits.
inline std::string SignedUpdateName(const ::testing::TestParamInfo<SignedUpdateCase>& info) { return info.param.Name; }

// Runs one case on the simulated platform with this verifier and locale.
inline void RunSignedUpdateCase(SignatureVerifier& verifier, Locale& locale, const SignedUpdateCase& test) {
  // Carries the same date as kInstalledDate; change the two together, or the prepared answer no
  // longer belongs to the request.
  constexpr const char* kCheckUrl = "http://update.test/checknew.php?act=chklib&builddate=160706";
  constexpr const char* kDatabaseUrl = "http://update.test/db/PublicData.txt";
  constexpr const char* kNotice = "检测到新的弹窗数据库，软件现将自动更新数据库(该更新不会影响到您手动添加的拦截数据)";
  struct {
    // Members are built in the order they are declared: the loop has to come before the desktop
    // and the transport that take it, and the mutexes before the shell.
    SimEventLoop loop;
    SimDesktop desktop{loop};
    SimRegistry registry;
    SimFileSystem files;
    SimHttpTransport http{loop};
    SimMutexes mutexes;
    SimShell shell{mutexes};
    SimDialogs dialogs;
  } sim;
  Platform platform{sim.desktop, sim.registry, sim.files, locale, sim.http, sim.shell, sim.dialogs, sim.loop, verifier};
  SimMainView mainView{sim.desktop, sim.loop, 100};
  const OnlineSettings settings{.BaseUrl = "http://update.test/", .TrustedKeys = test.TrustedKeys};
  sim.files.Put("PublicData.txt", kInstalledDatabase);
  // Taken up front as a running program would have it, so that the HoldsMutex check below can show
  // that a refused update kept it.
  sim.shell.CreateInstanceMutex("Quellox");
  sim.http.Answer(kCheckUrl, 200, std::string("shouldupdate=1;addatabase=") + kDatabaseUrl + ";");
  sim.http.Answer(kDatabaseUrl, 200, "\xEF\xBB\xBF" + test.Database);
  // An empty string is still an answer with status 200 and no body; only nullopt gives the 404.
  if (test.Signature) {
    sim.http.Answer(std::string(kDatabaseUrl) + ".sig", 200, *test.Signature);
  } else {
    sim.http.Answer(std::string(kDatabaseUrl) + ".sig", 404, "no such file");
  }

  EXPECT_EQ(UpdateRuleDatabase(platform, mainView, settings, kInstalledDate), test.Outcome);

  const bool replaced = test.Outcome == DatabaseUpdateOutcome::Restarting;
  // Any outcome other than Restarting and NotNewer falls through to the signature message, so a
  // row with a further outcome needs its own text here.
  const std::string expectedMessage = replaced ? "弹窗数据库下载成功, 软件现将自动重启!"
                                      : test.Outcome == DatabaseUpdateOutcome::NotNewer
                                          ? "下载的数据库并不比当前的新, 已保留原数据库!"
                                          : "数据库签名无效, 已保留原数据库!";
  EXPECT_EQ(sim.dialogs.Texts(), (std::vector<std::string>{kNotice, expectedMessage}));
  EXPECT_TRUE(mainView.WindowEnabled);
  if (replaced) {
    // The installed file is expected with the mark and CR LF line ends although the vectors use a
    // bare LF: "160801\nnew" is looked for as "160801\r\nnew".
    std::string written = "\xEF\xBB\xBF";
    for (const char ch : test.Database) {
      written += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    }
    EXPECT_EQ(sim.files.Get("PublicData.txt"), written);
    EXPECT_EQ(sim.shell.Restarts.size(), 1u);
    EXPECT_TRUE(sim.loop.QuitRequested());
  } else {
    // A refused download must leave the old file the same byte for byte.
    EXPECT_EQ(sim.files.Get("PublicData.txt"), kInstalledDatabase);
    EXPECT_TRUE(mainView.TrayIcon);
    EXPECT_TRUE(sim.shell.HoldsMutex());
    EXPECT_TRUE(sim.shell.Restarts.empty());
    EXPECT_FALSE(sim.loop.QuitRequested());
  }
}

}  // namespace quellox
