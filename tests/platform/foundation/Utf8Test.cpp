/*
 * Checks platform::isValidUtf8 on inputs at the edges of each encoded length and on byte runs it
 * must refuse. It then places bytes at shifting offsets inside long ASCII runs so that every
 * alignment of the scan is reached.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/Utf8.h"

namespace {

struct Utf8Case {
  std::string text;
  bool valid;
};
// Prints the bytes in escaped form, so a failing case shows which sequence it was.
void PrintTo(const Utf8Case& param, std::ostream* out) { *out << ::testing::PrintToString(param.text); }

class Utf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8, IsValidOnlyInItsStrictForm) { EXPECT_EQ(platform::isValidUtf8(GetParam().text), GetParam().valid); }

INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8,
    ::testing::Values(Utf8Case{"", true}, Utf8Case{std::string("a\0z", 3), true},
                      Utf8Case{"\xC2\x80 \xDF\xBF", true},                // U+0080, U+07FF
                      Utf8Case{"\xE0\xA0\x80 \xED\x9F\xBF \xEF\xBF\xBF", true},  // U+0800, U+D7FF, U+FFFF
                      Utf8Case{"\xF0\x90\x80\x80 \xF4\x8F\xBF\xBF", true},        // U+10000, U+10FFFF
                      Utf8Case{"\x80", false}, Utf8Case{"\xC0\x80", false}, Utf8Case{"\xC1\xBF", false},
                      Utf8Case{"\xE0\x9F\xBF", false}, Utf8Case{"\xED\xA0\x80", false},
                      Utf8Case{"\xF0\x8F\xBF\xBF", false}, Utf8Case{"\xF4\x90\x80\x80", false},
                      Utf8Case{"\xF5\x80\x80\x80", false}, Utf8Case{"\xFF", false}, Utf8Case{"\xE2\x82", false},
                      Utf8Case{"\xE2\x28\xA1", false}, Utf8Case{"ok\xC3", false}));

}  // namespace

namespace {

// Long ASCII runs are skipped in words: a character at any place before, inside or after a word
// is still seen.
TEST(Utf8, CharactersAnywhereInLongAsciiRunsAreSeen) {
  for (std::size_t offset = 0; offset < 20; ++offset) {
    // Offsets 0 to 19 move the tested bytes through every position, and the tail of offset % 7 + 9
    // bytes varies what follows; offset 10, for example, gives 10 'a's, the bytes, then 12 'b's.
    const std::string before(offset, 'a'), after(offset % 7 + 9, 'b');
    EXPECT_TRUE(platform::isValidUtf8(before + "\xC3\xA9" + after)) << offset;
    EXPECT_FALSE(platform::isValidUtf8(before + "\xC0\xAF" + after)) << offset;
    // Here the bytes come last, after the whole run, so the end of the input is checked as well.
    EXPECT_FALSE(platform::isValidUtf8(before + after + "\xE2\x82")) << offset;
  }
}

}  // namespace
