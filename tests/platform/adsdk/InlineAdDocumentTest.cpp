/*
 * Checks the inline ad document parser and its duration reader. A well-formed document with one
 * inline ad yields its id, title and linear duration. Each unplayable shape maps to one failure
 * reason with a non-empty message. The byte limit is inclusive, and duration text is accepted only
 * in one-, two- or three-part colon forms with an optional fraction.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/adsdk/InlineAdDocument.h"

using platform::AdFetchFailure;
using platform::parseAdDuration;
using platform::parseInlineAdDocument;

namespace {

// Byte limit for the cases that are not about size; 65536 bytes is far above every document built
// here.
constexpr std::size_t kLimit = 64 * 1024;

std::string vast(const std::string& ad) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VAST version=\"4.0\">" + ad + "</VAST>";
}

std::string inlineAd(const std::string& duration) {
  // The first creative holds only companion ads, so the duration has to come from the second
  // creative, the first one that has a Linear element.
  return "<Ad id=\"a1\"><InLine><AdTitle>Soap</AdTitle><Creatives><Creative><CompanionAds/></Creative>"
         "<Creative><Linear><Duration>" + duration + "</Duration></Linear></Creative></Creatives></InLine></Ad>";
}

}  // namespace

TEST(InlineAdDocument, ReadsTheFirstLinearCreativeOfAnInlineAd) {
  auto result = parseInlineAdDocument(vast(inlineAd("00:00:15.500")), kLimit);
  ASSERT_TRUE(result.isSuccess()) << result.error().message;
  EXPECT_EQ(result.value().id, "a1");
  EXPECT_EQ(result.value().title, "Soap");
  EXPECT_DOUBLE_EQ(result.value().durationSeconds, 15.5);
}

TEST(InlineAdDocument, RefusesWhatItCannotPlay) {
  struct Case {
    std::string name;
    std::string document;
    AdFetchFailure::Reason reason;
  };
  // Cutting at 60 characters leaves an unclosed VAST element, so the document is malformed rather
  // than lacking an ad. A root other than VAST is also malformed, while a VAST with no Ad, or an
  // Ad with neither InLine nor Wrapper, counts as no ad. In the entity case the duration text is
  // an entity reference, and badDuration is the reason expected.
  const Case cases[] = {
      {"empty", "", AdFetchFailure::Reason::malformedDocument},
      {"truncated", vast(inlineAd("00:00:10")).substr(0, 60), AdFetchFailure::Reason::malformedDocument},
      {"not xml", "#EXTM3U\n", AdFetchFailure::Reason::malformedDocument},
      {"other root", "<VMAP>" + inlineAd("00:00:10") + "</VMAP>", AdFetchFailure::Reason::malformedDocument},
      {"no ad", vast(""), AdFetchFailure::Reason::noAd},
      {"wrapper", vast("<Ad><Wrapper><VASTAdTagURI>http://x</VASTAdTagURI></Wrapper></Ad>"),
       AdFetchFailure::Reason::wrapperAd},
      {"neither inline nor wrapper", vast("<Ad id=\"x\"/>"), AdFetchFailure::Reason::noAd},
      {"no linear", vast("<Ad><InLine><Creatives><Creative><NonLinearAds/></Creative></Creatives></InLine></Ad>"),
       AdFetchFailure::Reason::noLinearCreative},
      {"no duration", vast("<Ad><InLine><Creatives><Creative><Linear/></Creative></Creatives></InLine></Ad>"),
       AdFetchFailure::Reason::badDuration},
      {"bad duration", vast(inlineAd("soon")), AdFetchFailure::Reason::badDuration},
      {"entity bomb", "<!DOCTYPE VAST [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>" +
                          vast(inlineAd("&b;")),
       AdFetchFailure::Reason::badDuration},
  };
  for (const auto& c : cases) {
    auto result = parseInlineAdDocument(c.document, kLimit);
    // ASSERT ends the whole test at the first case that parses, so the cases after it go
    // unchecked.
    ASSERT_TRUE(result.isFailure()) << c.name;
    EXPECT_EQ(result.error().reason, c.reason) << c.name;
    EXPECT_FALSE(result.error().message.empty()) << c.name;
  }
}

TEST(InlineAdDocument, RefusesADocumentOverTheSizeLimitBeforeReadingIt) {
  std::string document = vast(inlineAd("00:00:10"));
  // The limit is inclusive: a document exactly as long as the limit is read, and one byte over is
  // refused as documentTooLarge before parsing.
  EXPECT_TRUE(parseInlineAdDocument(document, document.size()).isSuccess());
  auto result = parseInlineAdDocument(document, document.size() - 1);
  ASSERT_TRUE(result.isFailure());
  EXPECT_EQ(result.error().reason, AdFetchFailure::Reason::documentTooLarge);
}

TEST(InlineAdDocument, DurationForms) {
  struct Case {
    const char* text;
    std::optional<double> seconds;
  };
  // Colon parts count up from seconds: 01:02:03 is 3600 + 120 + 3 = 3723, 1:30 is 90, and a bare
  // 45 is seconds. Surrounding whitespace is trimmed. An empty part, a fourth part, a sign, an
  // exponent, a fraction with no digits, a non-digit or trailing words all give nullopt.
  const Case cases[] = {
      {"00:00:15", 15},       {"01:02:03", 3723},    {"1:30", 90},           {"45", 45},
      {"00:00:15.250", 15.25}, {" 00:00:30\n", 30},  {"00:00:00", 0},        {"", std::nullopt},
      {"00::15", std::nullopt}, {"1:00:00:15", std::nullopt}, {"-00:00:05", std::nullopt},
      {"00:00:1e3", std::nullopt}, {"00:00:15.", std::nullopt}, {"00:0x:15", std::nullopt},
      {"00:00:15 extra", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseAdDuration(c.text), c.seconds) << '"' << c.text << '"';
  }
  // Four hundred nines make a value past the range of a double, and the reader is expected to
  // return nullopt rather than a number.
  std::string huge(400, '9');
  EXPECT_EQ(parseAdDuration(huge), std::nullopt);
}
