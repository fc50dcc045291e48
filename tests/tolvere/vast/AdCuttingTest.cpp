/*
 * Checks that the byte scanner tolvere::cutAds cuts exactly the ads that the reference pattern
 * tolvere::cutAdsByPattern cuts, and that durationText finds the same duration text as
 * durationTextByPattern. Each case first holds the pattern to the expected texts. It then compares
 * scanner and pattern by position, offset and length within the input, so both must return views
 * into the caller's buffer. The cut comparison repeats for every limit from zero up to the
 * expected number of ads, so how a limit stops the cutting must agree too.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolvere/vast/AdCutting.h"

namespace {

// The largest size_t, passed as the limit where no case should be stopped by it.
constexpr auto kAll = std::numeric_limits<std::size_t>::max();

// Where each ad stands in the text and how long it is: the scanner must cut the very same bytes.
std::vector<std::pair<std::size_t, std::size_t>> places(std::string_view text,
                                                        const std::vector<std::string_view>& ads) {
  std::vector<std::pair<std::size_t, std::size_t>> result;
  // Offsets come from pointer subtraction, so each view must point into text itself. For "<Ad
  // a></Ad><Ad b></Ad>" the pairs are (0, 11) and (11, 11), so equal texts at different places
  // still differ.
  for (const auto ad : ads) result.emplace_back(static_cast<std::size_t>(ad.data() - text.data()), ad.size());
  return result;
}

// Copies the views so they compare with the expected std::string lists.
std::vector<std::string> texts(const std::vector<std::string_view>& ads) { return {ads.begin(), ads.end()}; }

// One cut case: name becomes the test name, and ads are the expected cuts in document order.
struct CutCase {
  const char* name;
  std::string text;
  std::vector<std::string> ads;
};

class ScannerAgainstPattern : public ::testing::TestWithParam<CutCase> {};

TEST_P(ScannerAgainstPattern, CutsWhatThePatternCuts) {
  // A view of the parameter's own string, which outlives every call below, so the returned views
  // stay valid.
  const std::string_view text = GetParam().text;
  const auto scanned = tolvere::cutAds(text, kAll);
  const auto matched = tolvere::cutAdsByPattern(text, kAll);
  EXPECT_EQ(texts(matched), GetParam().ads) << "the pattern itself";
  EXPECT_EQ(places(text, scanned), places(text, matched));
  // With two expected ads the limits 0, 1 and 2 are tried; only agreement is checked, not what
  // each limit yields.
  for (std::size_t limit = 0; limit <= GetParam().ads.size(); ++limit) {
    EXPECT_EQ(places(text, tolvere::cutAds(text, limit)), places(text, tolvere::cutAdsByPattern(text, limit)));
  }
}

// Every whitespace and line break of the pattern, one byte to three, and their near neighbours.
INSTANTIATE_TEST_SUITE_P(
    AdCutting, ScannerAgainstPattern,
    ::testing::Values(
        CutCase{"Empty", "", {}},
        CutCase{"AsciiWhitespace", "<Ad\t1>a</Ad><Ad 2>b</Ad><Ad\f3>c</Ad><Ad\v4>d</Ad><Ad\r5>e</Ad>",
                {"<Ad\t1>a</Ad>", "<Ad 2>b</Ad>", "<Ad\f3>c</Ad>", "<Ad\v4>d</Ad>", "<Ad\r5>e</Ad>"}},
        CutCase{"LineFeedAloneServes", "<Ad\nid=\"1\">a</Ad>", {"<Ad\nid=\"1\">a</Ad>"}},
        CutCase{"CarriageReturnLineFeedDoesNot", "<Ad\r\nid=\"1\">a</Ad>", {}},
        CutCase{"UnicodeWhitespace",
                "<Ad\u0085a>1</Ad><Ad\u00A0b>2</Ad><Ad\u1680c>3</Ad><Ad\u2000d>4</Ad><Ad\u200Ae>5</Ad>"
                "<Ad\u2028f>6</Ad><Ad\u2029g>7</Ad><Ad\u202Fh>8</Ad><Ad\u205Fi>9</Ad><Ad\u3000j>10</Ad>",
                {"<Ad\u0085a>1</Ad>", "<Ad\u00A0b>2</Ad>", "<Ad\u1680c>3</Ad>", "<Ad\u2000d>4</Ad>",
                 "<Ad\u200Ae>5</Ad>", "<Ad\u2028f>6</Ad>", "<Ad\u2029g>7</Ad>", "<Ad\u202Fh>8</Ad>", "<Ad\u205Fi>9</Ad>",
                 "<Ad\u3000j>10</Ad>"}},
        CutCase{"NeighboursThatAreNoWhitespace",
                "<Ad\u0084a>1</Ad><Ad\u00A1b>2</Ad><Ad\u1681c>3</Ad><Ad\u200Bd>4</Ad><Ad\u2027e>5</Ad>"
                "<Ad\u202Ef>6</Ad><Ad\u2060g>7</Ad><Ad\u3001h>8</Ad><Ad\U0001F600i>9</Ad><Ad\u0080j>10</Ad>",
                {}},
        CutCase{"LineBreaksInsideTheTag",
                "<Ad a\n>1</Ad><Ad b\v>2</Ad><Ad c\f>3</Ad><Ad d\r>4</Ad><Ad e\u0085>5</Ad><Ad f\u2028>6</Ad>"
                "<Ad g\u2029>7</Ad><Ad h\u00A0\u3000\t>8</Ad>",
                {"<Ad h\u00A0\u3000\t>8</Ad>"}},
        CutCase{"TagEndsAtTheFirstBracketOfItsLine", "<Ad a=\">\">1</Ad><Ad b\n>2</Ad>x>3</Ad>",
                {"<Ad a=\">\">1</Ad>"}},
        CutCase{"BodyMayCrossLines", "<Ad a>\r\n\u2028\n</Ad>", {"<Ad a>\r\n\u2028\n</Ad>"}},
        CutCase{"ClosingTagRightAfterTheTag", "<Ad ></Ad>", {"<Ad ></Ad>"}},
        CutCase{"ClosingTagCannotEndTheOpeningOne", "<Ad </Ad>", {}},
        CutCase{"ManyOpeningsOnALineWithoutBracket", "<Ad <Ad <Ad <Ad \n<Ad x>1</Ad>", {"<Ad x>1</Ad>"}},
        CutCase{"FailedStartsThenAMatch", "<Ad\u200B<Ad <Ad\r\n<Ad y>2</Ad>", {"<Ad y>2</Ad>"}},
        CutCase{"NoClosingTagEndsTheSearch", "<Ad a>1</Ad><Ad b>2</A d><Ad c>3", {"<Ad a>1</Ad>"}},
        CutCase{"NestedOpeningBelongsToTheOuterAd", "<Ad a><Ad b>1</Ad></Ad>", {"<Ad a><Ad b>1</Ad>"}},
        CutCase{"ElementsNamedLikeAd", "<AdSystem>s</AdSystem><AdTitle x>t</AdTitle><Ad>n</Ad>", {}},
        CutCase{"AdjacentAds", "<Ad a></Ad><Ad b></Ad>", {"<Ad a></Ad>", "<Ad b></Ad>"}},
        CutCase{"OpeningAtTheVeryEnd", "<Ad a>1</Ad><Ad", {"<Ad a>1</Ad>"}},
        CutCase{"WhitespaceAtTheVeryEnd", "<Ad a>1</Ad><Ad\u3000", {"<Ad a>1</Ad>"}},
        CutCase{"NulBytes", std::string("<Ad\0x <Ad \0>\0</Ad>", 18), {std::string("<Ad \0>\0</Ad>", 12)}}),
    [](const auto& info) { return std::string(info.param.name); });

// text is nullopt when no duration is expected, and an empty string when the element is there but
// empty.
struct DurationCase {
  const char* name;
  std::string ad;
  std::optional<std::string> text;
};

class DurationAgainstPattern : public ::testing::TestWithParam<DurationCase> {};

TEST_P(DurationAgainstPattern, FindsWhatThePatternCaptures) {
  const std::string_view ad = GetParam().ad;
  const auto scanned = tolvere::durationText(ad);
  const auto matched = tolvere::durationTextByPattern(ad);
  // The pattern's view is copied into a string so it compares with the expected optional text.
  EXPECT_EQ(matched ? std::optional<std::string>(*matched) : std::nullopt, GetParam().text) << "the pattern itself";
  // ASSERT rather than EXPECT, so neither optional is dereferenced when only one of them holds a
  // value.
  ASSERT_EQ(scanned.has_value(), matched.has_value());
  if (scanned) {
    // Same start and size, not merely equal text: for "<Duration>00:00:15</Duration>" both views
    // start 10 bytes in and are 8 bytes long.
    EXPECT_EQ(scanned->data(), matched->data());
    EXPECT_EQ(scanned->size(), matched->size());
  }
}

// The cases show that the text runs from the first opening tag to the first exact closing tag, so
// an inner "<Duration>" stays in it. They also show that "</Duration >" with a blank closes
// nothing, and that a closing tag before any opening is passed over.
INSTANTIATE_TEST_SUITE_P(
    AdCutting, DurationAgainstPattern,
    ::testing::Values(DurationCase{"None", "<Ad a></Ad>", std::nullopt},
                      DurationCase{"Plain", "<Duration>00:00:15</Duration>", "00:00:15"},
                      DurationCase{"Empty", "<Duration></Duration>", ""},
                      DurationCase{"FirstOfTwo", "<Duration>1</Duration><Duration>2</Duration>", "1"},
                      DurationCase{"LinesKept", "<Duration>\r\n1\u2028</Duration>", "\r\n1\u2028"},
                      DurationCase{"InnerOpeningKept", "<Duration><Duration>5</Duration>", "<Duration>5"},
                      DurationCase{"Unclosed", "<Duration>5</Duration ><Duration>", std::nullopt},
                      DurationCase{"ClosingBeforeOpening", "</Duration><Duration>7</Duration>", "7"},
                      DurationCase{"CaseSensitive", "<duration>5</duration>", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
