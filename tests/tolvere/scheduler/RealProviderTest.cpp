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

namespace {

// A break whose length some ad of its pool matches exactly.
struct TieCase {
  const char* name;
  VideoType videoType;
  std::vector<std::pair<std::string, int>> pool;  // answered at "/tie"
  Step begin;
  std::vector<std::string> played;
  double endsAt;  // when the cover comes down
};

void PrintTo(const TieCase& row, std::ostream* os) { *os << row.name; }

class Tie : public RealProvider, public ::testing::WithParamInterface<TieCase> {};

}  // namespace

// Break lengths and stated lengths are whole seconds: an ad exactly as long as the time left fills
// the break, whatever kind of break it is, and the content comes back when it ends.
TEST_P(Tie, TheAdAsLongAsTheBreakPlays) {
  const auto& row = GetParam();
  contentPlayer->setVolume(0.7f);
  scheduler->setVideoType(row.videoType);
  answer("/tie", row.pool);
  row.begin(*this);
  advance(1);
  EXPECT_TRUE(adOnScreen());
  EXPECT_TRUE(coverShown());
  while (queue.now() < 100 && coverShown()) advance(0.1);
  EXPECT_NEAR(queue.now(), row.endsAt, 0.25);
  EXPECT_EQ(engine->requestedAdIds(), row.played);
  EXPECT_FALSE(adOnScreen());
  EXPECT_EQ(flags(), "");
  EXPECT_EQ(contentPlayer->volume(), 0.7f);
  if (row.videoType == VideoType::vod) {
    EXPECT_EQ(contentPlayer->rate(), 1.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, Tie,
    ::testing::Values(
        TieCase{"APrerollOf30WithOne30SecondAd", VideoType::vod, {{"thirty", 30}},
                [](SchedulerRig& rig) { rig.scheduler->setStreamConfig(rig.streamConfig(1, 30, "/tie")); },
                {"thirty"}, 30},
        TieCase{"AMidrollOf30With30And20And10", VideoType::vod, {{"thirty", 30}, {"twenty", 20}, {"ten", 10}},
                [](SchedulerRig& rig) { rig.send(startOf(30, "/tie", 2)); }, {"thirty"}, 30},
        TieCase{"ALiveMidrollOf20With10And15And20And30", VideoType::live,
                {{"ten", 10}, {"fifteen", 15}, {"twenty", 20}, {"thirty", 30}},
                [](SchedulerRig& rig) { rig.send(startOf(20, "/tie", 2)); }, {"twenty"}, 20}),
    [](const auto& info) { return std::string(info.param.name); });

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

// Content and cover disagree while the cover is up over content that can be heard (on-demand content
// playing, live content not muted), or the content is held back with no cover up.
struct Disagreement {
  double longest = 0;
  double since = -1;

  void sample(bool disagree, double now) {
    if (!disagree) {
      since = -1;
      return;
    }
    if (since < 0) since = now;
    longest = std::max(longest, now - since);
  }
};

}  // namespace

class NeverAnsweringEngine : public RealProvider, public ::testing::WithParamInterface<VideoType> {};

// An engine that never answers an ad request: each ad counts as failed at the start deadline and the
// break ends by its count, so content and cover never disagree for longer than that deadline.
TEST_P(NeverAnsweringEngine, KeepsContentAndCoverTogether) {
  const auto videoType = GetParam();
  engine->setFaultPlan([](std::size_t, const platform::InlineAdRequest&) {
    return platform::AdFaults{.loadLatencySeconds = 600};
  });
  scheduler->setVideoType(videoType);
  contentPlayer->setVolume(1);
  answer("/tens", {{"a", 10}, {"b", 10}, {"c", 10}});
  send(startOf(30, "/tens", 3));
  Disagreement disagreement;
  for (int tick = 0; tick < 1200; ++tick) {
    advance(0.1);
    bool heard = videoType == VideoType::vod ? contentPlayer->rate() != 0 : contentPlayer->volume() != 0;
    disagreement.sample(coverShown() == heard, queue.now());
  }
  EXPECT_LE(disagreement.longest, IMAAdsProvider::adStartDeadlineSeconds + 0.1);
  EXPECT_EQ(engine->requestedAdIds(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_FALSE(coverShown());
  EXPECT_FALSE(adOnScreen());
  EXPECT_EQ(flags(), "");
  EXPECT_EQ(adFinished(), 1);
}

INSTANTIATE_TEST_SUITE_P(Content, NeverAnsweringEngine, ::testing::Values(VideoType::vod, VideoType::live),
                         [](const auto& info) { return std::string(info.param == VideoType::vod ? "OnDemand" : "Live"); });

namespace {

struct TrickleCase {
  const char* name;
  Step begin;
  double waitBegins;  // when the break begins to wait for the answer that trickles
};

class TricklingAnswer : public RealProvider, public ::testing::WithParamInterface<TrickleCase> {};

}  // namespace

// A VAST answer that trickles for ever holds a break no longer than the request deadline: then the
// break is given up, the cover comes down and the on-demand content plays.
TEST_P(TricklingAnswer, HoldsTheBreakNoLongerThanTheRequestDeadline) {
  testsupport::LocalOrigin::Route trickle(200, "application/xml", vastResponse({{"never", 10}}));
  trickle.pauseBetweenBytes = 0.05;  // never silent for long, never done in the test's time
  origin.route("/trickle", trickle);
  GetParam().begin(*this);
  ASSERT_TRUE(origin.waitForRequests(1, 20));
  // Not settled: the answer under way would be waited for.
  double lastHeld = -1;
  while (queue.now() < 60) {
    queue.advance(0.1);
    if (coverShown() || contentPlayer->rate() == 0) lastHeld = queue.now();
  }
  EXPECT_GT(lastHeld, GetParam().waitBegins);
  EXPECT_LE(lastHeld, GetParam().waitBegins + tolvere::VASTLoader::requestDeadlineSeconds + 1);
  EXPECT_EQ(flags(), "");
  EXPECT_EQ(contentPlayer->rate(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, TricklingAnswer,
    ::testing::Values(
        TrickleCase{"Preroll",
                    [](SchedulerRig& rig) { rig.scheduler->setStreamConfig(rig.streamConfig(1, 30, "/trickle")); }, 0},
        // The one ad held plays; the pool then runs dry and waits under the cover for more.
        TrickleCase{"MidrollWhosePoolRunsDry",
                    [](SchedulerRig& rig) {
                      rig.scheduler->adsProvider()->addNewVast(vastRecords({{"ten", 10}}));
                      rig.sendUnsettled(startOf(30, "/trickle"));
                    },
                    10}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// An ad whose first <Duration> states one length while its creative plays another.
std::string misstatedAd(const std::string& id, const std::string& stated, const std::string& plays) {
  return "<Ad id=\"" + id + "\"><InLine><AdTitle>" + id + "</AdTitle><Extensions><Extension><Duration>" + stated +
         "</Duration></Extension></Extensions><Creatives><Creative><Linear><Duration>" + plays +
         "</Duration></Linear></Creative></Creatives></InLine></Ad>\n";
}

struct SpentCase {
  const char* name;
  std::vector<std::string> ads;  // the preroll's answer
  double mediaLatency;           // before each ad starts
  std::vector<std::string> played;
  double endsAt;                 // when the preroll's cover comes down
};

class SpentBreak : public RealProvider, public ::testing::WithParamInterface<SpentCase> {};

}  // namespace

// No ad starts once the break's time is spent, however the ads' stated lengths left its budget; ads a
// little longer than stated still get every place that the budget gives them.
TEST_P(SpentBreak, EndsAtTheFirstAdBoundaryPastItsTime) {
  const auto& c = GetParam();
  std::string body = "<VAST version=\"4.0\">\n";
  for (const auto& ad : c.ads) body += ad;
  origin.route("/preroll", {200, "application/xml", body + "</VAST>\n"});
  engine->setFaultPlan([latency = c.mediaLatency](std::size_t, const platform::InlineAdRequest&) {
    return platform::AdFaults{.mediaLatencySeconds = latency};
  });
  scheduler->setStreamConfig(streamConfig(3, 30));
  settle();
  ASSERT_TRUE(coverShown());
  while (queue.now() < 300 && coverShown()) advance(0.1);
  EXPECT_NEAR(queue.now(), c.endsAt, 0.15);
  EXPECT_EQ(engine->requestedAdIds(), c.played);
  EXPECT_EQ(flags(), "");
  EXPECT_EQ(contentPlayer->rate(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Preroll30Seconds3Pods, SpentBreak,
    ::testing::Values(
        SpentCase{"ThreeTenSecondAdsThatRunALittleOver",
                  {misstatedAd("a", "00:00:10.500", "00:00:10.500"), misstatedAd("b", "00:00:10.500", "00:00:10.500"),
                   misstatedAd("c", "00:00:10.500", "00:00:10.500")},
                  0.3, {"a", "b", "c"}, 3 * 10.8},
        SpentCase{"TwoAdsStatedNegativeThatPlay60SecondsEach",
                  {misstatedAd("ten", "00:00:10", "00:00:10"), misstatedAd("m1", "-1000", "00:01:00"),
                   misstatedAd("m2", "-1000", "00:01:00")},
                  0, {"ten", "m1"}, 70}),
    [](const auto& info) { return std::string(info.param.name); });
