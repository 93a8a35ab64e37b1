/*
 * Checks UrlEncode byte by byte on a table of texts, including UTF-8, reserved characters and raw
 * bytes.
 */
#include "online/UrlEncode.h"

#include <gtest/gtest.h>

namespace quellox {
namespace {

struct EncodeCase {
  std::string Text;
  std::string Encoded;
};

class UrlEncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(UrlEncodeTest, EncodesEveryByteButLettersDigitsAndDashDotUnderscore) {
  EXPECT_EQ(UrlEncode(GetParam().Text), GetParam().Encoded);
}

// A space becomes +, so a real + has to become %2B to stay distinct. The binary case passes its
// length of 3, since a plain literal would end at the zero byte and test nothing.
INSTANTIATE_TEST_SUITE_P(Texts, UrlEncodeTest,
                         ::testing::Values(EncodeCase{"窗口", "%E7%AA%97%E5%8F%A3"},
                                           EncodeCase{"a b+c~*", "a+b%2Bc%7E%2A"},
                                           EncodeCase{"鼠标X:12 Y:12", "%E9%BC%A0%E6%A0%87X%3A12+Y%3A12"},
                                           EncodeCase{"AZaz09-._", "AZaz09-._"},
                                           EncodeCase{"|/?&=%#\r\n", "%7C%2F%3F%26%3D%25%23%0D%0A"},
                                           EncodeCase{std::string("\0\x7F\xFF", 3), "%00%7F%FF"},
                                           EncodeCase{"", ""}));

}  // namespace
}  // namespace quellox
