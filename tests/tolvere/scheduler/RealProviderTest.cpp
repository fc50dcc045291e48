#include <gtest/gtest.h>

#include <memory>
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
