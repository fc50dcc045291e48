/*
 * Hands bodies straight to VASTLoader::parseResponse and checks the ads it cuts out: their texts,
 * durations and ids, and the reserve flag. It also covers bodies that are not valid UTF-8, the
 * opening-tag and duration-reading rules, very large or truncated bodies, the cap on ads per
 * answer, and the loader's matches helper. cut expects the completion to run exactly once before
 * parseResponse returns, so every test reads a ready outcome.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "VastFixture.h"
#include "tolvere/vast/VASTLoader.h"
#include "support/PrintByName.h"

using tolvere::VASTLoader;

namespace {

using testsupport::PrintTo;

using vasttest::fixture;
using vasttest::Outcome;

// The completion writes into a local by reference, so it must run synchronously. If it never runs,
// the returned emptyResponse failure makes the caller's isSuccess assertion fail instead of the
// test reading an empty optional.
Outcome cut(const platform::Data& body, bool reserveRequest = false) {
  std::optional<Outcome> outcome;
  auto loader = VASTLoader::create([&](Outcome result) {
    EXPECT_FALSE(outcome) << "completion called twice";
    outcome = std::move(result);
  });
  loader->parseResponse(body, reserveRequest);
  EXPECT_TRUE(outcome) << "completion not called";
  return outcome.value_or(Outcome::failure(VASTLoader::Error::emptyResponse));
}

// For bodies written as text.
Outcome cut(std::string_view body) { return cut(platform::dataFromString(body)); }

// Reads value(), so callers assert isSuccess first.
std::vector<std::string> texts(const Outcome& outcome) {
  std::vector<std::string> result;
  for (const auto& ad : outcome.value().ads) result.push_back(ad->vast());
  return result;
}

std::vector<std::int64_t> durations(const Outcome& outcome) {
  std::vector<std::int64_t> result;
  for (const auto& ad : outcome.value().ads) result.push_back(ad->duration());
  return result;
}

// Puts the duration text inside an InLine element of an ad.
std::string adWithDuration(std::string_view duration) {
  return "<Ad id=\"x\"><InLine><Duration>" + std::string(duration) + "</Duration></InLine></Ad>";
}

TEST(VASTResponse, TwoAdsInDocumentOrderWithTheirTextsAndDurations) {
  auto outcome = cut(fixture("two-ads.xml"));
  ASSERT_TRUE(outcome.isSuccess());
  EXPECT_FALSE(outcome.value().reserveRequest);
  EXPECT_EQ(texts(outcome), (std::vector<std::string>{
                                R"(<Ad id="first">
    <InLine>
      <AdSystem>Fixture</AdSystem>
      <AdTitle>First</AdTitle>
      <Creatives><Creative><Linear><Duration>00:00:15</Duration></Linear></Creative></Creatives>
    </InLine>
  </Ad>)",
                                R"(<Ad id="second" sequence="2"><InLine><AdTitle>Second</AdTitle><Creatives>)"
                                R"(<Creative><Linear><Duration>00:01:30.250</Duration></Linear></Creative></Creatives>)"
                                R"(</InLine></Ad>)"}));
  // 00:01:30.250 reads as 90: the fraction is dropped.
  EXPECT_EQ(durations(outcome), (std::vector<std::int64_t>{15, 90}));
  const auto& ads = outcome.value().ads;
  // Each ad gets a 36-character id that differs from the other's.
  EXPECT_EQ(ads[0]->id().size(), 36u);
  EXPECT_NE(ads[0]->id(), ads[1]->id());
}

TEST(VASTResponse, OpeningTagNeedsWhitespaceAndTheRestOfTheTagOnOneLine) {
  // Not found: "<Ad>", "<Ad" CR LF, attributes running past the line end. Found: "<Ad" LF, "<Ad" tab.
  auto outcome = cut(fixture("opening-tags.xml"));
  ASSERT_TRUE(outcome.isSuccess());
  EXPECT_EQ(texts(outcome),
            (std::vector<std::string>{
                "<Ad\n id=\"lf\"><InLine><Duration>00:00:06</Duration></InLine></Ad>",
                "<Ad\tid=\"tab\"><InLine><AdSystem>S</AdSystem><AdTitle>T</AdTitle><Duration>00:00:09</Duration>"
                "</InLine></Ad>"}));
  EXPECT_EQ(durations(outcome), (std::vector<std::int64_t>{6, 9}));
}

TEST(VASTResponse, DurationElementRules) {
  // No element: 3; empty: 0; two: the first; blanks, CDATA or a line break around pieces: unreadable.
  auto outcome = cut(fixture("durations.xml"));
  ASSERT_TRUE(outcome.isSuccess());
  EXPECT_EQ(durations(outcome), (std::vector<std::int64_t>{3, 0, 20, 0, 0, 60}));
}

// Invalid UTF-8 anywhere discards the whole body, even the valid ad before the bad bytes. The
// outcome is still a success with no ads, as for an empty body.
TEST(VASTResponse, BodiesWithoutUsableTextGiveSuccessWithNoAds) {
  const std::vector<platform::Data> bodies{
      fixture("not-utf8.xml"),
      {},
      platform::dataFromString(adWithDuration("5") + "\xC0\xAF"),          // overlong form
      platform::dataFromString(adWithDuration("5") + "\xED\xA0\x80"),      // surrogate
      platform::dataFromString(adWithDuration("5") + "\xF4\x90\x80\x80"),  // beyond U+10FFFF
      platform::dataFromString(adWithDuration("5") + "\xE2\x82"),          // cut inside a character
  };
  for (const auto& body : bodies) {
    auto outcome = cut(body);
    ASSERT_TRUE(outcome.isSuccess());
    EXPECT_TRUE(outcome.value().ads.empty()) << platform::stringFromData(body);
  }
}

// The flag passed in comes back both with no ads and with two.
TEST(VASTResponse, ReserveFlagComesBackAlsoWithNoAds) {
  for (const auto& body : {platform::Data{}, fixture("two-ads.xml")}) {
    auto outcome = cut(body, true);
    ASSERT_TRUE(outcome.isSuccess());
    EXPECT_TRUE(outcome.value().reserveRequest);
  }
}

struct CuttingCase {
  const char* name;
  std::string body;
  std::vector<std::string> ads;
};

class Cutting : public ::testing::TestWithParam<CuttingCase> {};

TEST_P(Cutting, FindsExactlyTheseAds) {
  auto outcome = cut(GetParam().body);
  ASSERT_TRUE(outcome.isSuccess());
  EXPECT_EQ(texts(outcome), GetParam().ads);
}

// From the cases: only the exact "<Ad" followed by whitespace opens an ad. The tag ends at its
// first '>', even inside a quoted value, and the ad ends at the first "</Ad>", so text between two
// closings is skipped. An ad without a closing tag is dropped.
INSTANTIATE_TEST_SUITE_P(
    VASTResponse, Cutting,
    ::testing::Values(
        CuttingCase{"NoBreakSpaceServesAsWhitespace", "<Ad\u00A0id=\"1\">x</Ad>", {"<Ad\u00A0id=\"1\">x</Ad>"}},
        CuttingCase{"NextLineServesAsWhitespace", "<Ad\u0085id=\"1\">x</Ad>", {"<Ad\u0085id=\"1\">x</Ad>"}},
        CuttingCase{"IdeographicSpaceServesAsWhitespace", "<Ad\u3000>x</Ad>", {"<Ad\u3000>x</Ad>"}},
        CuttingCase{"LineSeparatorInsideTheTagEndsIt", "<Ad id=\"1\"\u2028>x</Ad>", {}},
        CuttingCase{"VerticalTabInsideTheTagEndsIt", "<Ad id=\"1\"\v>x</Ad>", {}},
        CuttingCase{"ZeroWidthSpaceIsNoWhitespace", "<Ad\u200Bid=\"1\">x</Ad>", {}},
        CuttingCase{"CaseSensitive", "<ad id=\"1\">x</ad><AD id=\"2\">x</AD>", {}},
        CuttingCase{"ClosesAtTheFirstEndTag", "<Ad a>1</Ad>2</Ad><Ad b>3</Ad>", {"<Ad a>1</Ad>", "<Ad b>3</Ad>"}},
        CuttingCase{"NestedOpeningBelongsToTheOuterAd", "<Ad a><Ad b>1</Ad></Ad>", {"<Ad a><Ad b>1</Ad>"}},
        CuttingCase{"TagEndsAtTheFirstAngleBracket", "<Ad a=\">\">1</Ad>", {"<Ad a=\">\">1</Ad>"}},
        CuttingCase{"UnclosedAdIsDropped", "<Ad a>1</Ad><Ad b>2</A", {"<Ad a>1</Ad>"}},
        CuttingCase{"NulBytesAreText", std::string("<Ad \0>\0</Ad>", 12), {std::string("<Ad \0>\0</Ad>", 12)}}),
    [](const auto& info) { return std::string(info.param.name); });

// text goes inside Duration; seconds is the expected whole-second result.
struct DurationCase {
  const char* name;
  std::string text;
  std::int64_t seconds;
};

class DurationText : public ::testing::TestWithParam<DurationCase> {};

TEST_P(DurationText, ReadsAsWholeSeconds) {
  auto outcome = cut(adWithDuration(GetParam().text));
  ASSERT_TRUE(outcome.isSuccess());
  EXPECT_EQ(durations(outcome), std::vector<std::int64_t>{GetParam().seconds}) << GetParam().text;
}

constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();

// Pieces are read from the right as seconds, minutes and hours, so "01:02:03" gives 3 + 2*60 +
// 1*3600 = 3723 and "+1:-30" gives 60 - 30 = 30. A piece that cannot be read, or whose weighted
// value overflows, counts zero: 2562047788015216 hours times 3600 passes the int64 maximum,
// leaving 7. A sum past the maximum stays there, and a negative total such as 60 - 90 counts zero.
INSTANTIATE_TEST_SUITE_P(
    VASTResponse, DurationText,
    ::testing::Values(DurationCase{"HoursMinutesSeconds", "00:00:15", 15}, DurationCase{"AllPieces", "01:02:03", 3723},
                      DurationCase{"MinutesSeconds", "1:30", 90}, DurationCase{"SecondsOnly", "45", 45},
                      DurationCase{"MillisecondsDropped", "00:00:15.000", 15},
                      DurationCase{"FractionNotRounded", "00:00:15.999", 15},
                      DurationCase{"DoubleColonIsOneSeparator", "00::15", 15},
                      DurationCase{"FourthPieceIgnored", "1:00:00:15", 15},
                      DurationCase{"UnreadablePieceCountsZero", "00:aa:15", 15}, DurationCase{"OnlyColons", ":::", 0},
                      DurationCase{"SignsAllowed", "+1:-30", 30}, DurationCase{"NegativeCountsZero", "-5", 0},
                      DurationCase{"SignWithoutDigits", "1:-", 60}, DurationCase{"TwoSigns", "+-5", 0},
                      DurationCase{"PointWithoutFraction", "00:00:15.", 0},
                      DurationCase{"FractionOnlyOnSeconds", "1.5:30", 30},
                      DurationCase{"NegativeFractionCountsZero", "-15.5", 0}, DurationCase{"TwoPoints", "1.2.3", 0},
                      DurationCase{"CommaIsNoPoint", "00:00:15,000", 0}, DurationCase{"HexIsNoNumber", "0x1F", 0},
                      DurationCase{"NonAsciiDigits", "\u0663\u0660", 0},
                      DurationCase{"LargestInteger", "9223372036854775807", int64Max},
                      DurationCase{"SmallestIntegerCountsZero", "-9223372036854775808", 0},
                      DurationCase{"TooLargeToRead", "9223372036854775808", 0},
                      DurationCase{"WeightedValueOverflows", "2562047788015216:00:07", 7},
                      DurationCase{"SumOverflowsUpwards", "1:9223372036854775807", int64Max},
                      DurationCase{"NegativeOverflowCountsZero", "-1:-9223372036854775808", 0},
                      DurationCase{"NegativeSumCountsZero", "1:-90", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A backtracking engine needs quadratic time on a truncated body and overflows its stack on one
// large ad; the CTest time-out guards against both.
TEST(VASTResponse, MultiMegabyteAndTruncatedBodiesAreCut) {
  // 999 ads of over 4 KB each, then one ad of 50,000 line feeds with no Duration element, which
  // reads as 3 seconds; about 4 MB in all.
  std::string filler(4000, 'x');
  std::string body = "<VAST version=\"4.0\">";
  for (int i = 0; i < 999; ++i) {
    body += "<Ad id=\"" + std::to_string(i) + "\">" + filler + "<Duration>7</Duration></Ad>";
  }
  body += "<Ad id=\"large\">" + std::string(50'000, '\n') + "</Ad></VAST>";
  auto complete = cut(body);
  ASSERT_TRUE(complete.isSuccess());
  ASSERT_EQ(complete.value().ads.size(), 1000u);
  EXPECT_EQ(complete.value().ads[998]->duration(), 7);
  EXPECT_EQ(complete.value().ads[999]->duration(), 3);

  // Cutting 20 bytes removes "</Ad></VAST>" and 8 line feeds, so the large ad loses its closing
  // tag and only 999 remain.
  auto truncated = cut(std::string_view(body).substr(0, body.size() - 20));
  ASSERT_TRUE(truncated.isSuccess());
  EXPECT_EQ(truncated.value().ads.size(), 999u);

  std::string unclosed;
  // 200,000 openings of 21 bytes each, about 4.2 MB, and not one closing tag.
  for (int i = 0; i < 200'000; ++i) unclosed += "<Ad id=\"1\"><Duration>";
  auto none = cut(unclosed);
  ASSERT_TRUE(none.isSuccess());
  EXPECT_TRUE(none.value().ads.empty());
}

// Past maxAdsPerResponse the rest are dropped; the ads kept are the first in document order.
TEST(VASTResponse, KeepsOnlyTheFirstAdsOfAnAnswer) {
  std::string body;
  for (std::size_t i = 0; i < VASTLoader::maxAdsPerResponse + 500; ++i) {
    body += "<Ad id=\"" + std::to_string(i) + "\"></Ad>";
  }
  auto outcome = cut(body);
  ASSERT_TRUE(outcome.isSuccess());
  const auto& ads = outcome.value().ads;
  ASSERT_EQ(ads.size(), VASTLoader::maxAdsPerResponse);
  EXPECT_EQ(ads.front()->vast(), "<Ad id=\"0\"></Ad>");
  EXPECT_EQ(ads.back()->vast(), "<Ad id=\"" + std::to_string(VASTLoader::maxAdsPerResponse - 1) + "\"></Ad>");
}

TEST(VASTMatches, AllNonOverlappingMatchesInOrder) {
  auto loader = VASTLoader::create(nullptr);
  // Empty matches advance one character. "é" is two bytes but one step, so "x*" gives two empty
  // matches, one before it and one after.
  EXPECT_EQ(loader->matches("a+", "aa-a-"), (std::vector<std::string>{"aa", "a"}));
  // Empty matches step one character ahead, also over a two-byte character.
  EXPECT_EQ(loader->matches("a*", "ab"), (std::vector<std::string>{"a", "", ""}));
  EXPECT_EQ(loader->matches("x*", "\u00E9"), (std::vector<std::string>{"", ""}));
  EXPECT_TRUE(loader->matches("a", "").empty());
}

// A pattern that does not compile gives an empty result and exactly one line on stdout, starting
// "invalid regex: " with more after it; stderr stays empty.
TEST(VASTMatches, PatternThatDoesNotCompilePrintsOneLineAndGivesNothing) {
  auto loader = VASTLoader::create(nullptr);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  auto found = loader->matches("(unclosed", "(unclosed");
  auto out = testing::internal::GetCapturedStdout();
  auto err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(out.rfind("invalid regex: ", 0), 0u) << out;
  EXPECT_GT(out.size(), std::string("invalid regex: \n").size());
  EXPECT_EQ(out.find('\n'), out.size() - 1);
  EXPECT_EQ(err, "");
}

}  // namespace
