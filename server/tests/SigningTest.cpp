// The operator's key and the signature beside the published database, checked with the
// client's own verifier.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Publish.h"
#include "ServerFixture.h"
#include "Signing.h"
#include "online/DatabaseSignature.h"
#include "platform/native/OpenSslVerifier.h"

namespace quellox::server {
namespace {

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class SigningTest : public ::testing::Test {
 protected:
  SigningTest() {
    WriteFile(Served(), kServedDatabase);
    std::string error;
    key_ = *MakeSigningKey(keys_.Path() + "/operator", error);
  }
  std::string Served() const { return data_.Path() + "/PublicData.txt"; }
  std::string SignatureFile() const { return Served() + ".sig"; }
  std::string Candidate(const std::string& bytes) const {
    const std::string path = keys_.Path() + "/candidate.txt";
    WriteFile(path, bytes);
    return path;
  }
  bool Verifies(const std::vector<std::string>& keys, const std::string& text, const std::string& signature) {
    return IsSignedByTrustedKey(verifier_, keys, text, signature);
  }

  static constexpr const char* kNewerText = "160901\r\nad|cls|1*1|x.exe|0|0|0|0\r\n新广告|||y.exe|1|0|0|0\r\n";
  TempDir data_;
  TempDir keys_;
  MadeKey key_;
  OpenSslVerifier verifier_;
};

TEST_F(SigningTest, MakeKeyWritesAPrivateKeyOnlyItsOwnerReadsAndThePublicKeyClientsTrust) {
  // Even a umask that would let everyone read the file does not.
  const mode_t umaskBefore = umask(0);
  std::string error;
  const auto made = MakeSigningKey(keys_.Path() + "/second", error);
  umask(umaskBefore);
  ASSERT_TRUE(made) << error;
  EXPECT_EQ(ModeOf(made->PrivateKeyPath), 0600u);
  EXPECT_EQ(ModeOf(keys_.Path() + "/second"), 0700u);
  EXPECT_EQ(ModeOf(made->PublicKeyPath), 0644u);
  EXPECT_NE(ReadAll(made->PrivateKeyPath).find("-----BEGIN PRIVATE KEY-----"), std::string::npos);
  EXPECT_EQ(ReadAll(made->PublicKeyPath), made->PublicKeyText + "\n");
  EXPECT_TRUE(PublicKeyPoint(made->PublicKeyText));
  EXPECT_NE(made->PublicKeyText, key_.PublicKeyText);
}

TEST_F(SigningTest, MakeKeyNeverReplacesAKeyThatIsThere) {
  const std::string privateKey = ReadAll(key_.PrivateKeyPath);
  std::string error;
  EXPECT_FALSE(MakeSigningKey(keys_.Path() + "/operator", error));
  EXPECT_NE(error.find("is there already"), std::string::npos) << error;
  EXPECT_EQ(ReadAll(key_.PrivateKeyPath), privateKey);
  EXPECT_EQ(ReadAll(key_.PublicKeyPath), key_.PublicKeyText + "\n");
}

TEST_F(SigningTest, PublishSignsTheDatabaseAsTheProgramReadsItAndServesTheSignatureBesideIt) {
  const std::string newer = std::string("\xEF\xBB\xBF") + kNewerText;
  ASSERT_EQ(PublishDatabase(data_.Path(), Candidate(newer), key_.PrivateKeyPath), std::nullopt);
  EXPECT_EQ(ReadAll(Served()), newer);
  const std::string signature = ReadAll(SignatureFile());
  // Readable by the server, and by nobody written: a version never changes.
  EXPECT_EQ(ModeOf(SignatureFile()), 0444u);
  // The mark in front is no part of what a client checks.
  EXPECT_TRUE(Verifies({key_.PublicKeyText}, kNewerText, signature));
  EXPECT_FALSE(Verifies({key_.PublicKeyText}, newer, signature));
  std::string error;
  const auto other = MakeSigningKey(keys_.Path() + "/other", error);
  ASSERT_TRUE(other);
  EXPECT_FALSE(Verifies({other->PublicKeyText}, kNewerText, signature));

  ServerOptions options;
  options.DataDir = data_.Path();
  RunningServer server(options);
  auto client = server.Client();
  const auto served = client.Get("/PublicData.txt.sig");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);
  EXPECT_EQ(served->body, signature);
  EXPECT_EQ(served->get_header_value("Cache-Control"), "public, no-cache");
  const RawReply again =
      RawGet(server.Port(), "/PublicData.txt.sig", "If-None-Match: " + served->get_header_value("ETag") + "\r\n");
  EXPECT_EQ(again.Status, 304);
  EXPECT_EQ(again.Header("Content-Length"), std::to_string(signature.size()));

  // Rotation: the next database is signed by the new key; a client that trusts both takes it.
  const std::string next = "161001\r\nad|cls|1*1|x.exe|0|0|0|0\r\n";
  ASSERT_EQ(PublishDatabase(data_.Path(), Candidate(next), other->PrivateKeyPath), std::nullopt);
  const auto rotated = client.Get("/PublicData.txt.sig", {{"If-None-Match", served->get_header_value("ETag")}});
  ASSERT_TRUE(rotated);
  EXPECT_EQ(rotated->status, 200);
  EXPECT_TRUE(Verifies({key_.PublicKeyText, other->PublicKeyText}, next, rotated->body));
  EXPECT_FALSE(Verifies({key_.PublicKeyText}, next, rotated->body));
}

TEST_F(SigningTest, AnUnsignedServerHasNoSignatureToServe) {
  ServerOptions options;
  options.DataDir = data_.Path();
  RunningServer server(options);
  const auto served = server.Client().Get("/PublicData.txt.sig");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 404);
}

TEST_F(SigningTest, APublishThatCannotBeSignedChangesNothing) {
  ASSERT_EQ(PublishDatabase(data_.Path(), Candidate(kNewerText), key_.PrivateKeyPath), std::nullopt);
  const std::string signature = ReadAll(SignatureFile());
  const std::string served = ReadAll(Served());
  const std::string newer = "161001\r\nad|cls|1*1|x.exe|0|0|0|0\r\n";
  WriteFile(keys_.Path() + "/garbage.pem", "-----BEGIN PRIVATE KEY-----\nnot a key\n");
  ASSERT_EQ(chmod((keys_.Path() + "/garbage.pem").c_str(), 0600), 0);
  const std::string publicKey = keys_.Path() + "/public-as-private.pem";
  std::filesystem::copy_file(key_.PublicKeyPath, publicKey);
  ASSERT_EQ(chmod(publicKey.c_str(), 0600), 0);
  struct Case {
    const char* Name;
    std::string Key;
    const char* Reason;
  };
  const std::string shared = keys_.Path() + "/shared.pem";
  std::filesystem::copy_file(key_.PrivateKeyPath, shared);
  ASSERT_EQ(chmod(shared.c_str(), 0644), 0);
  const std::string groupReadable = keys_.Path() + "/group.pem";
  std::filesystem::copy_file(key_.PrivateKeyPath, groupReadable);
  ASSERT_EQ(chmod(groupReadable.c_str(), 0640), 0);
  for (const Case& test : {Case{"NoKeySignedServer", "", "give --signing-key"},
                           Case{"KeyReadableByAll", shared, "may be read by others (mode 0644)"},
                           Case{"KeyReadableByGroup", groupReadable, "may be read by others (mode 0640)"},
                           Case{"KeyFileMissing", keys_.Path() + "/none.pem", "cannot read the signing key"},
                           Case{"NotAKey", keys_.Path() + "/garbage.pem", "no P-256 private key"},
                           Case{"PublicKeyGiven", publicKey, "no P-256 private key"}}) {
    const auto refusal = PublishDatabase(data_.Path(), Candidate(newer), test.Key);
    ASSERT_TRUE(refusal) << test.Name;
    EXPECT_NE(refusal->find(test.Reason), std::string::npos) << test.Name << ": " << *refusal;
    EXPECT_EQ(ReadAll(Served()), served) << test.Name;
    EXPECT_EQ(ReadAll(SignatureFile()), signature) << test.Name;
  }
}

}  // namespace
}  // namespace quellox::server
