/*
 * Checks the JSON coding of StreamConfig, AdConfig and the ConfigData document. Accepted inputs
 * must decode and encode back to an expected form, compared as dumped text. A fault in the
 * onDemand stream must fail the whole document with a DecodingError whose message starts with the
 * dotted path to the fault. Further tests check each decoded field, the empty record, that copies
 * share the pre-ad notice, and float skipTimer round trips and non-finite encoding errors.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "tolvere/config/Config.h"
#include "tolvere/config/StreamConfig.h"

using nlohmann::json;
using tolvere::AdConfig;
using tolvere::ConfigData;
using tolvere::DecodingError;
using tolvere::EncodingError;
using tolvere::PreAdNotification;
using tolvere::StreamConfig;

namespace {

// json::parse throws its own error on bad text, not DecodingError, so every input here must be
// valid JSON.
StreamConfig decodeStream(const std::string& text) { return StreamConfig::fromJson(json::parse(text)); }

// A whole document whose on-demand settings are `stream`: every fault must fail all of it.
std::string documentWithOnDemand(const std::string& stream) {
  // default is non-empty and live is empty, so any failure must come from the stream placed under
  // onDemand.
  return R"({"data": {"default": {"prerollPods": 1}, "live": {}, "onDemand": )" + stream + "}}";
}

struct Accepted {
  const char* input;
  // The encoding of the decoded record. Compared as dumped text, so 5 and 5.0 differ.
  const char* encoded;
};

// Prints the input so failing parameters show readably in test output.
void PrintTo(const Accepted& value, std::ostream* out) { *out << value.input; }

class AcceptedStreamConfig : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedStreamConfig, DecodesAndEncodesBack) {
  const StreamConfig config = decodeStream(GetParam().input);
  // Both sides are dumped, which evens out key order and spacing; integer and float types still
  // show, as 5 versus 5.0.
  EXPECT_EQ(config.toJson().dump(), json::parse(GetParam().encoded).dump());
}

// 9223372036854775807 and -9223372036854775808 are the int64 bounds and pass unchanged.
// 3.4028235e38 rounds to the largest float, and 1e-50 underflows to 0.0 in single precision.
INSTANTIATE_TEST_SUITE_P(
    Values, AcceptedStreamConfig,
    ::testing::Values(
        Accepted{"{}", "{}"},
        // Null is absent; unknown keys, and keys that differ only in case, are ignored.
        Accepted{R"({"prerollPods": null, "PrerollPods": 3, "other": [1, {"x": 2}]})", "{}"},
        // Whole numbers written as floats are integers.
        Accepted{R"({"prerollPods": 5.0, "maxPrerollTime": 1e2, "midrollPods": -0.0})",
                 R"({"prerollPods": 5, "maxPrerollTime": 100, "midrollPods": 0})"},
        Accepted{R"({"midrollTime": 9223372036854775807, "maxMidrollTime": -9223372036854775808})",
                 R"({"midrollTime": 9223372036854775807, "maxMidrollTime": -9223372036854775808})"},
        Accepted{R"({"breakingAdsMode": "default"})", R"({"breakingAdsMode": "default"})"},
        // The skip timer is single precision, written back as the exact double of that float.
        Accepted{R"({"prerollAdConfig": {"skipTimer": 5}})", R"({"prerollAdConfig": {"skipTimer": 5.0}})"},
        Accepted{R"({"prerollAdConfig": {"skipTimer": 0.1}})",
                 R"({"prerollAdConfig": {"skipTimer": 0.10000000149011612}})"},
        Accepted{R"({"prerollAdConfig": {"skipTimer": 3.4028235e38}})",
                 R"({"prerollAdConfig": {"skipTimer": 3.4028234663852886e38}})"},
        Accepted{R"({"prerollAdConfig": {"skipTimer": 1e-50}})", R"({"prerollAdConfig": {"skipTimer": 0.0}})"},
        Accepted{R"({"midrollAdConfig": {"vastUrl": "https://ads.example/v?a=1"}})",
                 R"({"midrollAdConfig": {"vastUrl": "https://ads.example/v?a=1"}})"},
        Accepted{R"({"midrollAdConfig": {"skip": false, "skipDisplay": 3, "skipText": "", "errorLimit": 2}})",
                 R"({"midrollAdConfig": {"skip": false, "skipDisplay": 3, "skipText": "", "errorLimit": 2}})"},
        // An empty list is present, not absent.
        Accepted{R"({"slots": []})", R"({"slots": []})"},
        Accepted{R"({"slots": [{"time": 10, "adConfig": null}, {}]})", R"({"slots": [{"time": 10}, {}]})"},
        Accepted{R"({"preAdNotification": {}})", R"({"preAdNotification": {}})"},
        Accepted{R"({"preAdNotification": {"position": "bottom-left", "showTimer": true, "timerCount": 7,
                                           "text": "Werbung \u00fcber"}})",
                 R"({"preAdNotification": {"position": "bottom-left", "showTimer": true, "timerCount": 7,
                                           "text": "Werbung \u00fcber"}})"}));

// One faulty onDemand stream and where its error must be reported.
struct Rejected {
  const char* stream;
  // Where the failure is reported, from the document's root.
  const char* path;
};

void PrintTo(const Rejected& value, std::ostream* out) { *out << value.stream; }

class RejectedStreamConfig : public ::testing::TestWithParam<Rejected> {};

TEST_P(RejectedStreamConfig, FailsTheWholeDocument) {
  try {
    ConfigData::decode(documentWithOnDemand(GetParam().stream));
    FAIL() << "decoded " << GetParam().stream;
  } catch (const DecodingError& error) {
    // rfind with position 0 tests for a prefix: the message must begin with the path, then ": ".
    EXPECT_EQ(std::string(error.what()).rfind(std::string("data.onDemand.") + GetParam().path + ": ", 0), 0u)
        << error.what();
  }
}

// Integer fields reject strings, fractions, booleans and arrays. They also reject anything past
// the int64 range, whether written as an integer, as 9223372036854775808.0 or as 9.3e18. skipTimer
// rejects 3.5e38 and -1e300, which lie beyond the float range. A fault inside a list is reported
// with its index, as in slots[1].time.
INSTANTIATE_TEST_SUITE_P(
    Values, RejectedStreamConfig,
    ::testing::Values(
        Rejected{R"({"prerollPods": "5"})", "prerollPods"}, Rejected{R"({"prerollPods": 2.5})", "prerollPods"},
        Rejected{R"({"prerollPods": true})", "prerollPods"}, Rejected{R"({"prerollPods": [5]})", "prerollPods"},
        Rejected{R"({"prerollPods": 9223372036854775808})", "prerollPods"},
        Rejected{R"({"prerollPods": -9223372036854775809})", "prerollPods"},
        Rejected{R"({"prerollPods": 9223372036854775808.0})", "prerollPods"},
        Rejected{R"({"prerollPods": 9.3e18})", "prerollPods"},
        Rejected{R"({"prerollPods": 18446744073709551616})", "prerollPods"},
        Rejected{R"({"breakingAdsMode": "slots"})", "breakingAdsMode"},
        Rejected{R"({"breakingAdsMode": "OS"})", "breakingAdsMode"},
        Rejected{R"({"breakingAdsMode": 1})", "breakingAdsMode"},
        Rejected{R"({"fillerStream": 5})", "fillerStream"},
        Rejected{R"({"prerollAdConfig": "x"})", "prerollAdConfig"},
        Rejected{R"({"prerollAdConfig": []})", "prerollAdConfig"},
        Rejected{R"({"prerollAdConfig": {"skip": 1}})", "prerollAdConfig.skip"},
        Rejected{R"({"prerollAdConfig": {"skip": "true"}})", "prerollAdConfig.skip"},
        Rejected{R"({"prerollAdConfig": {"skipTimer": "5"}})", "prerollAdConfig.skipTimer"},
        Rejected{R"({"prerollAdConfig": {"skipTimer": 3.5e38}})", "prerollAdConfig.skipTimer"},
        Rejected{R"({"prerollAdConfig": {"skipTimer": -1e300}})", "prerollAdConfig.skipTimer"},
        Rejected{R"({"prerollAdConfig": {"skipDisplay": 0}})", "prerollAdConfig.skipDisplay"},
        Rejected{R"({"prerollAdConfig": {"skipDisplay": 4}})", "prerollAdConfig.skipDisplay"},
        Rejected{R"({"prerollAdConfig": {"skipDisplay": "3"}})", "prerollAdConfig.skipDisplay"},
        Rejected{R"({"midrollAdConfig": {"vastUrl": {}}})", "midrollAdConfig.vastUrl"},
        Rejected{R"({"slots": {}})", "slots"},
        Rejected{R"({"slots": [{}, 5]})", "slots[1]"},
        Rejected{R"({"slots": [{}, {"time": "10"}]})", "slots[1].time"},
        Rejected{R"({"slots": [{}, {"adConfig": {"skipDisplay": 0}}]})", "slots[1].adConfig.skipDisplay"},
        Rejected{R"({"stopFetchingAdsBellowXRemainingSec": "3"})", "stopFetchingAdsBellowXRemainingSec"},
        Rejected{R"({"preAdNotification": []})", "preAdNotification"},
        Rejected{R"({"preAdNotification": {"position": "bottom_left"}})", "preAdNotification.position"},
        Rejected{R"({"preAdNotification": {"showTimer": 0}})", "preAdNotification.showTimer"},
        Rejected{R"({"preAdNotification": {"timerCount": 1.5}})", "preAdNotification.timerCount"}));

// Null, a list, a string holding "{}", a number and a boolean are not objects, and each throws
// DecodingError.
TEST(StreamConfigJson, ANonObjectIsNoRecord) {
  for (const char* text : {"null", "[]", "\"{}\"", "0", "true"}) {
    EXPECT_THROW(decodeStream(text), DecodingError) << text;
  }
}

TEST(StreamConfigJson, DecodesEachFieldToItsValue) {
  const StreamConfig config = decodeStream(R"({
    "prerollPods": 2, "maxPrerollTime": 30, "midrollPods": 3, "maxMidrollTime": 60, "midrollTime": 300,
    "breakingAdsMode": "os", "fillerStream": "f", "stopFetchingAdsBellowXRemainingSec": 4,
    "prerollAdConfig": {"skip": true, "skipTimer": 5, "soundButton": true, "pauseButton": false,
                        "clickThrough": true, "errorLimit": 2, "vastUrl": "v", "skipDisplay": 2, "skipText": "s"},
    "slots": [{"time": 10, "timeout": 1, "maxPods": 2, "maxDuration": 30, "adConfig": {"vastUrl": "w"}}],
    "preAdNotification": {"showTimer": false, "position": "top-right", "text": "t", "timerCount": 8}})");
  EXPECT_EQ(config.prerollPods, 2);
  EXPECT_EQ(config.maxPrerollTime, 30);
  EXPECT_EQ(config.midrollPods, 3);
  EXPECT_EQ(config.maxMidrollTime, 60);
  EXPECT_EQ(config.midrollTime, 300);
  // The raw "os" decodes to Mode::interval.
  EXPECT_EQ(config.breakingAdsMode, StreamConfig::Mode::interval);
  EXPECT_EQ(config.fillerStream, "f");
  EXPECT_EQ(config.stopFetchingAdsBellowXRemainingSec, 4);
  // midrollAdConfig is not in the input, so it stays absent while prerollAdConfig is set.
  EXPECT_FALSE(config.midrollAdConfig.has_value());

  ASSERT_TRUE(config.prerollAdConfig.has_value());
  const AdConfig& ad = *config.prerollAdConfig;
  EXPECT_EQ(ad.skip(), true);
  EXPECT_EQ(ad.skipTimer(), 5.0f);
  EXPECT_EQ(ad.soundButton(), true);
  EXPECT_EQ(ad.pauseButton(), false);
  EXPECT_EQ(ad.clickThrough(), true);
  EXPECT_EQ(ad.errorLimit(), 2);
  EXPECT_EQ(ad.vastUrl(), "v");
  EXPECT_EQ(ad.skipDisplay(), AdConfig::SkipDisplay::greyBeforeShow);
  EXPECT_EQ(ad.skipText(), "s");

  ASSERT_TRUE(config.slots.has_value());
  ASSERT_EQ(config.slots->size(), 1u);
  const auto& slot = config.slots->front();
  EXPECT_EQ(slot.time(), 10);
  EXPECT_EQ(slot.timeout(), 1);
  EXPECT_EQ(slot.maxPods(), 2);
  EXPECT_EQ(slot.maxDuration(), 30);
  ASSERT_TRUE(slot.adConfig().has_value());
  EXPECT_EQ(slot.adConfig()->vastUrl(), "w");

  // preAdNotification is held through a pointer, so an absent notice is nullptr rather than an
  // empty optional.
  ASSERT_NE(config.preAdNotification, nullptr);
  EXPECT_EQ(config.preAdNotification->showTimer, false);
  EXPECT_EQ(config.preAdNotification->position, PreAdNotification::Position::top_right);
  EXPECT_EQ(config.preAdNotification->text, "t");
  EXPECT_EQ(config.preAdNotification->timerCount, 8);
}

TEST(StreamConfigJson, AnEmptyRecordHasEveryFieldAbsent) {
  const StreamConfig config = decodeStream("{}");
  EXPECT_FALSE(config.prerollPods || config.maxPrerollTime || config.midrollPods || config.maxMidrollTime ||
               config.midrollTime || config.breakingAdsMode || config.prerollAdConfig || config.midrollAdConfig ||
               config.fillerStream || config.slots || config.stopFetchingAdsBellowXRemainingSec);
  EXPECT_EQ(config.preAdNotification, nullptr);
}

// Copying a StreamConfig shares its notice: a change made through first shows in copy. A second
// decode of the same text builds its own notice, which still reads "soon".
TEST(StreamConfigJson, CopiesShareTheNoticeAndDecodingsDoNot) {
  const std::string text = R"({"preAdNotification": {"text": "soon"}})";
  StreamConfig first = decodeStream(text);
  const StreamConfig copy = first;
  first.preAdNotification->text = "changed";
  EXPECT_EQ(copy.preAdNotification->text, "changed");

  const StreamConfig again = decodeStream(text);
  EXPECT_NE(again.preAdNotification, first.preAdNotification);
  EXPECT_EQ(again.preAdNotification->text, "soon");
}

// NaN, +inf and -inf each throw EncodingError, both from the AdConfig alone and from inside a slot
// of a StreamConfig.
TEST(AdConfigJson, ANonFiniteSkipTimerCannotBeEncodedAtAnyDepth) {
  for (float timer : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
    // The second constructor argument is the skip timer, as skipTimer() reads it back.
    const AdConfig ad(true, timer, {}, {}, {}, {}, {}, {}, {});
    EXPECT_THROW(ad.toJson(), EncodingError);
    StreamConfig config;
    config.slots = std::vector{tolvere::SlotConfig({}, {}, {}, {}, ad)};
    EXPECT_THROW(config.toJson(), EncodingError);
  }
}

// Each float must come back exactly from dumped text. signbit is checked as well because -0.0 ==
// 0.0, so equality alone would not show a lost sign.
TEST(AdConfigJson, EverySingleTimerSurvivesTheTextForm) {
  const float denormal = std::numeric_limits<float>::denorm_min();
  for (float timer : {0.1f, 1.0f / 3.0f, -0.0f, denormal, std::numeric_limits<float>::max(),
                      -std::numeric_limits<float>::max(), 16777217.0f}) {
    const AdConfig ad({}, timer, {}, {}, {}, {}, {}, {}, {});
    const AdConfig back = AdConfig::fromJson(json::parse(ad.toJson().dump()));
    ASSERT_TRUE(back.skipTimer().has_value());
    EXPECT_EQ(*back.skipTimer(), timer);
    EXPECT_EQ(std::signbit(*back.skipTimer()), std::signbit(timer));
  }
}

}  // namespace
