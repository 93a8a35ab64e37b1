/*
 * Checks how an ad rule is uploaded to the server and how the links that recommend the program are
 * built. RuleDescription joins the editor's eight texts into one line; UploadRule asks the user
 * about that line, sends it in the query of a request and shows the outcome in a second box. A
 * test registers the server's answer under the complete URL before it uploads, then reads back the
 * dialogs and requests that OnlineWorld recorded. The share tests need no server, as they only
 * compare finished URLs.
 */
#include <gtest/gtest.h>

#include "OnlineWorld.h"
#include "online/UrlEncode.h"

namespace quellox {
namespace {

// The description is appended straight after the last \r, so both tests and users see it on a line
// of its own.
constexpr const char* kQuestionStart =
    "上传的广告窗口信息将会自动集成到公共数据库中,集全部网友的力量一起消灭广告!\r\r上传的广告信息如下:\r";
constexpr const char* kThanks = "上传广告信息成功, 感谢您的分享!\r\r服务器返回结果:";

TEST(RuleDescriptionTest, NamesEveryFieldInOrder) {
  // Caption, class, size, force terminate, process, click, X, Y: the editor's order.
  const RuleFieldTexts fields{"广告", "TAdForm", "400*300", "1", "ad.exe", "1", "12", "8"};
  EXPECT_EQ(RuleDescription(fields),
            "窗口标题:广告 类名:TAdForm 宽高:400*300 是否强制关闭进程:1 进程名:ad.exe 是否模拟鼠标点击关闭按钮:1 "
            "鼠标X:12 Y:8");
  // An empty field keeps its label and colon, so the line holds eight labels whatever was filled
  // in.
  EXPECT_EQ(RuleDescription(RuleFieldTexts{"", "", "", "0", "", "0", "", ""}),
            "窗口标题: 类名: 宽高: 是否强制关闭进程:0 进程名: 是否模拟鼠标点击关闭按钮:0 鼠标X: Y:");
}

TEST(RuleUploadTest, SendsTheDescriptionAfterYesAndShowsTheReplyAsItCame) {
  OnlineWorld world;
  const std::string description = RuleDescription(RuleFieldTexts{"a b", "", "", "0", "", "0", "-1", ""});
  // Written out by hand instead of calling UrlEncode, so a wrong encoding cannot cancel itself
  // out. The caption "a b" becomes a+b, each colon %3A, and the X value -1 keeps its dash.
  const std::string url =
      "http://update.test/checknew.php?act=uploadrule&ruleinfo=%E7%AA%97%E5%8F%A3%E6%A0%87%E9%A2%98%3Aa+b+"
      "%E7%B1%BB%E5%90%8D%3A+%E5%AE%BD%E9%AB%98%3A+%E6%98%AF%E5%90%A6%E5%BC%BA%E5%88%B6%E5%85%B3%E9%97%AD%E8%BF%9B"
      "%E7%A8%8B%3A0+%E8%BF%9B%E7%A8%8B%E5%90%8D%3A+%E6%98%AF%E5%90%A6%E6%A8%A1%E6%8B%9F%E9%BC%A0%E6%A0%87%E7%82%B9"
      "%E5%87%BB%E5%85%B3%E9%97%AD%E6%8C%89%E9%92%AE%3A0+%E9%BC%A0%E6%A0%87X%3A-1+Y%3A";
  // The leading space and the line end show that a successful reply is not trimmed: both must turn
  // up again in the thank-you box.
  world.http.Answer(url, 200, " 已收到\r\n");

  UploadRule(world.platform, world.settings, description);

  // An ASSERT, because the lines below index both entries and a shorter list would be read past
  // its end.
  ASSERT_EQ(world.dialogs.Shown.size(), 2u);
  EXPECT_EQ(world.dialogs.Shown[0].Kind, SimDialogKind::Confirm);
  EXPECT_EQ(world.dialogs.Shown[0].Owner, DialogOwner::Editor);
  EXPECT_EQ(world.dialogs.Shown[0].Caption, "上传广告窗口信息到服务器");
  EXPECT_EQ(world.dialogs.Shown[0].Text, kQuestionStart + description);
  EXPECT_EQ(world.dialogs.Shown[1].Kind, SimDialogKind::Message);
  EXPECT_EQ(world.dialogs.Shown[1].Text, std::string(kThanks) + " 已收到\r\n");
  ASSERT_EQ(world.http.Requests().size(), 1u);
  EXPECT_EQ(world.http.Requests()[0].Url, url);
  EXPECT_EQ(world.http.Requests()[0].ReadTimeoutMs, 5000);
}

TEST(RuleUploadTest, AnsweringNoSendsNothing) {
  OnlineWorld world;
  // Answers the question with No. The other tests leave Answers alone, and there the question
  // counts as answered with Yes.
  world.dialogs.Answers = {false};
  UploadRule(world.platform, world.settings, RuleDescription(RuleFieldTexts{}));
  EXPECT_EQ(world.dialogs.Shown.size(), 1u);
  EXPECT_TRUE(world.http.Requests().empty());
}

// One way an upload can fail: Status and Body are what the server sends, Shown is the entire text
// of the box that must follow.
struct FailedUpload {
  const char* Name;
  int Status;  // 0: nothing answers
  std::string Body;
  std::string Shown;
};

class FailedUploadTest : public ::testing::TestWithParam<FailedUpload> {};

TEST_P(FailedUploadTest, ShowsTheNetworkErrorWithTheServersReasonAndNoThanks) {
  OnlineWorld world;
  const std::string description = RuleDescription(RuleFieldTexts{"广告", "", "", "0", "", "0", "", ""});
  // With status 0 no answer is registered for the URL. The request is still made and recorded,
  // which is why the count of one below holds for this case too.
  if (GetParam().Status != 0) {
    world.http.Answer("http://update.test/checknew.php?act=uploadrule&ruleinfo=" + UrlEncode(description),
                      GetParam().Status, GetParam().Body);
  }
  UploadRule(world.platform, world.settings, description);
  // Exactly one request also means that a failed upload is not tried again.
  ASSERT_EQ(world.http.Requests().size(), 1u);
  ASSERT_EQ(world.dialogs.Shown.size(), 2u);
  EXPECT_EQ(world.dialogs.Shown[1].Kind, SimDialogKind::Message);
  EXPECT_EQ(world.dialogs.Shown[1].Owner, DialogOwner::Editor);
  EXPECT_EQ(world.dialogs.Shown[1].Text, GetParam().Shown);
  EXPECT_EQ(world.dialogs.Shown[1].Text.find("感谢"), std::string::npos);
}

// The reason line appears only when the body has text: 414 with an empty body shows the same bare
// error as no server at all. The line end after a reason is dropped, and a long body is cut, here
// from 5000 characters to 200, so an error page cannot fill the box.
INSTANTIATE_TEST_SUITE_P(Answers, FailedUploadTest,
                         ::testing::Values(FailedUpload{"NoServer", 0, "", "网络异常!"},
                                           FailedUpload{
                                               "TooManyUploads", 429, "too many uploads, try again later\n",
                                               "网络异常!\r\r服务器返回结果:too many uploads, try again later"},
                                           FailedUpload{"Busy", 503, "busy, try again later\n",
                                                        "网络异常!\r\r服务器返回结果:busy, try again later"},
                                           FailedUpload{"StoreFull", 507, "no room for more rules\n",
                                                        "网络异常!\r\r服务器返回结果:no room for more rules"},
                                           FailedUpload{"TooLong", 413, "ruleinfo is too long\n",
                                                        "网络异常!\r\r服务器返回结果:ruleinfo is too long"},
                                           FailedUpload{"UriTooLong", 414, "", "网络异常!"},
                                           FailedUpload{"LongErrorPage", 502, std::string(5000, 'x'),
                                                        "网络异常!\r\r服务器返回结果:" + std::string(200, 'x')}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(RuleUploadTest, AClickWhileTheUploadRunsStartsNoSecondOne) {
  OnlineWorld world;
  const std::string description = RuleDescription(RuleFieldTexts{});
  // The answer takes 3000 ms of the loop's time, which leaves the first upload still waiting when
  // the second call comes at 1000 ms.
  world.http.Answer("http://update.test/checknew.php?act=uploadrule&ruleinfo=" + UrlEncode(description), 200, "ok",
                    3000);
  // Must be posted before the first call: UploadRule runs the loop while it waits and returns only
  // after the thank-you, so a click posted later would miss the running upload.
  world.loop.PostAfter(1000, [&] { UploadRule(world.platform, world.settings, description); });

  UploadRule(world.platform, world.settings, description);

  EXPECT_EQ(world.http.Requests().size(), 1u);
  EXPECT_EQ(world.http.Overlaps(), 0);
  // A second call that got as far as its question would make this three, so it has to give up
  // before asking.
  EXPECT_EQ(world.dialogs.Texts().size(), 2u);  // one question, one thank-you
  EXPECT_EQ(world.dialogs.Texts().back(), std::string(kThanks) + "ok");
}

TEST(ShareUrlTest, WeiboTitleCarriesTheShortLink) {
  OnlineWorld world;
  // The link has no parameter of its own here. It is encoded as the end of the title, directly
  // after the program's name.
  EXPECT_EQ(WeiboShareUrl(world.settings),
            "https://weibo.test/share/share.php?title="
            "%E5%8E%8C%E7%83%A6%E4%BA%86%E5%90%84%E7%A7%8D%E6%B2%A1%E5%AE%8C%E6%B2%A1%E4%BA%86%E7%9A%84%E5%BC%B9%E7%AA"
            "%97%E5%B9%BF%E5%91%8A%EF%BC%9FQuellox%E8%BF%98%E4%BD%A0%E4%B8%80%E4%B8%AA%E5%B9%B2%E5%87%80%E7%9A%84%E6"
            "%A1%8C%E9%9D%A2%E3%80%82%E6%B0%B8%E4%B9%85%E5%85%8D%E8%B4%B9%2C%E5%BC%BA%E7%83%88%E6%8E%A8%E8%8D%90Quellox"
            "http%3A%2F%2Fq.test%2Fp");
}

TEST(ShareUrlTest, QzoneQueryHasItsFiveFieldsInOrder) {
  OnlineWorld world;
  // The link goes in url this time. The pics field has no value but is still sent, so the query
  // keeps its five names.
  EXPECT_EQ(QzoneShareUrl(world.settings),
            "https://qzone.test/cgi-bin/qzshare/cgi_qzshare_onekey?url=http%3A%2F%2Fq.test%2Fp"
            "&title=%E6%8E%A8%E8%8D%90%E4%B8%80%E6%AC%BE%E5%85%8D%E8%B4%B9%E7%9A%84Quellox"
            "&pics=&desc=%E8%89%AF%E5%BF%83%E6%8E%A8%E8%8D%90%2C%E5%85%8D%E8%B4%B9%E7%9A%84Quellox"
            "&summary=%E5%BC%BA%E7%83%88%E6%8E%A8%E8%8D%90%21+%E5%8E%8C%E7%83%A6%E4%BA%86%E5%90%84%E7%A7%8D%E6%B2%A1"
            "%E5%AE%8C%E6%B2%A1%E4%BA%86%E7%9A%84%E5%BC%B9%E7%AA%97%E5%B9%BF%E5%91%8A%EF%BC%9F+Quellox%E8%BF%98%E4%BD"
            "%A0%E4%B8%80%E4%B8%AA%E5%B9%B2%E5%87%80%E7%9A%84%E6%A1%8C%E9%9D%A2%21");
}

}  // namespace
}  // namespace quellox
