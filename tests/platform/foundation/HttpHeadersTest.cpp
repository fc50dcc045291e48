/*
 * Checks platform::rangeIsWholeBody on Content-Range values. It must give true only for bytes 0
 * through length minus 1 of a stated length, with the unit in any case and blanks allowed around
 * the whole value, and false for every other shape.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/HttpHeaders.h"

namespace {

TEST(RangeIsWholeBody, OnlyARangeFromTheFirstByteToTheLastOfAKnownLength) {
  const std::pair<std::string, bool> cases[] = {
      {"bytes 0-99/100", true},
      {"bytes 0-0/1", true},
      {"Bytes 0-2499999/2500000", true},
      {"  bytes 0-99/100  ", true},
      {"bytes 0-18446744073709551614/18446744073709551615", true},
      {"bytes 0-98/100", false},
      {"bytes 1-99/100", false},
      {"bytes 0-99/*", false},
      {"bytes */100", false},
      {"bytes 0-100/100", false},
      {"bytes 0-99/100, bytes 0-99/100", false},  // the field sent twice
      {"bytes 0-99/100x", false},
      {"bytes 0-99 /100", false},
      {"bytes  0-99/100", false},
      {"bytes +0-99/100", false},
      {"bytes 0--99/100", false},
      {"bytes 0-18446744073709551615/18446744073709551616", false},  // past 64 bits
      {"bytes 0-18446744073709551615/0", false},
      {"items 0-99/100", false},
      {"bytes", false},
      {"bytes0-99/100", false},
      {"", false},
  };
  // A failing case prints its value. The 64-bit cases show that the length may reach
  // 18446744073709551615 but not one more.
  for (const auto& [value, whole] : cases) EXPECT_EQ(platform::rangeIsWholeBody(value), whole) << value;
}

}  // namespace
