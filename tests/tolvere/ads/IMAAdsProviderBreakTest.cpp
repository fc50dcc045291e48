/*
 * Drives the ad provider through whole breaks in virtual time. Each test builds a ProviderRig,
 * directly or as the ProviderTest fixture, fills its pool with ads of stated lengths and calls
 * showAds() or addNewVast(). It then advances the main queue and checks which ad ids the engine
 * was asked for, the outcome strings the rig records, the break counters left and the content
 * player's volume and rate. Table tests loop over rows inside one test, so each row resets the
 * main queue and builds its own rig. Fault plans make the fake engine answer late, fail, or keep
 * reporting after its ad was stopped.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ProviderFixture.h"

using adstest::ad;
using adstest::ProviderRig;
using adstest::ProviderTest;
using adstest::streamConfig;
using platform::MainQueue;
using tolvere::StreamConfig;
using tolvere::VideoType;

namespace {

// One pool entry: an ad id and its stated length in whole seconds.
struct PoolAd {
  const char* id;
  std::int64_t seconds;
};

// The ads are made in the order given, which is the arrival order the provider sees; that order
// settles ties between equal lengths.
std::vector<std::shared_ptr<tolvere::TolvereVast>> pool(const std::vector<PoolAd>& ads) {
  std::vector<std::shared_ptr<tolvere::TolvereVast>> made;
  for (const auto& a : ads) made.push_back(ad(a.id, a.seconds));
  return made;
}

// Shorthand for rows that run the break in cue mode; other rows pass no mode.
constexpr auto cue = StreamConfig::Mode::cue;

}  // namespace

TEST(IMAAdsProviderBreak, BudgetAndCount) {
  struct Case {
    std::string name;
    std::optional<StreamConfig::Mode> mode;
    double target;
    std::int64_t maxPods;
    std::vector<PoolAd> pool;
    std::vector<std::string> played;
    std::int64_t maxPodsAfter;
    std::vector<std::string> outcomes;
  };
  // The longest ad that fits goes first: with 25 s and ads of 5, 30 and 20 s, the 30 never fits,
  // 20 plays and leaves 5, then 5 plays. maxPodsAfter is maxPods less the ads played, here 3 - 2 =
  // 1. In cue mode an ad plays while at least 3 s are left, even if it runs past them. So 45 s
  // plays three 20 s ads (45, 25, then 5 s left), while 2.9 s plays none.
  const Case cases[] = {
      {"fills 30 s with 20 and 10, the second 10 no longer fits", std::nullopt, 30, 3,
       {{"a", 20}, {"b", 10}, {"c", 10}}, {"a", "b"}, 1, {"adsShowed"}},
      // Changed on purpose: this row used to end the break at once, with no ad, although the choice
      // of the ad had found that it fits. Break lengths and stated lengths are whole seconds, so a
      // tie is the common case.
      {"an ad exactly as long as the break plays", std::nullopt, 20, 3, {{"a", 20}}, {"a"}, 2, {"adsShowed"}},
      {"an ad exactly as long as the break, then nothing more fits", std::nullopt, 30, 2,
       {{"a", 30}, {"b", 20}, {"c", 10}}, {"a"}, 1, {"adsShowed"}},
      {"an ad a second longer than the break ends it at once", std::nullopt, 20, 3, {{"a", 21}}, {}, 3,
       {"adsShowed"}},
      {"the 0.01 s lets an ad fill the rest exactly", std::nullopt, 20, 3, {{"a", 10}, {"b", 10}}, {"a", "b"}, 1,
       {"adsShowed"}},
      {"the longest that fits goes first", std::nullopt, 25, 3, {{"s", 5}, {"l", 30}, {"m", 20}}, {"m", "s"}, 1,
       {"adsShowed"}},
      {"equal lengths keep their arrival order", std::nullopt, 25, 2, {{"x", 10}, {"y", 10}}, {"x", "y"}, 0,
       {"adsShowed"}},
      {"no ad allowed ends the break at once", std::nullopt, 30, 0, {{"a", 10}}, {}, 0, {"adsShowed"}},
      {"a cue break ignores the count while ads are held", cue, 30, 0, {{"a", 10}}, {"a"}, -1, {"adsShowed"}},
      {"a cue break plays an ad longer than the time left", cue, 28.8, 1, {{"a", 30}}, {"a"}, 0, {"adsShowed"}},
      {"a cue break plays an ad exactly as long as the time left", cue, 20, 1, {{"a", 20}}, {"a"}, 0, {"adsShowed"}},
      {"a cue break with less than 3 s left ends", cue, 2.9, 1, {{"a", 30}}, {}, 1, {"adsShowed"}},
      {"a cue break spends the time played", cue, 45, 3, {{"a", 20}, {"b", 20}, {"c", 20}}, {"a", "b", "c"}, 0,
       {"adsShowed"}},
  };
  for (const auto& c : cases) {
    // The listener resets the queue only when a test starts, so each row resets it again for its
    // own rig.
    MainQueue::main().resetManual();
    ProviderRig rig;
    rig.provider->setStreamConfig(streamConfig(c.mode));
    rig.prepareBreak(c.target, c.maxPods, pool(c.pool));
    rig.provider->showAds();
    // 300 virtual seconds outlast every row's ads, which total at most 60 s, so the break has
    // ended before the checks.
    MainQueue::main().advance(300);
    EXPECT_EQ(rig.engine->requestedAdIds(), c.played) << c.name;
    EXPECT_EQ(rig.provider->maxPods(), c.maxPodsAfter) << c.name;
    EXPECT_EQ(rig.outcomes, c.outcomes) << c.name;
    EXPECT_FALSE(rig.provider->adInProgress()) << c.name;
    EXPECT_FALSE(rig.adOnScreen()) << c.name;
  }
}

TEST_F(ProviderTest, FirstExampleLeavesTheBudgetAndTheUnplayedAd) {
  prepareBreak(30, 3, pool({{"a", 20}, {"b", 10}, {"c", 10}}));
  provider->showAds();
  // One second in, ad a is on screen; 100 more seconds end the break.
  queue.advance(1);
  EXPECT_TRUE(adOnScreen());
  queue.advance(100);
  // Ads of 20 and 10 s filled the 30 s, the remaining budget reads 0.02, and c stays pooled for
  // the next break.
  EXPECT_NEAR(provider->targetDuration(), 0.02, 1e-9);
  EXPECT_EQ(poolIds(), (std::vector<std::string>{"c"})) << "unplayed ads wait for the next break";
}

TEST(IMAAdsProviderBreak, EmptyPoolOutcomes) {
  struct Case {
    std::string name;
    std::optional<StreamConfig::Mode> mode;
    std::optional<std::int64_t> stopFetchingBelow;
    double target;
    std::int64_t maxPods;
    std::string outcome;
  };
  // These rows have no ad pooled. While time and count remain, the provider reports
  // notEnoughAds(0, 0) and keeps the break open. With under 3 s left, no ad allowed, or a negative
  // count, it ends the break with adsShowed. In cue mode a threshold of 5 turns 4 s left into an
  // end.
  const Case cases[] = {
      {"time and count left", std::nullopt, std::nullopt, 10, 2, "notEnoughAds(0, 0)"},
      {"less than 3 s left", std::nullopt, std::nullopt, 2.5, 2, "adsShowed"},
      {"no ad allowed", std::nullopt, std::nullopt, 10, 0, "adsShowed"},
      {"cue break above the threshold", cue, std::nullopt, 4, 1, "notEnoughAds(0, 0)"},
      {"cue break below a threshold of 5", cue, 5, 4, 1, "adsShowed"},
      {"cue break with no ad allowed", cue, std::nullopt, 4, 0, "adsShowed"},
      {"a negative count allows no ad either", std::nullopt, std::nullopt, 10, -1, "adsShowed"},
  };
  for (const auto& c : cases) {
    MainQueue::main().resetManual();
    ProviderRig rig;
    rig.provider->setStreamConfig(streamConfig(c.mode, c.stopFetchingBelow));
    rig.provider->setTargetDuration(c.target);
    rig.provider->setMaxPods(c.maxPods);
    rig.provider->showAds();
    MainQueue::main().advance(10);
    EXPECT_EQ(rig.outcomes, std::vector<std::string>{c.outcome}) << c.name;
    EXPECT_TRUE(rig.engine->requestedAdIds().empty()) << c.name;
    // The break stays in progress in exactly the rows that reported notEnoughAds.
    EXPECT_EQ(rig.provider->adInProgress(), c.outcome != "adsShowed") << c.name;
  }
}

TEST(IMAAdsProviderBreak, CheckingThePool) {
  struct Case {
    std::string name;
    std::vector<PoolAd> pool;
    double target;
    std::int64_t maxPods;
    bool skipActivated;
    std::optional<std::int64_t> stopFetchingBelow;
    std::string outcome;
  };
  // addNewVast() alone, without showAds(), checks the pool against the break and records one
  // outcome. A pool that fills the allowed count loads even when short of seconds. A pool of
  // exactly the break's seconds does not: 10 + 15 against 25 s gives notEnoughAds(2, 25), while
  // against 20 s it loads. After a skip, an empty pool with less than the threshold left reports
  // stopAdsLoadingAfterSkip with that threshold, 3 when unset and 7 when set.
  const Case cases[] = {
      {"more seconds than the break", {{"a", 10}, {"b", 15}}, 20, 3, false, std::nullopt, "adsLoaded"},
      {"not enough seconds", {{"a", 10}, {"b", 15}}, 25, 3, false, std::nullopt, "notEnoughAds(2, 25)"},
      {"as many ads as allowed", {{"a", 10}, {"b", 15}}, 25, 2, false, std::nullopt, "adsLoaded"},
      {"no ad allowed", {}, 25, 0, false, std::nullopt, "adsLoaded"},
      {"after a skip below the threshold", {}, 2, 1, true, std::nullopt, "stopAdsLoadingAfterSkip(3)"},
      {"after a skip below a threshold of 7", {}, 6, 1, true, 7, "stopAdsLoadingAfterSkip(7)"},
      {"after a skip, enough ads win", {{"a", 5}}, 2, 1, true, std::nullopt, "adsLoaded"},
      {"after a skip above the threshold", {}, 4, 1, true, std::nullopt, "notEnoughAds(0, 0)"},
  };
  for (const auto& c : cases) {
    MainQueue::main().resetManual();
    ProviderRig rig;
    rig.provider->setStreamConfig(streamConfig(std::nullopt, c.stopFetchingBelow));
    rig.provider->setTargetDuration(c.target);
    rig.provider->setMaxPods(c.maxPods);
    rig.provider->setSkipActivated(c.skipActivated);
    rig.provider->addNewVast(pool(c.pool));
    EXPECT_EQ(rig.outcomes, std::vector<std::string>{c.outcome}) << c.name;
  }
}

TEST(IMAAdsProviderBreak, ContentAroundTheBreak) {
  struct Case {
    std::string name;
    std::optional<VideoType> videoType;
    bool isPreroll;
    float volumeDuring;
    float rateDuring;
    float volumeAfter;
    float rateAfter;
  };
  // Content starts at volume 0.7 and playing. The During columns hold 5 s into the 10 s ad, and
  // the After columns at 15 s, once the break is over. Live content is muted rather than paused,
  // on-demand content is paused rather than muted, and after a preroll neither is restored.
  const Case cases[] = {
      {"live is muted, then restored", VideoType::live, false, 0, 1, 0.7f, 1},
      {"on-demand pauses when the engine asks, then plays", VideoType::vod, false, 0.7f, 0, 0.7f, 1},
      {"undecided content is left alone", std::nullopt, false, 0.7f, 1, 0.7f, 1},
      {"after a live preroll the content stays muted", VideoType::live, true, 0, 1, 0, 1},
      {"after an on-demand preroll the content stays paused", VideoType::vod, true, 0.7f, 0, 0.7f, 0},
  };
  for (const auto& c : cases) {
    MainQueue::main().resetManual();
    ProviderRig rig;
    rig.contentPlayer->setVolume(0.7f);
    rig.contentPlayer->play();
    rig.provider->setVideoType(c.videoType);
    rig.provider->setIsPreroll(c.isPreroll);
    rig.prepareBreak(30, 1, pool({{"a", 10}}));
    rig.provider->showAds();
    MainQueue::main().advance(5);
    EXPECT_EQ(rig.contentPlayer->volume(), c.volumeDuring) << c.name;
    EXPECT_EQ(rig.contentPlayer->rate(), c.rateDuring) << c.name;
    MainQueue::main().advance(10);
    EXPECT_EQ(rig.outcomes, std::vector<std::string>{"adsShowed"}) << c.name;
    EXPECT_EQ(rig.contentPlayer->volume(), c.volumeAfter) << c.name;
    EXPECT_EQ(rig.contentPlayer->rate(), c.rateAfter) << c.name;
    // Every row clears the preroll flag once the break ends.
    EXPECT_FALSE(rig.provider->isPreroll()) << c.name;
  }
}

TEST_F(ProviderTest, LiveVolumeIsSavedOnceAndForgottenWhenRestored) {
  contentPlayer->setVolume(0.4f);
  provider->setVideoType(VideoType::live);
  // The second save finds the content already muted at 0. The test checks that the first saved 0.4
  // survives it, since the restore depends on that value.
  provider->saveVolume();
  provider->saveVolume();
  EXPECT_EQ(provider->oldVolume(), 0.4f);
  EXPECT_EQ(contentPlayer->volume(), 0);
  provider->setVolume();
  EXPECT_EQ(contentPlayer->volume(), 0.4f);
  EXPECT_EQ(provider->oldVolume(), std::nullopt);
}

TEST_F(ProviderTest, StoppingWithoutABreakStillRestoresAndReports) {
  provider->setVideoType(VideoType::vod);
  // With no break running, the stop still reports adsShowed and plays the on-demand content once.
  provider->stopAllAds();
  EXPECT_EQ(outcomes, std::vector<std::string>{"adsShowed"});
  EXPECT_EQ(contentPlayer->playCount(), 1);
  EXPECT_TRUE(provider->vastManager()->tolvereVast().empty());
}

TEST_F(ProviderTest, ALateAdvanceAfterAStopDropsAnAdButStartsNothing) {
  prepareBreak(60, 5, pool({{"a", 10}, {"b", 10}, {"c", 10}}));
  provider->showAds();
  // At 2 s ad a is playing and b, c wait in the pool; the stop leaves them there.
  queue.advance(2);
  provider->stopAllAds();
  EXPECT_EQ(poolIds(), (std::vector<std::string>{"b", "c"}));
  // An advance that comes after the stop still takes b from the pool, but asks the engine for
  // nothing and reports no second outcome.
  provider->showNextAd();
  queue.advance(30);
  EXPECT_EQ(poolIds(), (std::vector<std::string>{"c"}));
  EXPECT_EQ(engine->requestedAdIds(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(outcomes, std::vector<std::string>{"adsShowed"});
}

TEST_F(ProviderTest, ASecondShowAdsDuringABreakStartsNothing) {
  prepareBreak(60, 5, pool({{"a", 10}, {"b", 10}}));
  provider->showAds();
  // The second call falls inside the running break and must not request b alongside a.
  provider->showAds();
  queue.advance(1);
  EXPECT_EQ(engine->requestedAdIds(), (std::vector<std::string>{"a"}));
}

// A stopped break must not play the ad that was on its way: not from the request block still
// queued, not from the answer still loading, and not in the next break.
TEST(IMAAdsProviderBreak, StaleLoadsNeverPlay) {
  struct Case {
    std::string name;
    double stopAfter;  // seconds after showAds()
    bool sessionStop;  // stop() instead of stopAllAds()
    std::vector<std::string> requested;
  };
  // Each engine answer takes 2 s. A stop at 0 s comes before the queued request went out, so
  // nothing is requested. A stop at 1 s comes while a's answer is on its way, and that answer, due
  // at 2 s, is dropped. stop() reports no outcome, while stopAllAds() reports one adsShowed.
  const Case cases[] = {
      {"stopped before the request went out", 0, false, {}},
      {"stopped while the ad loads", 1, false, {"a"}},
      {"session stopped while the ad loads", 1, true, {"a"}},
  };
  for (const auto& c : cases) {
    MainQueue::main().resetManual();
    ProviderRig rig;
    rig.engine->setFaultPlan([](std::size_t, const platform::InlineAdRequest&) {
      return platform::AdFaults{.loadLatencySeconds = 2};
    });
    rig.provider->setVideoType(VideoType::vod);
    rig.contentPlayer->play();
    rig.prepareBreak(30, 2, pool({{"a", 10}, {"b", 10}}));
    rig.provider->showAds();
    if (c.stopAfter > 0) MainQueue::main().advance(c.stopAfter);
    c.sessionStop ? rig.provider->stop() : rig.provider->stopAllAds();
    MainQueue::main().advance(60);
    EXPECT_EQ(rig.engine->requestedAdIds(), c.requested) << c.name;
    EXPECT_FALSE(rig.adOnScreen()) << c.name;
    EXPECT_EQ(rig.provider->imaAdsManager(), nullptr) << c.name << ": a stale answer is not kept";
    EXPECT_EQ(rig.contentPlayer->rate(), 1) << c.name << ": the content was never paused for it";
    EXPECT_EQ(rig.outcomes, std::vector<std::string>(c.sessionStop ? 0 : 1, "adsShowed")) << c.name;
  }
}

TEST_F(ProviderTest, AStaleAnswerDoesNotTakeOverTheNextBreak) {
  engine->setFaultPlan([](std::size_t, const platform::InlineAdRequest&) {
    return platform::AdFaults{.loadLatencySeconds = 2};
  });
  // With 15 s and one ad allowed, each break takes a single 10 s ad: a in the first, b in the
  // second.
  prepareBreak(15, 1, pool({{"a", 10}, {"b", 10}}));
  provider->showAds();  // a is requested at 0 and answers at 2
  queue.advance(0.5);
  provider->stopAllAds();
  queue.advance(0.5);
  provider->showAds();  // b is requested at 1 and answers at 3
  // At 2.5 s, a's stale answer (due at 2 s) has come and shows nothing; b's answer, due at 3 s, is
  // still pending.
  queue.advance(1.5);
  EXPECT_FALSE(adOnScreen());
  queue.advance(1);
  ASSERT_TRUE(currentAd());
  EXPECT_EQ(currentAd()->ad().id, "b");
  EXPECT_TRUE(adOnScreen());
  // b started at 3 s and is 10 s long, so by 23.5 s both breaks have reported: one outcome from
  // the stop, one from b's end.
  queue.advance(20);
  EXPECT_EQ(outcomes, (std::vector<std::string>{"adsShowed", "adsShowed"}));
}

TEST(IMAAdsProviderBreak, AFailedAdCountsAsDoneAndTheBreakEndsByItsBudget) {
  struct Case {
    std::string name;
    platform::AdFaults firstAdFaults;
    std::string firstAd;
    int contentPlays;  // during the break
  };
  // Only the first request gets the row's fault, and b loads normally. The third row's document is
  // a wrapper instead of an inline ad.
  const Case cases[] = {
      {"ad error mid-ad", {.errorAtSeconds = 3}, adstest::adElement("a", 10), 0},
      {"loading failure", {.failLoading = true}, adstest::adElement("a", 10), 0},
      {"unplayable document", {}, "<Ad id=\"a\"><Wrapper><VASTAdTagURI>http://x</VASTAdTagURI></Wrapper></Ad>", 0},
  };
  for (const auto& c : cases) {
    MainQueue::main().resetManual();
    ProviderRig rig;
    rig.engine->setFaultPlan([&](std::size_t index, const platform::InlineAdRequest&) {
      return index == 0 ? c.firstAdFaults : platform::AdFaults{};
    });
    rig.provider->setVideoType(VideoType::vod);
    rig.provider->setTargetDuration(20);
    rig.provider->setMaxPods(3);
    rig.provider->addNewVast({tolvere::TolvereVast::create(c.firstAd, 10), ad("b", 10)});
    // addNewVast() records its own pool outcome; clearing it leaves only the break's outcomes to
    // check.
    rig.outcomes.clear();
    rig.provider->showAds();
    // At 5 s, a has failed in every row, b is current and the content has not been played in
    // between.
    MainQueue::main().advance(5);
    EXPECT_EQ(rig.contentPlayer->playCount(), c.contentPlays) << c.name;
    ASSERT_TRUE(rig.currentAd()) << c.name;
    EXPECT_EQ(rig.currentAd()->ad().id, "b") << c.name << ": the next ad follows at once";
    MainQueue::main().advance(60);
    EXPECT_EQ(rig.engine->requestedAdIds().size(), 2u) << c.name;
    EXPECT_EQ(rig.outcomes, std::vector<std::string>{"adsShowed"}) << c.name;
    EXPECT_FALSE(rig.adOnScreen()) << c.name;
  }
}

// An engine that does not answer an ad request: once the start deadline has passed the ad counts as
// failed, the next one is asked for, and the break ends by its count and budget. On-demand content
// waits paused from the first time-out on. The late answers are stale and never play.
TEST(IMAAdsProviderBreak, AnAdThatNeverStartsIsAnAdError) {
  constexpr double deadline = tolvere::IMAAdsProvider::adStartDeadlineSeconds;
  struct Case {
    std::string name;
    std::size_t silentRequests;  // the first ones, answered only after 600 s
    double endsAt;
  };
  // With all three requests silent, each ad times out after one deadline, so the break ends at 3 ×
  // deadline. With only a silent, b and c play 10 s each after the first time-out, so it ends at
  // deadline + 20.
  const Case cases[] = {
      {"the engine never answers", 3, 3 * deadline},
      {"only the first ad gets no answer", 1, deadline + 20},
  };
  for (const auto& c : cases) {
    MainQueue::main().resetManual();
    ProviderRig rig;
    rig.engine->setFaultPlan([&](std::size_t index, const platform::InlineAdRequest&) {
      return platform::AdFaults{.loadLatencySeconds = index < c.silentRequests ? 600.0 : 0.0};
    });
    rig.provider->setVideoType(VideoType::vod);
    rig.contentPlayer->play();
    rig.prepareBreak(30, 3, pool({{"a", 10}, {"b", 10}, {"c", 10}}));
    rig.provider->showAds();
    // Just before the deadline only a has been asked for. 0.2 s later, 0.1 s past it, b is
    // requested and the on-demand content is paused.
    MainQueue::main().advance(deadline - 0.1);
    EXPECT_EQ(rig.engine->requestedAdIds(), std::vector<std::string>{"a"}) << c.name;
    MainQueue::main().advance(0.2);
    EXPECT_EQ(rig.engine->requestedAdIds(), (std::vector<std::string>{"a", "b"})) << c.name;
    EXPECT_EQ(rig.contentPlayer->rate(), 0) << c.name << ": no content under the break";

    // This lands 0.1 s before endsAt, since deadline + 0.1 + (endsAt − deadline − 0.2) = endsAt −
    // 0.1; the next 0.2 s crosses it.
    MainQueue::main().advance(c.endsAt - deadline - 0.2);
    EXPECT_TRUE(rig.outcomes.empty()) << c.name;
    MainQueue::main().advance(0.2);
    EXPECT_EQ(rig.outcomes, std::vector<std::string>{"adsShowed"}) << c.name;
    EXPECT_EQ(rig.engine->requestedAdIds(), (std::vector<std::string>{"a", "b", "c"})) << c.name;
    EXPECT_EQ(rig.contentPlayer->rate(), 1) << c.name;

    // 700 s more passes the 600 s answers to the silent requests; they show nothing and report
    // nothing new.
    MainQueue::main().advance(700);
    EXPECT_FALSE(rig.adOnScreen()) << c.name;
    EXPECT_EQ(rig.outcomes, std::vector<std::string>{"adsShowed"}) << c.name;
    EXPECT_EQ(rig.contentPlayer->rate(), 1) << c.name;
  }
}

// The break allows 30 s and 2 ads, but only one 10 s ad is pooled. After it, 20 s and one ad
// remain, so the break waits open.
TEST_F(ProviderTest, ABreakWhosePoolRanDryPlaysOnWhenAdsArrive) {
  prepareBreak(30, 2, pool({{"a", 10}}));
  provider->showAds();
  queue.advance(15);
  EXPECT_EQ(outcomes, std::vector<std::string>{"notEnoughAds(0, 0)"});
  EXPECT_TRUE(provider->adInProgress());
  EXPECT_FALSE(adOnScreen());

  // An ad that arrives while the break waits is reported loaded and plays in the same break, using
  // its last allowed ad.
  provider->addNewVast({ad("b", 10)});
  EXPECT_EQ(outcomes.back(), "adsLoaded");
  queue.advance(1);
  ASSERT_TRUE(currentAd());
  EXPECT_EQ(currentAd()->ad().id, "b");
  queue.advance(20);
  EXPECT_EQ(outcomes.back(), "adsShowed");
  EXPECT_EQ(engine->requestedAdIds(), (std::vector<std::string>{"a", "b"}));
}

TEST(IMAAdsProviderBreak, AdsArrivingAfterTheDryBreakWasStoppedWaitForTheNextOne) {
  // The dry break is stopped both ways. After either stop, an ad that arrives goes to the pool for
  // a later break and is not requested.
  for (bool sessionStop : {false, true}) {
    MainQueue::main().resetManual();
    ProviderRig rig;
    rig.prepareBreak(30, 2, pool({}));
    rig.provider->showAds();
    sessionStop ? rig.provider->stop() : rig.provider->stopAllAds();
    rig.provider->addNewVast({ad("b", 10)});
    MainQueue::main().advance(20);
    EXPECT_TRUE(rig.engine->requestedAdIds().empty()) << (sessionStop ? "stop()" : "stopAllAds()");
    EXPECT_EQ(rig.poolIds(), (std::vector<std::string>{"b"}));
  }
}

// When the pool runs dry with time and ads left, however the last ad ended, on-demand content waits
// paused under the cover for more ads and plays again only when the break ends.
TEST(IMAAdsProviderBreak, OnDemandContentWaitsForMoreAdsPaused) {
  struct Case {
    std::string name;
    platform::AdFaults faults;
  };
  // The rows end the only ad by completion, by a mid-ad error, by media that stays loading 60 s,
  // and by a load failure; every one leads to the same paused wait.
  const Case cases[] = {
      {"the only ad completes", {}},
      {"the only ad fails while playing", {.errorAtSeconds = 3}},
      {"the only ad's media never loads", {.mediaLatencySeconds = 60}},
      {"the only ad fails to load", {.failLoading = true}},
  };
  for (const auto& c : cases) {
    MainQueue::main().resetManual();
    ProviderRig rig;
    rig.engine->setFaultPlan([&](std::size_t, const platform::InlineAdRequest&) { return c.faults; });
    rig.provider->setVideoType(VideoType::vod);
    rig.contentPlayer->play();
    rig.prepareBreak(30, 3, pool({{"a", 10}}));
    rig.provider->showAds();
    MainQueue::main().advance(20);
    EXPECT_EQ(rig.outcomes, std::vector<std::string>{"notEnoughAds(0, 0)"}) << c.name;
    EXPECT_TRUE(rig.provider->adInProgress()) << c.name;
    EXPECT_EQ(rig.contentPlayer->rate(), 0) << c.name << ": no content under the cover";
    EXPECT_EQ(rig.contentPlayer->playCount(), 1) << c.name << ": only the play before the break";

    // Only ending the break lets the content play again.
    rig.provider->stopAllAds();
    EXPECT_EQ(rig.outcomes.back(), "adsShowed") << c.name;
    EXPECT_EQ(rig.contentPlayer->rate(), 1) << c.name;
  }
}

// An engine whose stopped ad goes on reporting: its late end or error must not advance the next
// break, nor touch the content.
TEST(IMAAdsProviderBreak, ReportsOfAnEarlierAdControllerAreIgnored) {
  struct Case {
    std::string name;
    platform::AdFaults stoppedAdFaults;
  };
  // The late reports come from ad a after its stop: its own end, an error at 5 s, or media loading
  // at 2.5 s.
  const Case cases[] = {
      {"its end comes at its own time", {.reportsAfterDestroy = true}},
      {"its error comes while the next ad plays", {.errorAtSeconds = 5, .reportsAfterDestroy = true}},
      {"its media loads late", {.mediaLatencySeconds = 2.5, .reportsAfterDestroy = true}},
  };
  for (const auto& c : cases) {
    MainQueue::main().resetManual();
    ProviderRig rig;
    rig.engine->setFaultPlan([&](std::size_t index, const platform::InlineAdRequest&) {
      return index == 0 ? c.stoppedAdFaults : platform::AdFaults{};
    });
    rig.provider->setVideoType(VideoType::vod);
    rig.contentPlayer->play();
    // With 15 s and one ad allowed, b's 20 s do not fit. The first break takes a, and b is left
    // for the second break of 30 s.
    rig.prepareBreak(15, 1, pool({{"a", 10}, {"b", 20}}));
    rig.provider->showAds();
    MainQueue::main().advance(2);
    rig.provider->stopAllAds();
    MainQueue::main().advance(1);
    rig.provider->setTargetDuration(30);
    rig.provider->setMaxPods(1);
    rig.provider->showAds();
    MainQueue::main().advance(1);
    ASSERT_TRUE(rig.currentAd()) << c.name;
    ASSERT_EQ(rig.currentAd()->ad().id, "b") << c.name;

    // Past everything the stopped ad had planned: the next break plays on, the content stays paused.
    MainQueue::main().advance(12);
    EXPECT_TRUE(rig.adOnScreen()) << c.name;
    EXPECT_EQ(rig.currentAd()->ad().id, "b") << c.name;
    EXPECT_EQ(rig.contentPlayer->rate(), 0) << c.name;
    EXPECT_EQ(rig.outcomes, std::vector<std::string>{"adsShowed"}) << c.name;

    // b was requested at 3 s and is 20 s long, so it has ended by 26 s. Only then does the second
    // break report and the content play.
    MainQueue::main().advance(10);
    EXPECT_EQ(rig.outcomes, (std::vector<std::string>{"adsShowed", "adsShowed"})) << c.name;
    EXPECT_EQ(rig.engine->requestedAdIds(), (std::vector<std::string>{"a", "b"})) << c.name;
    EXPECT_EQ(rig.contentPlayer->rate(), 1) << c.name;
  }
}
