/*
 * Checks what the user sees after asking for a newer version of the program, for each kind of
 * server reply. CheckSoftwareUpdate requests one fixed URL and reads name=value; fields from the
 * body. It then either shows a plain message or asks whether to download, and a Yes opens the
 * download page through the shell. Each test sets the reply and the user's answer first, makes the
 * call, and then inspects the recorded dialogs and opened URLs.
 */
#include <gtest/gtest.h>

#include <optional>

#include "OnlineWorld.h"

namespace quellox {
namespace {

constexpr const char* kCheckUrl = "http://update.test/checknew.php?act=chknew&builddate=160706";

struct SoftwareCase {
  std::string Name;
  // A failed request and an empty body are separate cases that must end in the same network error.
  std::optional<std::string> Reply;  // nullopt: the request fails
  std::string Message;               // the plain message; empty when the question comes
};

class SoftwareUpdateNothingToOfferTest : public ::testing::TestWithParam<SoftwareCase> {};

TEST_P(SoftwareUpdateNothingToOfferTest, TellsTheUserAndAsksNothing) {
  OnlineWorld world;
  if (GetParam().Reply) {
    world.http.Answer(kCheckUrl, 200, *GetParam().Reply);
  } else {
    world.http.Fail(kCheckUrl);
  }
  CheckSoftwareUpdate(world.platform, world.settings);
  ASSERT_EQ(world.dialogs.Shown.size(), 1u);
  EXPECT_EQ(world.dialogs.Shown[0].Kind, SimDialogKind::Message);
  EXPECT_EQ(world.dialogs.Shown[0].Owner, DialogOwner::Main);
  EXPECT_EQ(world.dialogs.Shown[0].Text, GetParam().Message);
  EXPECT_TRUE(world.shell.OpenedUrls.empty());
}

// A body of nothing but white space counts as no answer. An offer needs the value to be exactly 1
// and closed by a semicolon: "01", " 1" and an unclosed "shouldupdate=1" all read as up to date.
INSTANTIATE_TEST_SUITE_P(
    Replies, SoftwareUpdateNothingToOfferTest,
    ::testing::Values(SoftwareCase{"NoAnswer", std::nullopt, "网络异常!"},
                      SoftwareCase{"EmptyBody", "", "网络异常!"},
                      SoftwareCase{"WhiteSpaceOnly", " \r\n\t ", "网络异常!"},
                      SoftwareCase{"NotNewer", "shouldupdate=0;", "当前已是最新版本,无需更新!"},
                      SoftwareCase{"NoField", "version=3.02;", "当前已是最新版本,无需更新!"},
                      SoftwareCase{"LeadingZero", "shouldupdate=01;version=3.02;", "当前已是最新版本,无需更新!"},
                      SoftwareCase{"LeadingSpace", "shouldupdate= 1;version=3.02;", "当前已是最新版本,无需更新!"},
                      SoftwareCase{"NoSemicolon", "shouldupdate=1", "当前已是最新版本,无需更新!"}),
    [](const auto& info) { return info.param.Name; });

TEST(SoftwareUpdateTest, NewerVersionIsOfferedAndItsPageOpenedOnYes) {
  OnlineWorld world;
  // White space around the whole reply does no harm, unlike a space after the equals sign, which
  // spoils the value.
  world.http.Answer(kCheckUrl, 200,
                    "\r\n shouldupdate=1;version=3.02;whatsnew=修正若干问题;downpage=http://update.test/dl; \r\n");
  CheckSoftwareUpdate(world.platform, world.settings);
  ASSERT_EQ(world.dialogs.Shown.size(), 1u);
  const SimDialog& question = world.dialogs.Shown[0];
  EXPECT_EQ(question.Kind, SimDialogKind::Confirm);
  EXPECT_EQ(question.Owner, DialogOwner::Main);
  EXPECT_EQ(question.Caption, "发现新版本: 3.02");
  EXPECT_EQ(question.Text, "修正若干问题\r\r是否下载更新?");
  EXPECT_EQ(world.shell.OpenedUrls, std::vector<std::string>{"http://update.test/dl"});

  ASSERT_EQ(world.http.Requests().size(), 1u);
  EXPECT_EQ(world.http.Requests()[0].ReadTimeoutMs, 5000);
}

TEST(SoftwareUpdateTest, AnsweringNoOpensNothing) {
  OnlineWorld world;
  world.http.Answer(kCheckUrl, 200, "shouldupdate=1;version=3.02;downpage=http://update.test/dl;");
  world.dialogs.Answers = {false};
  CheckSoftwareUpdate(world.platform, world.settings);
  EXPECT_EQ(world.dialogs.Shown.size(), 1u);
  EXPECT_TRUE(world.shell.OpenedUrls.empty());
}

// Only shouldupdate decides whether the question comes. Without version and whatsnew, the caption
// ends after its colon and space and the text starts with the line breaks; without downpage, even
// a Yes opens nothing.
TEST(SoftwareUpdateTest, MissingFieldsLeaveTheirPlacesEmpty) {
  OnlineWorld world;
  world.http.Answer(kCheckUrl, 200, "shouldupdate=1;");
  CheckSoftwareUpdate(world.platform, world.settings);
  ASSERT_EQ(world.dialogs.Shown.size(), 1u);
  EXPECT_EQ(world.dialogs.Shown[0].Caption, "发现新版本: ");
  EXPECT_EQ(world.dialogs.Shown[0].Text, "\r\r是否下载更新?");
  EXPECT_TRUE(world.shell.OpenedUrls.empty());
}

// The shell would run a program or open a local file as readily as a web page.
TEST(SoftwareUpdateTest, DownloadPageThatIsNoWebAddressIsNotOpened) {
  for (const char* downpage : {"C:\\Windows\\System32\\calc.exe", "file:///C:/x.exe", "\\\\host\\share\\x.exe",
                               "javascript:alert(1)", "http:", "http://", "HTTPS://"}) {
    // A new world for each address, so a URL opened for one cannot be blamed on the next.
    OnlineWorld world;
    // The rest of the reply is a valid offer and the question is answered with Yes, so the address
    // alone can be what stops the page from opening.
    world.http.Answer(kCheckUrl, 200, std::string("shouldupdate=1;version=3.02;downpage=") + downpage + ";");
    CheckSoftwareUpdate(world.platform, world.settings);
    EXPECT_TRUE(world.shell.OpenedUrls.empty()) << downpage;
  }
  OnlineWorld world;
  world.http.Answer(kCheckUrl, 200, "shouldupdate=1;downpage=HTTPS://update.test/dl;");
  CheckSoftwareUpdate(world.platform, world.settings);
  EXPECT_EQ(world.shell.OpenedUrls, std::vector<std::string>{"HTTPS://update.test/dl"});
}

}  // namespace
}  // namespace quellox
