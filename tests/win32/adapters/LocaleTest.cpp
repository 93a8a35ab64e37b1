// The locale adapter under the Chinese code page and regional formats that with-wine sets up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/RulePolicy.h"
#include "platform/win32/adapters/Utf16.h"
#include "platform/win32/adapters/Win32Locale.h"
#include "platform/win32/adapters/WindowsApi.h"
#include "system/FileNameCase.h"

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

// File names as Windows compares them.
struct NamePair {
  const char* A;
  const char* B;
  bool Same;
};

class FileNameOrderTable : public ::testing::TestWithParam<NamePair> {};

TEST_P(FileNameOrderTable, TheSystemOrderMatchesNamesAsWindowsFindsFiles) {
  const NamePair& pair = GetParam();
  const int ab = Win32FileNameOrder(pair.A, pair.B);
  const int ba = Win32FileNameOrder(pair.B, pair.A);
  EXPECT_EQ(ab == 0, pair.Same);
  EXPECT_EQ(ab<0, ba> 0);
  EXPECT_EQ(BuiltInFileNameOrder(pair.A, pair.B) == 0, pair.Same);
}

const NamePair kNamePairs[] = {
    {"игра.exe", "ИГРА.EXE", true},
    {"café.exe", "CAFÉ.exe", true},
    {"ÿ.exe", "Ÿ.EXE", true},
    {"ŝkribi.exe", "ŜKRIBI.EXE", true},
    {"αβγ.exe", "ΑΒΓ.EXE", true},
    {"ｗｉｄｅ.exe", "ＷＩＤＥ.exe", true},
    {"straße.exe", "STRASSE.EXE", false},
    {"igra.exe", "игра.exe", false},
    {"a.exe", "b.exe", false},
    {"e.exe", "é.exe", false},
};

INSTANTIATE_TEST_SUITE_P(Names, FileNameOrderTable, ::testing::ValuesIn(kNamePairs));

// The simulator's folding plays the system's for the letters it knows: every pair of units
// among them is the same for both or for neither.
TEST(FileNameOrder, TheBuiltInFoldingAgreesWithTheSystemOnItsAlphabets) {
  std::vector<wchar_t> units;
  for (wchar_t c = L'A'; c <= L'z'; ++c) units.push_back(c);
  for (wchar_t c = 0x80; c < 0x180; ++c) units.push_back(c);   // Latin-1, Latin Extended-A
  for (wchar_t c = 0x370; c < 0x590; ++c) units.push_back(c);  // Greek, Cyrillic, Armenian
  for (wchar_t c = 0xFF00; c < 0xFF60; ++c) units.push_back(c);
  std::vector<std::string> utf8;
  for (const wchar_t c : units) utf8.push_back(ToUtf8(std::wstring_view(&c, 1)));
  std::vector<std::string> disagreements;
  for (std::size_t i = 0; i < units.size(); ++i) {
    for (std::size_t j = i + 1; j < units.size(); ++j) {
      const bool system = ::CompareStringOrdinal(&units[i], 1, &units[j], 1, TRUE) == CSTR_EQUAL;
      const bool builtIn = BuiltInFileNameOrder(utf8[i], utf8[j]) == 0;
      if (system != builtIn && disagreements.size() < 200) {
        disagreements.push_back(utf8[i] + " " + utf8[j] + (system ? " same for the system" : " same built in"));
      }
    }
  }
  EXPECT_TRUE(disagreements.empty()) << ::testing::PrintToString(disagreements);
}

// With the system's order handed in, as the program does at start, a trusted program is
// found whatever the case of its letters.
TEST(FileNameOrder, TrustedProgramsAreFoundInTheSystemsOrder) {
  UseFileNameOrder(&Win32FileNameOrder);
  ProgramChoices choices;
  choices.AddTrusted("игра.exe");
  choices.AddProtected("café.exe");
  EXPECT_TRUE(choices.IsTrusted("ИГРА.EXE"));
  EXPECT_TRUE(choices.IsProtected("CAFÉ.exe"));
  EXPECT_FALSE(choices.IsTrusted("igra.exe"));
  UseFileNameOrder(nullptr);
}

}  // namespace
}  // namespace quellox
