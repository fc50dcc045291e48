/*
 * Checks SDKConfig::fromJson. channelId, publisherId and configId are required strings, and
 * configURL, consentString and adsConfig may be missing or null. A wrong type, a missing required
 * field or a faulty adsConfig throws DecodingError. Copies share the adsConfig object but keep
 * their own consentString.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tolvere/config/JsonCoding.h"
#include "tolvere/config/SDKConfig.h"

using nlohmann::json;
using tolvere::DecodingError;
using tolvere::SDKConfig;

namespace {

TEST(SDKConfig, DecodesEveryField) {
  const auto config = SDKConfig::fromJson(json::parse(R"({
    "channelId": "chan", "publisherId": "pub", "configId": "", "configURL": "https://example.com/c.json",
    "consentString": "consent", "unknown": 1,
    "adsConfig": {"default": {"prerollPods": 2}, "live": {}, "onDemand": {"midrollTime": 30}}})"));
  EXPECT_EQ(config.channelId(), "chan");
  EXPECT_EQ(config.publisherId(), "pub");
  // An empty configId is accepted as it is.
  EXPECT_EQ(config.configId(), "") << "identifiers are not validated";
  EXPECT_EQ(config.configURL(), "https://example.com/c.json");
  EXPECT_EQ(config.consentString, "consent");
  ASSERT_NE(config.adsConfig, nullptr);
  EXPECT_EQ(config.adsConfig->default_().prerollPods, 2);
  // live.prerollPods stays absent although default sets it, because decoding does not call
  // mergeConfigs.
  EXPECT_EQ(config.adsConfig->live.prerollPods, std::nullopt) << "decoded, not merged";
  EXPECT_EQ(config.adsConfig->onDemand.midrollTime, 30);
}

TEST(SDKConfig, OptionalFieldsMayBeMissingOrNull) {
  for (const char* text : {R"({"channelId": "c", "publisherId": "p", "configId": "i"})",
                           R"({"channelId": "c", "publisherId": "p", "configId": "i", "configURL": null,
                               "adsConfig": null, "consentString": null})"}) {
    const auto config = SDKConfig::fromJson(json::parse(text));
    EXPECT_EQ(config.configURL(), std::nullopt);
    EXPECT_EQ(config.adsConfig, nullptr);
    EXPECT_EQ(config.consentString, std::nullopt);
  }
}

class RejectedSettings : public ::testing::TestWithParam<const char*> {};

TEST_P(RejectedSettings, AreADecodingError) {
  EXPECT_THROW(SDKConfig::fromJson(json::parse(GetParam())), DecodingError);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RejectedSettings,
    ::testing::Values(R"([])", R"({"publisherId": "p", "configId": "i"})",
                      R"({"channelId": null, "publisherId": "p", "configId": "i"})",
                      R"({"channelId": "c", "publisherId": 7, "configId": "i"})",
                      R"({"channelId": "c", "publisherId": "p"})",
                      R"({"channelId": "c", "publisherId": "p", "configId": "i", "configURL": 1})",
                      R"({"channelId": "c", "publisherId": "p", "configId": "i", "consentString": false})",
                      R"({"channelId": "c", "publisherId": "p", "configId": "i",
                          "adsConfig": {"data": {"default": {}, "live": {}, "onDemand": {}}}})",
                      R"({"channelId": "c", "publisherId": "p", "configId": "i",
                          "adsConfig": {"default": {}, "live": {"breakingAdsMode": "never"}, "onDemand": {}}})"));

// consentString is copied by value, so changing it on copy leaves config unchanged. adsConfig is
// shared, so mergeConfigs through copy fills the original's live.midrollTime with default's 300.
TEST(SDKConfig, CopiesShareTheConfigurationObject) {
  auto config = SDKConfig::fromJson(json::parse(R"({"channelId": "c", "publisherId": "p", "configId": "i",
      "adsConfig": {"default": {"midrollTime": 300}, "live": {}, "onDemand": {}}})"));
  auto copy = config;
  copy.consentString = "changed";
  copy.adsConfig->mergeConfigs();
  EXPECT_EQ(config.consentString, std::nullopt);
  EXPECT_EQ(config.adsConfig->live.midrollTime, 300);
}

}  // namespace
