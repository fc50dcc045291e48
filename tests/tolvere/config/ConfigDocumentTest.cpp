#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "tolvere/config/Config.h"

using nlohmann::json;
using tolvere::ConfigData;
using tolvere::DecodingError;

namespace {

class RejectedDocument : public ::testing::TestWithParam<const char*> {};

TEST_P(RejectedDocument, IsADecodingError) { EXPECT_THROW(ConfigData::decode(GetParam()), DecodingError); }

INSTANTIATE_TEST_SUITE_P(
    Texts, RejectedDocument,
    ::testing::Values(
        // Not JSON at all.
        "", "{", "nul", R"({"data": {}} trailing)", R"({"data": {"default": {}, "live": {}, "onDemand": {},}})",
        "[1e400]", "\"\xff\"",
        // JSON, but not the document.
        "null", "[]", "{}", R"({"Data": {"default": {}, "live": {}, "onDemand": {}}})", R"({"data": null})",
        R"({"data": []})", R"({"data": {"live": {}, "onDemand": {}}})", R"({"data": {"default": {}, "onDemand": {}}})",
        R"({"data": {"default": {}, "live": {}}})", R"({"data": {"default": {}, "live": null, "onDemand": {}}})",
        R"({"data": {"default": "{}", "live": {}, "onDemand": {}}})"));

TEST(ConfigDocument, DecodesTheThreeSettingsAsWrittenWithoutMerging) {
  const ConfigData document = ConfigData::decode(R"({
    "version": 3,
    "data": {"default": {"prerollPods": 2, "midrollTime": 300}, "live": {"midrollTime": 600},
             "onDemand": {}, "extra": {"prerollPods": "not read"}}})");
  const auto& config = *document.data();
  EXPECT_EQ(config.default_().toJson(), json::parse(R"({"prerollPods": 2, "midrollTime": 300})"));
  EXPECT_EQ(config.live.toJson(), json::parse(R"({"midrollTime": 600})"));
  EXPECT_EQ(config.onDemand.toJson(), json::object());
}

TEST(ConfigDocument, EncodesTheThreeKeys) {
  const ConfigData document = ConfigData::decode(
      R"({"data": {"default": {"breakingAdsMode": "cue"}, "live": {"slots": []}, "onDemand": {}}})");
  EXPECT_EQ(document.data()->toJson(),
            json::parse(R"({"default": {"breakingAdsMode": "cue"}, "live": {"slots": []}, "onDemand": {}})"));
}

TEST(ConfigDocument, TheErrorSaysWhereTheDocumentFailed) {
  try {
    ConfigData::decode(R"({"data": {"default": {}, "live": {"slots": [{}, {"adConfig": {"skipDisplay": 0}}]},
                                     "onDemand": {}}})");
    FAIL();
  } catch (const DecodingError& error) {
    EXPECT_EQ(std::string(error.what()), "data.live.slots[1].adConfig.skipDisplay: no raw value: 0");
  }
  try {
    ConfigData::decode(R"({"data": {"default": {}, "onDemand": {}}})");
    FAIL();
  } catch (const DecodingError& error) {
    EXPECT_EQ(std::string(error.what()), "data.live: missing");
  }
}

TEST(ConfigDocument, AFullDocumentEncodesToWhatDecodesToTheSameValues) {
  std::ifstream file(TOLVERE_FIXTURES_DIR "/config/full-document.json");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto config = ConfigData::decode(text).data();
  const std::string encoded = config->toJson().dump();
  EXPECT_EQ(ConfigData::decode(R"({"data": )" + encoded + "}").data()->toJson().dump(), encoded);
  EXPECT_EQ(config->live.toJson(), json::parse(R"({"breakingAdsMode": "cue", "slots": []})"));
}

}  // namespace
