/*
 * Checks how the date stamp on a rule file's first line is read: the table pairs file text with
 * the number DatabaseDateOf must give, or nullopt where it must refuse.
 */
#include "rules/DatabaseDate.h"

#include <gtest/gtest.h>

#include <string>

namespace quellox {
namespace {

TEST(DatabaseDateTest, ReadsTheFirstLineAfterEveryByteOrderMark) {
  const std::string bom = "\xEF\xBB\xBF";
  // Eleven digits are refused even when their value is 1, and a mark that follows a space is no
  // longer skipped.
  const std::pair<std::string, std::optional<std::int32_t>> cases[] = {
      {"160801\r\nad|cls|1*1|x.exe|0|0|0|0\r\n", 160801},
      {bom + "160801\r\n", 160801},
      {bom + bom + bom + "160801\n", 160801},
      {"160801", 160801},
      {"2147483647\r\n", 2147483647},
      {"2147483648\r\n", std::nullopt},
      {"00000000001\r\n", std::nullopt},
      {"", std::nullopt},
      {bom, std::nullopt},
      {"\r\n160801\r\n", std::nullopt},
      {" 160801\r\n", std::nullopt},
      {"+160801\r\n", std::nullopt},
      {"1608a1\r\n", std::nullopt},
      {bom + " " + bom + "160801\r\n", std::nullopt},
  };
  for (const auto& [text, date] : cases) {
    EXPECT_EQ(DatabaseDateOf(text), date) << text;
  }
}

}  // namespace
}  // namespace quellox
