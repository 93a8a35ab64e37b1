/*
 * Checks the reading of decimal whole numbers by ParseWholeNumber, which takes the text as it
 * stands, and ParseTypedWholeNumber, which also accepts spaces around it. In both, text that does
 * not fit gives nullopt, not a partial number.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "system/WholeNumber.h"

namespace quellox {
namespace {

struct NumberCase {
  std::string Text;
  std::optional<std::int32_t> Strict;  // as a file holds it
  std::optional<std::int32_t> Typed;   // as the user typed it
};

class WholeNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(WholeNumberTest, ReadsOneSignAndDigitsWithinRange) {
  const NumberCase& c = GetParam();
  // The quotes make spaces visible in a failure message.
  EXPECT_EQ(ParseWholeNumber<std::int32_t>(c.Text), c.Strict) << '"' << c.Text << '"';
  EXPECT_EQ(ParseTypedWholeNumber(c.Text), c.Typed) << '"' << c.Text << '"';
}

// One past either parser's top value, 2147483648, gives nullopt and does not wrap. Only " 12 "
// divides the two parsers; a leading tab fails in both.
INSTANTIATE_TEST_SUITE_P(
    Cases, WholeNumberTest,
    testing::Values(NumberCase{"0", 0, 0}, NumberCase{"12", 12, 12}, NumberCase{"-5", -5, -5}, NumberCase{"+7", 7, 7},
                    NumberCase{"2147483647", 2147483647, 2147483647}, NumberCase{"-2147483648", INT32_MIN, INT32_MIN},
                    NumberCase{"2147483648", std::nullopt, std::nullopt}, NumberCase{"+-5", std::nullopt, std::nullopt},
                    NumberCase{"--5", std::nullopt, std::nullopt}, NumberCase{"+", std::nullopt, std::nullopt},
                    NumberCase{"", std::nullopt, std::nullopt}, NumberCase{" 12 ", std::nullopt, 12},
                    NumberCase{"1 2", std::nullopt, std::nullopt}, NumberCase{"1x", std::nullopt, std::nullopt},
                    NumberCase{"0x10", std::nullopt, std::nullopt}, NumberCase{"\t3", std::nullopt, std::nullopt}));

TEST(WholeNumberWideTest, ReadsSizesBeyond32Bits) {
  // This is 2 to the power of 32, which would become 0 if cut to 32 bits.
  EXPECT_EQ(ParseWholeNumber<long long>("4294967296"), 4294967296LL);
  EXPECT_EQ(ParseWholeNumber<long long>("+-1"), std::nullopt);
}

}  // namespace
}  // namespace quellox
