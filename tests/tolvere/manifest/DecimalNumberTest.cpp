/*
 * Tests readDecimalNumber, which reads a whole text as a decimal number. It accepts an optional
 * sign, digits, an optional fraction with digits on both sides of the point, and an optional
 * exponent. Values out of range saturate to infinity or zero with their sign kept. Any other text,
 * including blanks, hexadecimal, infinity or NaN names, separators and a trailing NUL byte, reads
 * as nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "tolvere/manifest/DecimalNumber.h"

using tolvere::readDecimalNumber;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

struct NumberCase {
  std::string text;
  double value;
};
void PrintTo(const NumberCase& param, std::ostream* out) { *out << param.text; }

class DecimalNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(DecimalNumber, ReadsTheWholeText) {
  const auto value = readDecimalNumber(GetParam().text);
  ASSERT_TRUE(value.has_value()) << GetParam().text;
  EXPECT_EQ(*value, GetParam().value) << GetParam().text;
  // EXPECT_EQ treats -0.0 and 0 as equal, so the sign bit is compared separately.
  EXPECT_EQ(std::signbit(*value), std::signbit(GetParam().value)) << GetParam().text;
}

// "0.0001e312" reads as 1e308, so the digits and the exponent are combined before the range is
// judged. "0e99999999999999999999" reads as 0 even though its exponent is far beyond any integer
// type.
INSTANTIATE_TEST_SUITE_P(
    Numbers, DecimalNumber,
    ::testing::Values(NumberCase{"30", 30}, NumberCase{"6.006", 6.006}, NumberCase{"+5", 5}, NumberCase{"-5", -5},
                      NumberCase{"007", 7}, NumberCase{"-0", -0.0}, NumberCase{"1e3", 1000},
                      NumberCase{"1E-2", 0.01}, NumberCase{"2.5e+1", 25},
                      // Out of range: the nearest doubles, with the sign kept.
                      NumberCase{"1e999", infinity}, NumberCase{"-1e999", -infinity}, NumberCase{"1e-999", 0},
                      NumberCase{"-1e-999", -0.0}, NumberCase{"0.1e310", infinity},
                      NumberCase{"0.0001e312", 1e308}, NumberCase{"100000e-330", 0},
                      NumberCase{"1e99999999999999999999", infinity}, NumberCase{"1e-99999999999999999999", 0},
                      NumberCase{"0e99999999999999999999", 0}, NumberCase{std::string(400, '9'), infinity}));

class NotADecimalNumber : public ::testing::TestWithParam<std::string> {};

TEST_P(NotADecimalNumber, ReadsAsNothing) { EXPECT_EQ(readDecimalNumber(GetParam()), std::nullopt); }

// ".5" and "5." fail because the point needs digits on both sides. std::string("5\0", 2) keeps the
// NUL, giving a two-byte text.
INSTANTIATE_TEST_SUITE_P(Texts, NotADecimalNumber,
                         ::testing::Values("", "+", "-", ".", ".5", "5.", " 5", "5 ", "5,", "inf", "-inf", "nan",
                                           "infinity", "0x10", "1e", "1e+", "e5", "--5", "+-5", "5e5.5", "1_000",
                                           "1,5", "DURATION=30", "\xD9\xA1", std::string("5\0", 2)));

}  // namespace
