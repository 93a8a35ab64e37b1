/*
 * Checks how FormDecode turns form-encoded text into bytes and how ParseQuery splits a request
 * target into decoded fields.
 */
#include <gtest/gtest.h>

#include "QueryText.h"

namespace quellox::server {
namespace {

struct DecodeCase {
  std::string Encoded;
  std::string Decoded;
};

class FormDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(FormDecodeTest, DecodesAsTheClientEncodes) { EXPECT_EQ(FormDecode(GetParam().Encoded), GetParam().Decoded); }

// A percent sign without two hex digits after it stays as it is. The last case gives its length,
// 2, because a string built from the bare literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(Cases, FormDecodeTest,
                         ::testing::Values(DecodeCase{"a+b%2Bc%7E%2A", "a b+c~*"},
                                           DecodeCase{"%E7%AA%97%e5%8f%a3", "窗口"}, DecodeCase{"100%", "100%"},
                                           DecodeCase{"%4", "%4"}, DecodeCase{"%zz1", "%zz1"},
                                           DecodeCase{"%00x", std::string("\0x", 2)}));

TEST(ParseQueryTest, SplitsFieldsAndKeepsTheFirstOfARepeatedKey) {
  // act comes twice and the first value wins; flag has no equals sign and gets an empty value.
  const auto fields = ParseQuery("/checknew.php?act=uploadrule&ruleinfo=a+b&&flag&act=chknew");
  EXPECT_EQ(fields.at("act"), "uploadrule");
  EXPECT_EQ(fields.at("ruleinfo"), "a b");
  EXPECT_EQ(fields.at("flag"), "");
  EXPECT_TRUE(ParseQuery("/checknew.php").empty());
}

}  // namespace
}  // namespace quellox::server
