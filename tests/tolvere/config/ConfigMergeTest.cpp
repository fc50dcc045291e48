/*
 * Checks how Config merges a stream setting over the defaults: any field the setting gives wins,
 * even a zero, while unset or null fields come from the defaults. Objects and arrays are taken
 * whole from one side. mergeConfigs applies this to live and onDemand separately, leaves the
 * defaults alone, and repeating it changes nothing. A setting whose merge fails is left as it was
 * while the other still merges, and defaults that fail leave both untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "tolvere/config/Config.h"

using nlohmann::json;
using tolvere::AdConfig;
using tolvere::Config;
using tolvere::ConfigData;
using tolvere::StreamConfig;

namespace {

// Builds the config from three JSON texts through the full document decoder, so each must be a
// JSON object.
std::shared_ptr<Config> decodeConfig(const std::string& defaults, const std::string& live,
                                     const std::string& onDemand) {
  return ConfigData::decode(R"({"data": {"default": )" + defaults + R"(, "live": )" + live + R"(, "onDemand": )" +
                            onDemand + "}}")
      .data();
}

struct MergeCase {
  const char* defaults;
  const char* given;
  const char* merged;
};

// Lets gtest print a failing case by its two inputs instead of as raw bytes.
void PrintTo(const MergeCase& value, std::ostream* out) { *out << value.defaults << " under " << value.given; }

class MergeOverDefaults : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeOverDefaults, TheGivenFieldsWinTheDefaultsFillTheRest) {
  const auto config = decodeConfig(GetParam().defaults, GetParam().given, "{}");
  const auto merged = config->merge(config->live);
  ASSERT_TRUE(merged.has_value());
  // Dumped text, so that an integer that turned into a float would show.
  EXPECT_EQ(merged->toJson().dump(), json::parse(GetParam().merged).dump());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeOverDefaults,
    ::testing::Values(
        MergeCase{R"({"prerollPods": 2})", "{}", R"({"prerollPods": 2})"},
        MergeCase{R"({"prerollPods": 2})", R"({"prerollPods": 0})", R"({"prerollPods": 0})"},
        MergeCase{R"({"prerollPods": 2})", R"({"prerollPods": null})", R"({"prerollPods": 2})"},
        MergeCase{R"({"midrollTime": 300, "breakingAdsMode": "os"})", R"({"breakingAdsMode": "cue"})",
                  R"({"midrollTime": 300, "breakingAdsMode": "cue"})"},
        // Objects and arrays are taken whole from one side, never combined.
        MergeCase{R"({"prerollAdConfig": {"skip": true, "skipTimer": 5}})", R"({"prerollAdConfig": {"skip": false}})",
                  R"({"prerollAdConfig": {"skip": false}})"},
        MergeCase{R"({"slots": [{"time": 10}]})", R"({"slots": []})", R"({"slots": []})"},
        MergeCase{R"({"slots": [{"time": 10}]})", "{}", R"({"slots": [{"time": 10}]})"},
        MergeCase{R"({"preAdNotification": {"text": "a", "timerCount": 5}})", R"({"preAdNotification": {}})",
                  R"({"preAdNotification": {}})"},
        // Values at the edges of their types pass unchanged.
        MergeCase{R"({"midrollPods": -9223372036854775808, "prerollAdConfig": {"skipTimer": 0.1}})",
                  R"({"maxPrerollTime": 9223372036854775807})",
                  R"({"midrollPods": -9223372036854775808, "prerollAdConfig": {"skipTimer": 0.10000000149011612},
                      "maxPrerollTime": 9223372036854775807})"}));

// Sets every field, so merging an empty setting over it must reproduce it exactly.
constexpr const char* kFullDefaults = R"({
  "prerollPods": 2, "maxPrerollTime": 30, "midrollPods": 3, "maxMidrollTime": 60, "midrollTime": 300,
  "breakingAdsMode": "default", "prerollAdConfig": {"skip": true, "skipTimer": 0.3}, "midrollAdConfig": {"vastUrl": "m"},
  "fillerStream": "f", "slots": [{"time": 10, "adConfig": {"skipDisplay": 1}}], "stopFetchingAdsBellowXRemainingSec": 4,
  "preAdNotification": {"showTimer": true, "position": "top-left", "text": "soon", "timerCount": 6}})";

// preAdNotification is held by pointer, and the merged setting gets its own object with the same
// content rather than the defaults' one.
TEST(ConfigMerge, EmptySettingsBecomeEqualToTheDefaultsWithAFreshNotice) {
  const auto config = decodeConfig(kFullDefaults, "{}", "{}");
  const auto merged = config->merge(config->live);
  ASSERT_TRUE(merged.has_value());
  EXPECT_EQ(merged->toJson().dump(), config->default_().toJson().dump());
  ASSERT_NE(merged->preAdNotification, nullptr);
  EXPECT_NE(merged->preAdNotification, config->default_().preAdNotification);
}

TEST(ConfigMerge, NoSettingsGiveNoResult) {
  const auto config = decodeConfig(kFullDefaults, "{}", "{}");
  EXPECT_FALSE(config->merge(std::nullopt).has_value());
}

// onDemand gets midrollTime 300 from the defaults but no prerollPods, showing that live's values
// never leak into it.
TEST(ConfigMerge, EachKindIsFilledFromTheDefaultsOnly) {
  const auto config = decodeConfig(R"({"midrollTime": 300})", R"({"midrollTime": 600, "prerollPods": 1})", "{}");
  config->mergeConfigs();
  EXPECT_EQ(config->live.midrollTime, 600);
  EXPECT_EQ(config->onDemand.midrollTime, 300);
  EXPECT_FALSE(config->onDemand.prerollPods.has_value());
}

TEST(ConfigMerge, MergingAgainChangesNothingAndTheDefaultsNever) {
  const auto config = decodeConfig(kFullDefaults, R"({"prerollPods": 7, "slots": []})",
                                   R"({"preAdNotification": {"text": "x"}})");
  const std::string defaultsBefore = config->default_().toJson().dump();
  config->mergeConfigs();
  const std::string once = config->toJson().dump();
  config->mergeConfigs();
  EXPECT_EQ(config->toJson().dump(), once);
  EXPECT_EQ(config->default_().toJson().dump(), defaultsBefore);
}

// The second AdConfig argument is what skipTimer() returns. A NaN there makes live's merge fail,
// so live keeps its NaN and gains no prerollPods, while onDemand still gets 2.
TEST(ConfigMerge, AMergeThatFailsKeepsThatFieldAndTheOtherStillMerges) {
  const auto config = decodeConfig(R"({"prerollPods": 2})", "{}", "{}");
  StreamConfig live;
  live.midrollAdConfig = AdConfig({}, std::numeric_limits<float>::quiet_NaN(), {}, {}, {}, {}, {}, {}, {});
  config->live = live;
  config->mergeConfigs();
  EXPECT_FALSE(config->live.prerollPods.has_value());
  ASSERT_TRUE(config->live.midrollAdConfig.has_value());
  EXPECT_TRUE(std::isnan(config->live.midrollAdConfig->skipTimer().value()));
  EXPECT_EQ(config->onDemand.prerollPods, 2);
}

// An infinite skipTimer in the defaults makes both merges fail, so live keeps only its prerollPods
// and neither kind gains the preroll ad config.
TEST(ConfigMerge, DefaultsThatCannotBeWrittenLeaveBothKindsAsTheyWere) {
  StreamConfig defaults;
  defaults.prerollAdConfig = AdConfig({}, std::numeric_limits<float>::infinity(), {}, {}, {}, {}, {}, {}, {});
  StreamConfig live;
  live.prerollPods = 1;
  Config config(defaults, live, StreamConfig());
  config.mergeConfigs();
  EXPECT_EQ(config.live.prerollPods, 1);
  EXPECT_FALSE(config.live.prerollAdConfig.has_value());
  EXPECT_FALSE(config.onDemand.prerollAdConfig.has_value());
}

}  // namespace
