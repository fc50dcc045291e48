/*
 * Checks a decimal number's grammar by hand and then converts it with std::from_chars. A small
 * forward scanner takes the sign, the integer digits, an optional fraction and an optional
 * exponent, and requires the text to end there. Only a value out of double's range needs more
 * work: the power of ten of its first significant digit decides whether it becomes infinity or
 * zero.
 */
#include "tolvere/manifest/DecimalNumber.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <system_error>

namespace tolvere {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  // Consumes exactly one character, and only when it matches.
  bool take(char c) {
    if (position_ == text_.size() || text_[position_] != c) return false;
    ++position_;
    return true;
  }
  // The run of digits at the current position, possibly empty.
  std::string_view digits() {
    const std::size_t begin = position_;
    while (position_ < text_.size() && isDigit(text_[position_])) ++position_;
    return text_.substr(begin, position_ - begin);
  }
  bool atEnd() const { return position_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

// The value of an exponent's digits, capped far beyond any double's range.
std::int64_t cappedValue(std::string_view digits) {
  constexpr std::int64_t cap = 1'000'000'000;
  std::int64_t value = 0;
  // The cap keeps an absurdly long exponent such as "e99999999999" from overflowing int64. That
  // example reads as 1'000'000'000, which is still far beyond any double.
  for (const char c : digits) value = std::min(cap, value * 10 + (c - '0'));
  return value;
}

// The power of ten of the first significant digit (1 for 10..99, -1 for 0.1..0.99); the number
// is not zero.
std::int64_t leadingPowerOfTen(std::string_view integer, std::string_view fraction, std::int64_t exponent) {
  // Example: integer "0012" with exponent 3 gives 4 - 2 - 1 + 3 = 4, since the number is 1.2e4.
  // Integer "0" with fraction "005" gives -2 - 1 = -3, since the number is 5e-3.
  const std::size_t firstInteger = integer.find_first_not_of('0');
  if (firstInteger != std::string_view::npos) {
    return static_cast<std::int64_t>(integer.size() - firstInteger) - 1 + exponent;
  }
  return -static_cast<std::int64_t>(fraction.find_first_not_of('0')) - 1 + exponent;
}

}  // namespace

std::optional<double> readDecimalNumber(std::string_view text) {
  Scanner scanner(text);
  const bool negative = scanner.take('-');
  // A "+" is taken only when no "-" came first, so "-+5" fails at the digits that follow.
  if (!negative) scanner.take('+');
  const std::string_view integer = scanner.digits();
  if (integer.empty()) return std::nullopt;
  std::string_view fraction;
  if (scanner.take('.')) {
    fraction = scanner.digits();
    // A point must be followed by digits, so "5." is rejected.
    if (fraction.empty()) return std::nullopt;
  }
  std::int64_t exponent = 0;
  if (scanner.take('e') || scanner.take('E')) {
    const bool negativeExponent = scanner.take('-');
    if (!negativeExponent) scanner.take('+');
    const std::string_view exponentDigits = scanner.digits();
    if (exponentDigits.empty()) return std::nullopt;
    exponent = negativeExponent ? -cappedValue(exponentDigits) : cappedValue(exponentDigits);
  }
  // Any trailing character, including a blank, rejects the whole text.
  if (!scanner.atEnd()) return std::nullopt;

  // from_chars takes no "+"; the sign is applied here instead.
  double magnitude = 0;
  // Reading starts at the first digit, after any sign, and runs to the end of the text. The
  // grammar has already been checked, so from_chars sees only digits, an optional fraction and an
  // optional exponent.
  const auto read = std::from_chars(integer.data(), text.data() + text.size(), magnitude);
  if (read.ec == std::errc::result_out_of_range) {
    // "1e400" has a leading power of 400 and becomes infinity; "1e-400" has -400 and becomes zero.
    const bool overflow = leadingPowerOfTen(integer, fraction, exponent) > 0;
    magnitude = overflow ? std::numeric_limits<double>::infinity() : 0.0;
  }
  // A minus sign survives even on zero: "-0" and "-1e-400" both give -0.0.
  return negative ? -magnitude : magnitude;
}

}  // namespace tolvere
