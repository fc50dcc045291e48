/*
 * Checks which VAST URL slotEvent puts in its event: a non-empty slot URL wins, and an empty or
 * missing one falls back to the midroll's ad config. An empty midroll URL is kept as the empty
 * string rather than looked up further.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "BehaviourScript.h"
#include "tolvere/behaviours/SlotEvent.h"
#include "support/PrintByName.h"

namespace behaviours_test {
namespace {

using testsupport::PrintTo;

struct UrlCase {
  std::string name;
  std::optional<AdConfig> slotAdConfig;
  std::optional<AdConfig> midrollAdConfig;
  std::optional<std::string> expected;
};

class SlotEventUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(SlotEventUrl, FallsBackToTheMidrollOnlyWithoutASlotUrl) {
  StreamConfig config;
  config.midrollAdConfig = GetParam().midrollAdConfig;
  // Only the slot's ad config varies; its time is 60 and it has no duration or pods.
  const auto event =
      tolvere::slotEvent(TimedEvent::EventType::prepare, slot(60, std::nullopt, std::nullopt, GetParam().slotAdConfig),
                         config, 7);
  EXPECT_EQ(event.vastURL(), GetParam().expected);
}

// An empty string and a missing URL differ: the last case yields "" while a missing midroll yields
// no URL at all.
INSTANTIATE_TEST_SUITE_P(
    SlotEvent, SlotEventUrl,
    ::testing::Values(UrlCase{"SlotUrlWinsOverTheMidroll", adConfig("http://slot"), adConfig("http://mid"), "http://slot"},
                      UrlCase{"EmptySlotUrl", adConfig(""), adConfig("http://mid"), "http://mid"},
                      UrlCase{"SlotAdConfigWithoutUrl", adConfig(std::nullopt), adConfig("http://mid"), "http://mid"},
                      UrlCase{"NoSlotAdConfig", std::nullopt, adConfig("http://mid"), "http://mid"},
                      UrlCase{"NoMidrollEither", adConfig(""), std::nullopt, std::nullopt},
                      UrlCase{"MidrollWithoutUrl", std::nullopt, adConfig(std::nullopt), std::nullopt},
                      UrlCase{"EmptyMidrollHasNoFurtherFallback", adConfig(""), adConfig(""), ""}),
    [](const ::testing::TestParamInfo<UrlCase>& info) { return info.param.name; });

}  // namespace
}  // namespace behaviours_test
