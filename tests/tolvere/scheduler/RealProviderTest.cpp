#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "SchedulerRig.h"

using namespace schedtest;
using tolvere::VideoType;

TEST_F(RealProvider, AMidrollPreparedThenStarted) {
  send(prepareIn(10, 30, "/pair"));
  EXPECT_FALSE(adOnScreen());
  send(startOf(30, "/pair"));
  advance(1);
  EXPECT_TRUE(adOnScreen());
  EXPECT_TRUE(coverShown());
  EXPECT_EQ(contentPlayer->rate(), 0.0f);

  // The 20-second ad fits the 30 seconds, the 15-second one no longer fits what is left.
  advance(21);
  EXPECT_EQ(engine->requestedAdIds(), (std::vector<std::string>{"twenty"}));
  EXPECT_FALSE(adOnScreen());
  EXPECT_FALSE(coverShown());
  EXPECT_EQ(contentPlayer->rate(), 1.0f);
  EXPECT_EQ(flags(), "");
  EXPECT_EQ(adFinished(), 1);
  EXPECT_EQ(requestedPaths(), (std::vector<std::string>{"/pair"}));
}

TEST_F(RealProvider, AStartWithoutPrepare) {
  send(startOf(30, "/pair"));
  advance(1);
  EXPECT_TRUE(adOnScreen());
  advance(21);
  EXPECT_EQ(engine->requestedAdIds(), (std::vector<std::string>{"twenty"}));
  EXPECT_FALSE(coverShown());
  EXPECT_EQ(adFinished(), 1);
}

TEST_F(RealProvider, ABreakCutShort) {
  send(startOf(30, "/pair"));
  advance(5);
  ASSERT_TRUE(adOnScreen());
  send(waitFor(60));
  EXPECT_FALSE(adOnScreen());
  EXPECT_FALSE(coverShown());
  EXPECT_EQ(contentPlayer->rate(), 1.0f);
  EXPECT_EQ(flags(), "");
  advance(30);
  EXPECT_EQ(engine->requestedAdIds(), (std::vector<std::string>{"twenty"}));
  EXPECT_EQ(adFinished(), 1);
}

TEST_F(RealProvider, AShowingThatEndsAtOnceLeavesNothingToStop) {
  // The only ad is longer than the break: the provider ends the break inside showAds().
  send(startOf(30, "/ads"));
  EXPECT_EQ(flags(), "");
  send(waitFor(60));
  EXPECT_EQ(adFinished(), 1);
  EXPECT_TRUE(engine->requestedAdIds().empty());
}

TEST_F(RealProvider, APrerollWithAReserveThatServesTheLongStartAfterIt) {
  scheduler->setStreamConfig(streamConfig(1));
  advance(1);
  EXPECT_TRUE(adOnScreen());
  EXPECT_EQ(contentPlayer->rate(), 0.0f);
  // A slot due at once: the reserve comes from its URL; the slot is played right after the preroll.
  send(startOf(3.2, "/short"));
  advance(20);
  EXPECT_EQ(engine->requestedAdIds(), (std::vector<std::string>{"preroll", "three"}));
  EXPECT_TRUE(adOnScreen());
  EXPECT_TRUE(coverShown());
  EXPECT_EQ(contentPlayer->rate(), 0.0f);

  advance(4);
  EXPECT_FALSE(adOnScreen());
  EXPECT_FALSE(coverShown());
  EXPECT_EQ(contentPlayer->rate(), 1.0f);
  EXPECT_EQ(flags(), "");
  EXPECT_EQ(adFinished(), 2);
  // The reserve alone falls short of two ads: more were asked for while it played.
  EXPECT_EQ(requestedPaths(), (std::vector<std::string>{"/preroll", "/short", "/short"}));
}

TEST_F(RealProvider, APrerollEndingOnAStartOf3Point1RestoresAndKeepsTheReserve) {
  scheduler->setStreamConfig(streamConfig(1));
  advance(1);
  send(startOf(3.1, "/short"));
  advance(20);
  EXPECT_EQ(engine->requestedAdIds(), (std::vector<std::string>{"preroll"}));
  EXPECT_FALSE(coverShown());
  EXPECT_EQ(contentPlayer->rate(), 1.0f);
  EXPECT_EQ(adFinished(), 1);

  send(prepareIn(10, 3.5, "/ads", 1));
  send(startOf(3.5, "/ads", 1));
  advance(4);
  EXPECT_EQ(engine->requestedAdIds(), (std::vector<std::string>{"preroll", "three"}));
  EXPECT_EQ(requestedPaths(), (std::vector<std::string>{"/preroll", "/short"}));
  EXPECT_EQ(adFinished(), 2);
}

TEST_F(RealProvider, AFailedPrerollLetsOnDemandContentPlay) {
  scheduler->setStreamConfig(streamConfig(1, 30, "/gone"));
  advance(1);
  EXPECT_FALSE(coverShown());
  EXPECT_EQ(contentPlayer->rate(), 1.0f);
  EXPECT_EQ(flags(), "");
  EXPECT_EQ(adFinished(), 1);
}

TEST_F(RealProvider, AProviderInstalledAfterAStopMutesLiveContentLikeTheFirst) {
  contentPlayer->setVolume(0.7f);
  scheduler->setVideoType(VideoType::live);
  scheduler->setStreamConfig(streamConfig());
  scheduler->stop();
  auto later = IMAAdsProvider::create(bundle, engine);
  scheduler->setAdsProvider(later);

  send(startOf(30, "/pair"));
  advance(1);
  EXPECT_TRUE(adOnScreen());
  EXPECT_EQ(contentPlayer->volume(), 0.0f);
  advance(21);
  EXPECT_EQ(contentPlayer->volume(), 0.7f);
  EXPECT_FALSE(coverShown());
}

TEST_F(RealProvider, TheNoticeAroundABreakAndNeverDuringAPreroll) {
  send(waitFor(4));
  EXPECT_TRUE(notice());
  send(startOf(30, "/pair"));
  EXPECT_FALSE(notice());
  advance(22);
  EXPECT_EQ(adFinished(), 1);

  scheduler->setStreamConfig(streamConfig(1));
  advance(1);
  send(prepareIn(4, 30, "/pair"));
  EXPECT_FALSE(notice());
  advance(20);
  EXPECT_FALSE(scheduler->isPrerollActive);
  send(prepareIn(4, 30, "/pair"));
  EXPECT_TRUE(notice());
}

// An on-demand ad that fails with no ad left to follow: the content stays paused under the cover
// while more ads are asked for, and when none can come the break is given up for good.
TEST_F(RealProvider, AFailedAdWithNothingToFollowIsGivenUpWithoutContentUnderTheCover) {
  engine->setFaultPlan([](std::size_t, const platform::InlineAdRequest&) {
    return platform::AdFaults{.errorAtSeconds = 3};
  });
  real->addNewVast(vastRecords({{"ten", 10}}));
  send(startOf(30, "/gone"));
  bool contentUnderCover = false;
  for (int tick = 0; tick < 100; ++tick) {
    advance(0.1);
    if (coverShown() && contentPlayer->rate() != 0.0f) contentUnderCover = true;
  }
  EXPECT_FALSE(contentUnderCover);
  EXPECT_EQ(engine->requestedAdIds(), (std::vector<std::string>{"ten"}));
  EXPECT_FALSE(coverShown());
  EXPECT_EQ(contentPlayer->rate(), 1.0f);
  EXPECT_EQ(flags(), "");
  EXPECT_EQ(adFinished(), 1);
  // The failed ad's own request, then one more once the pool ran dry.
  EXPECT_EQ(requestedPaths(), (std::vector<std::string>{"/gone", "/gone"}));

  // Its start as a cue repeats it ten seconds on.
  send({EventType::start, 20, 2, "/gone", -10.0});
  EXPECT_EQ(requestedPaths().size(), 2u) << "the given-up break is not taken again";
  EXPECT_EQ(flags(), "");
}

namespace {

// A break waiting for its ads when the session stops; its VAST answer comes after the stop.
struct StopCase {
  const char* name;
  VideoType videoType;
  std::function<void(RealProvider&)> waitingBreak;  // its answer not yet in
  bool cover;                                        // what the break had put up before the stop
};

void PrintTo(const StopCase& row, std::ostream* os) { *os << row.name; }

Step midroll(const std::string& path) {
  return [path](SchedulerRig& rig) { rig.sendUnsettled(startOf(30, path)); };
}

Step preroll(const std::string& path) {
  return [path](SchedulerRig& rig) { rig.scheduler->setStreamConfig(rig.streamConfig(1, 30, path)); };
}

const StopCase stopCases[] = {
    {"AMidrollThenALateFailure", VideoType::vod, midroll("/gone"), false},
    {"AMidrollThenLateAds", VideoType::vod, midroll("/pair"), false},
    {"ALiveMidrollThenLateAds", VideoType::live, midroll("/pair"), false},
    {"APrerollThenALateFailure", VideoType::vod, preroll("/gone"), true},
    {"APrerollThenLateAds", VideoType::vod, preroll("/pair"), true},
    {"ALivePrerollThenALateFailure", VideoType::live, preroll("/gone"), true},
    {"ALivePrerollThenLateAds", VideoType::live, preroll("/pair"), true},
};

class AfterStop : public RealProvider, public ::testing::WithParamInterface<StopCase> {
 protected:
  void SetUp() override {
    contentPlayer->setVolume(0.7f);
    scheduler->setVideoType(GetParam().videoType);
    GetParam().waitingBreak(*this);
  }
};

}  // namespace

// Nothing of the stopped break reaches the host's player or the views; the stop itself leaves
// what the break had put up.
TEST_P(AfterStop, NothingOfTheStoppedBreakActs) {
  const int plays = contentPlayer->playCount();
  const int pauses = contentPlayer->pauseCount();
  const float volume = contentPlayer->volume();
  scheduler->stop();
  advance(60);
  EXPECT_EQ(contentPlayer->playCount(), plays);
  EXPECT_EQ(contentPlayer->pauseCount(), pauses);
  EXPECT_EQ(contentPlayer->volume(), volume);
  EXPECT_EQ(coverShown(), GetParam().cover);
  EXPECT_FALSE(adOnScreen());
  EXPECT_TRUE(engine->requestedAdIds().empty());
}

// The host starts again: the answer that came meanwhile reaches the new provider as if it came
// now, so the break does not wait for ever. That provider has no budget for it, and ends it.
TEST_P(AfterStop, AStartAfterItSettlesTheBreak) {
  scheduler->stop();
  advance(1);
  EXPECT_FALSE(flags().empty());
  scheduler->setAdsProvider(IMAAdsProvider::create(bundle, engine));
  advance(1);
  EXPECT_EQ(flags(), "");
  EXPECT_FALSE(coverShown());
  if (GetParam().videoType == VideoType::vod) {
    EXPECT_EQ(contentPlayer->rate(), 1.0f);
  }
  EXPECT_EQ(adFinished(), 1);
}

INSTANTIATE_TEST_SUITE_P(AWaitingBreak, AfterStop, ::testing::ValuesIn(stopCases),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });
