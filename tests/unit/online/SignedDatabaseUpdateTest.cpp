// The signed database update and the verifier's contract, on OpenSSL.
#include <gtest/gtest.h>

#include "SignedUpdateTable.h"
#include "VerifierContract.h"
#include "online/Base64.h"
#include "online/OnlineSettings.h"
#include "platform/native/OpenSslVerifier.h"
#include "platform/sim/SimLocale.h"
#include "platform/sim/SimMainView.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimRegistry.h"
#include "system/RegValueForms.h"

namespace quellox {
namespace {

INSTANTIATE_TYPED_TEST_SUITE_P(OpenSsl, VerifierContract, OpenSslVerifier);

class SignedUpdateOnOpenSsl : public ::testing::TestWithParam<SignedUpdateCase> {};

TEST_P(SignedUpdateOnOpenSsl, ReplacesTheDatabaseOnlyWhenATrustedKeySignedANewerOne) {
  OpenSslVerifier verifier;
  SimLocale locale;
  RunSignedUpdateCase(verifier, locale, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, SignedUpdateOnOpenSsl, ::testing::ValuesIn(SignedUpdateCases()), SignedUpdateName);

// The installed database, and a server that offers a newer one.
class SignedUpdateTest : public ::testing::Test {
 protected:
  SignedUpdateTest() {
    sim.files.Put("PublicData.txt", kInstalledDatabase);
    sim.http.Answer("http://update.test/checknew.php?act=chklib&builddate=160706", 200,
                    "shouldupdate=1;addatabase=http://update.test/PublicData.txt;");
  }
  SimPlatform sim;
  SimMainView mainView{sim.desktop, sim.loop, 100};
};

TEST_F(SignedUpdateTest, ChecksTheTextAsReadWithEveryTrustedKeyAgainstTheSignatureBesideTheDatabase) {
  sim.http.Answer("http://update.test/PublicData.txt", 200, std::string("\xEF\xBB\xBF") + vectors::kNewer);
  sim.http.Answer("http://update.test/PublicData.txt.sig", 200, " AAAA\r\n");
  const OnlineSettings settings{.BaseUrl = "http://update.test/", .TrustedKeys = {vectors::kKeyA, vectors::kKeyB}};

  // Three bytes of signature are none: no key is even asked.
  EXPECT_EQ(UpdateRuleDatabase(sim.platform, mainView, settings, kInstalledDate),
            DatabaseUpdateOutcome::SignatureInvalid);
  EXPECT_TRUE(sim.verifier.Calls.empty());

  const std::string signature(64, 's');
  sim.http.Answer("http://update.test/PublicData.txt.sig", 200, EncodeBase64(signature) + "\n");
  sim.verifier.Accept(*PublicKeyPoint(vectors::kKeyB), vectors::kNewer, signature);
  EXPECT_EQ(UpdateRuleDatabase(sim.platform, mainView, settings, kInstalledDate), DatabaseUpdateOutcome::Restarting);
  ASSERT_EQ(sim.verifier.Calls.size(), 2u);
  EXPECT_EQ(sim.verifier.Calls[0].PublicKey, *PublicKeyPoint(vectors::kKeyA));
  EXPECT_EQ(sim.verifier.Calls[1].PublicKey, *PublicKeyPoint(vectors::kKeyB));
  // The mark in front is no part of the database the program reads.
  EXPECT_EQ(sim.verifier.Calls[1].Data, vectors::kNewer);
  const auto& requests = sim.http.Requests();
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_EQ(requests[5].Url, "http://update.test/PublicData.txt.sig");
}

TEST_F(SignedUpdateTest, WithoutTrustedKeysTakesTheDatabaseUnsignedAsBefore) {
  sim.http.Answer("http://update.test/PublicData.txt", 200, vectors::kNewer);
  const OnlineSettings settings{.BaseUrl = "http://update.test/"};
  EXPECT_EQ(UpdateRuleDatabase(sim.platform, mainView, settings, kInstalledDate), DatabaseUpdateOutcome::Restarting);
  EXPECT_EQ(sim.http.Requests().size(), 2u);
}

// A signed database that the server plays back is refused when it is no newer than the
// newest one this user has: the running copy's, or the file on disk after a restart that
// did not come (or a database kept for the next start).
struct RollBackCase {
  const char* Name;
  int RunningDate;
  std::string OnDisk;
  std::string Offered;
  DatabaseUpdateOutcome Outcome;
};

class SignedRollBackTest : public SignedUpdateTest, public ::testing::WithParamInterface<RollBackCase> {};

TEST_P(SignedRollBackTest, IsMeasuredAgainstTheNewerOfTheRunningCopyAndTheFileOnDisk) {
  const RollBackCase& c = GetParam();
  sim.files.Put("PublicData.txt", c.OnDisk);
  sim.http.Answer("http://update.test/checknew.php?act=chklib&builddate=" + std::to_string(c.RunningDate), 200,
                  "shouldupdate=1;addatabase=http://update.test/PublicData.txt;");
  sim.http.Answer("http://update.test/PublicData.txt", 200, c.Offered);
  const std::string signature(64, 's');
  sim.http.Answer("http://update.test/PublicData.txt.sig", 200, EncodeBase64(signature));
  sim.verifier.Accept(*PublicKeyPoint(vectors::kKeyA), c.Offered, signature);
  sim.shell.CreateInstanceMutex("Quellox");
  const OnlineSettings settings{.BaseUrl = "http://update.test/", .TrustedKeys = {vectors::kKeyA}};

  EXPECT_EQ(UpdateRuleDatabase(sim.platform, mainView, settings, c.RunningDate), c.Outcome);
  if (c.Outcome == DatabaseUpdateOutcome::NotNewer) {
    EXPECT_EQ(sim.files.Get("PublicData.txt"), c.OnDisk);
    EXPECT_TRUE(sim.dialogs.Saw("下载的数据库并不比当前的新, 已保留原数据库!"));
  } else {
    EXPECT_EQ(sim.files.Get("PublicData.txt"), "\xEF\xBB\xBF" + c.Offered);
  }
}

const std::string kDb0706 =
    "\xEF\xBB\xBF"
    "160706\r\nold|c|1*1||0|0|0|0\r\n";
const std::string kDb0901 =
    "\xEF\xBB\xBF"
    "160901\r\nkept|c|3*3||0|0|0|0\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, SignedRollBackTest,
    ::testing::Values(RollBackCase{"OlderThanTheFileARestartDidNotLoad", 160706, kDb0901,
                                   "160801\r\nback|c|2*2||0|0|0|0\r\n", DatabaseUpdateOutcome::NotNewer},
                      RollBackCase{"AsOldAsTheFileOnDisk", 160706, kDb0901, "160901\r\nsame|c|2*2||0|0|0|0\r\n",
                                   DatabaseUpdateOutcome::NotNewer},
                      RollBackCase{"NewerThanBoth", 160706, kDb0901, "161001\r\nnew|c|2*2||0|0|0|0\r\n",
                                   DatabaseUpdateOutcome::Restarting},
                      // The file is older than what runs (put back by hand): the running copy's date holds.
                      RollBackCase{"OlderThanTheRunningCopy", 160801, kDb0706, "160720\r\nback|c|2*2||0|0|0|0\r\n",
                                   DatabaseUpdateOutcome::NotNewer},
                      // A file without a date says nothing newer: the running copy's date holds.
                      RollBackCase{"FileOnDiskWithoutADate", 160706, "damaged", "160801\r\nnew|c|2*2||0|0|0|0\r\n",
                                   DatabaseUpdateOutcome::Restarting}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TrustedKeysCase {
  const char* Name;
  std::optional<RegValue> Stored;
  std::vector<std::string> Expected;  // after the build's own (none in the test build)
};

class TrustedKeysSetting : public ::testing::TestWithParam<TrustedKeysCase> {};

TEST_P(TrustedKeysSetting, AddsTheRegistrysKeysToTheBuilds) {
  const auto& c = GetParam();
  SimRegistry registry;
  if (c.Stored) {
    ASSERT_TRUE(registry.CreateKey(RegRoot::CurrentUser, kUpdateServerKey));
    ASSERT_TRUE(registry.WriteValue(RegRoot::CurrentUser, kUpdateServerKey, kTrustedKeysValue, *c.Stored));
  }
  std::vector<std::string> expected = OnlineSettings::FromBuild().TrustedKeys;
  expected.insert(expected.end(), c.Expected.begin(), c.Expected.end());
  EXPECT_EQ(OnlineSettings::Load(registry).TrustedKeys, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrustedKeysSetting,
    ::testing::Values(TrustedKeysCase{"NoValue", std::nullopt, {}}, TrustedKeysCase{"Empty", MakeSzValue(""), {}},
                      TrustedKeysCase{"One", MakeSzValue(vectors::kKeyA), {vectors::kKeyA}},
                      TrustedKeysCase{"TwoBySpaceCommaOrSemicolon",
                                      MakeSzValue(std::string(" ") + vectors::kKeyA + " ,; " + vectors::kKeyB + ";"),
                                      {vectors::kKeyA, vectors::kKeyB}},
                      // Not readable as text, yet there: signing stays on, with a key that matches nothing.
                      TrustedKeysCase{"NotText", MakeDwordValue(1), {""}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(PublicKeyPointTest, TakesOnlyAP256KeyWithAnUncompressedPoint) {
  const auto point = PublicKeyPoint(vectors::kKeyA);
  ASSERT_TRUE(point);
  EXPECT_EQ(point->size(), 65u);
  EXPECT_EQ((*point)[0], '\x04');
  const std::string der = *DecodeBase64(vectors::kKeyA);
  EXPECT_EQ(der.substr(26), *point);
  // The same key as a P-384 would name it, cut short, with a compressed mark, or not base64.
  std::string otherCurve = der;
  otherCurve[22] = '\x22';
  std::string compressed = der;
  compressed[26] = '\x02';
  for (const std::string& bad : {EncodeBase64(otherCurve), EncodeBase64(der.substr(0, 90)), EncodeBase64(compressed),
                                 std::string("-----BEGIN PUBLIC KEY-----"), std::string()}) {
    EXPECT_FALSE(PublicKeyPoint(bad)) << bad;
  }
}

TEST(Base64Test, DecodesWhatItEncodesAndRefusesAnythingElse) {
  for (const std::string bytes : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
    EXPECT_EQ(DecodeBase64(EncodeBase64(bytes)), bytes);
  }
  EXPECT_EQ(EncodeBase64("foobar"), "Zm9vYmFy");
  EXPECT_EQ(EncodeBase64("fo"), "Zm8=");
  EXPECT_EQ(DecodeBase64("/+8="), "\xFF\xEF");
  for (const char* bad : {"Zm9", "Zm9v\n", "Zm=v", "=Zm9", "Zm8=Zm8=", "Zm9v YmFy", "Zm9-", "===="}) {
    EXPECT_FALSE(DecodeBase64(bad)) << bad;
  }
}

}  // namespace
}  // namespace quellox
