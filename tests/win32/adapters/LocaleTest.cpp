// The locale adapter under the Chinese code page and regional formats that with-wine sets up.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/adapters/Win32Locale.h"
#include "platform/win32/adapters/WindowsApi.h"

namespace quellox {
namespace {

constexpr UINT kChineseCodePage = 936;
constexpr LCID kChineseLocale = 0x0804;

class LocaleTest : public ::testing::Test {
 protected:
  Win32Locale locale;
};

TEST_F(LocaleTest, AsciiPassesThroughInEveryCodePage) {
  EXPECT_EQ(locale.ToAnsi("Ad|notepad.exe|2016/7/6 9:05:05"), "Ad|notepad.exe|2016/7/6 9:05:05");
  EXPECT_EQ(locale.FromAnsi("plain"), "plain");
  EXPECT_EQ(locale.ToAnsi(""), "");
}

TEST_F(LocaleTest, ChineseBecomesCodePage936Bytes) {
  if (::GetACP() != kChineseCodePage) {
    GTEST_SKIP() << "needs the Chinese ANSI code page (with-wine under zh_CN.UTF-8)";
  }
  const std::string gbk = "\xc0\xb9\xbd\xd8\xbc\xc7\xc2\xbc";
  EXPECT_EQ(locale.ToAnsi("拦截记录"), gbk);
  EXPECT_EQ(locale.FromAnsi(gbk), "拦截记录");
}

TEST_F(LocaleTest, UnrepresentableCharactersBecomeQuestionMarks) {
  if (::GetACP() != kChineseCodePage) {
    GTEST_SKIP() << "needs the Chinese ANSI code page (with-wine under zh_CN.UTF-8)";
  }
  // Thai is not in code page 936.
  EXPECT_EQ(locale.ToAnsi("a\xe0\xb8\x81z"), "a?z");
  EXPECT_EQ(locale.FromAnsi(locale.ToAnsi("广告 \xe0\xb8\x81")), "广告 ?");
}

TEST_F(LocaleTest, ChineseRegionalDateAndTimeFormats) {
  if (::GetUserDefaultLCID() != kChineseLocale) {
    GTEST_SKIP() << "needs the zh-CN user locale (with-wine under zh_CN.UTF-8)";
  }
  const LocalTime morning{2016, 7, 6, 9, 5, 5, 0};
  EXPECT_EQ(locale.ShortDate(morning), "2016/7/6");
  // Windows writes zh-CN times as H:mm:ss, Wine as HH:mm:ss.
  const std::string time = locale.LongTime(morning);
  EXPECT_TRUE(time == "9:05:05" || time == "09:05:05") << time;
  const LocalTime evening{2009, 12, 31, 23, 59, 59, 999};
  EXPECT_EQ(locale.ShortDate(evening), "2009/12/31");
  EXPECT_EQ(locale.LongTime(evening), "23:59:59");
}

// The formats are the user's own choice, not fixed ones.
class UserTimeFormatTest : public LocaleTest {
 protected:
  void SetUp() override {
    wchar_t saved[80] = {};
    ASSERT_GT(::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, saved, 80), 0);
    saved_ = saved;
    ASSERT_TRUE(::SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, L"H.mm.ss"));
  }
  void TearDown() override { ::SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, saved_.c_str()); }

 private:
  std::wstring saved_;
};

TEST_F(UserTimeFormatTest, LongTimeFollowsTheUsersTimeFormat) {
  EXPECT_EQ(locale.LongTime(LocalTime{2016, 7, 6, 9, 5, 5, 0}), "9.05.05");
}

TEST_F(LocaleTest, ImpossibleDateFormatsToNothing) {
  EXPECT_EQ(locale.ShortDate(LocalTime{2016, 13, 40, 0, 0, 0, 0}), "");
}

}  // namespace
}  // namespace quellox
