/*
 * Checks the playback value types: each ObservationType kind gives its interval in seconds and as
 * a platform::MediaTime, and an empty optional VideoType equals no kind, while a filled one equals
 * its own.
 */
#include <gtest/gtest.h>

#include <optional>

#include "tolvere/playback/ObservationType.h"
#include "tolvere/playback/VideoType.h"

using tolvere::ObservationType;
using tolvere::VideoType;

namespace {

TEST(ObservationType, GivesItsIntervalInSecondsAndAsAMediaTime) {
  EXPECT_EQ(getInterValSecounds(ObservationType::slow), 1.0);
  EXPECT_EQ(getInterValSecounds(ObservationType::fast), 0.05);
  // For each pair, the first member over the second gives the seconds: 50000000 / 1000000000 =
  // 0.05.
  EXPECT_EQ(getInterval(ObservationType::slow), (platform::MediaTime{1000000000, 1000000000}));
  EXPECT_EQ(getInterval(ObservationType::fast), (platform::MediaTime{50000000, 1000000000}));
}

TEST(VideoType, AnUndecidedKindEqualsNoCase) {
  const std::optional<VideoType> undecided;
  EXPECT_NE(undecided, VideoType::live);
  EXPECT_NE(undecided, VideoType::vod);
  EXPECT_EQ(std::optional(VideoType::live), VideoType::live);
}

}  // namespace
