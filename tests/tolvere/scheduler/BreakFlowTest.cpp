/*
 * Checks how the scheduler turns timed events into ad breaks, judged by the calls the rig's
 * provider records, the flags the scheduler leaves and whether the cover over the video is shown.
 * A table of midroll flows runs through the rig's Flow fixture. The single tests cover what a
 * table can't hold: a break still waiting for its ads, ad settings from the stream configuration,
 * stop(), outcomes told on another thread, NaN and infinite times, and a scheduler with no
 * provider. Checks made before settle() or queue.drain() see the state before queued work has run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <thread>

#include "SchedulerRig.h"

using namespace schedtest;

// Each case sends its events in order, with the provider first holding the listed ads, then
// compares the provider's calls and the paths of the ad requests. The held stock decides whether a
// start asks for more: 20 held against a 30-second break gives showAds then addNewVast(1), while
// 40 held gives showAds alone. Repeated prepares and starts are taken once. A start under three
// seconds is ignored unless a skip set a minimum at or below it: 2 takes 2.5, 5 ignores 4. A
// prepare or a cut break clears that minimum.
INSTANTIATE_TEST_SUITE_P(
    Midrolls, Flow,
    ::testing::Values(
        FlowCase{"PreparedThenStarted",
                 {},
                 {on(prepareIn(10, 30, "/pair")), on(startOf(30, "/pair"))},
                 {"addNewVast(2)", "showAds(30, 2)"},
                 {"/pair"},
                 showing,
                 true},
        FlowCase{"RepeatedPreparesAndStartsAreTakenOnce",
                 {},
                 {on(prepareIn(10, 30, "/pair")), on(prepareIn(9, 30, "/pair")), on(startOf(30, "/pair")),
                  on(startOf(30, "/pair"))},
                 {"addNewVast(2)", "showAds(30, 2)"},
                 {"/pair"},
                 showing,
                 true},
        FlowCase{"APrepareAsksUntilThePoolCoversTheBreak",
                 {},
                 {on(prepareIn(10, 30, "/ten", 5))},
                 {"addNewVast(1)", "addNewVast(1)", "addNewVast(1)", "addNewVast(1)"},
                 {"/ten", "/ten", "/ten", "/ten"},
                 "preparationStarted"},
        FlowCase{"AStartWithoutPrepareWaitsForItsAdsThenShowsThem",
                 {},
                 {on(startOf(30))},
                 {"addNewVast(1)", "showAds(30, 2)"},
                 {"/ads"},
                 showing,
                 true},
        FlowCase{"AStartWithTooFewAdsHeldShowsThemAndAsksForMore",
                 {{"held", 20}},
                 {on(startOf(30, "/ten"))},
                 {"showAds(30, 2)", "addNewVast(1)"},
                 {"/ten"},
                 showing,
                 true},
        FlowCase{"AStartWithEnoughAdsHeldAsksForNothing",
                 {{"held", 40}},
                 {on(startOf(30))},
                 {"showAds(30, 2)"},
                 {},
                 showing,
                 true},
        FlowCase{"AWaitingBreakIsShownWithWhatThereIs",
                 {},
                 {on(startOf(30, "/ten"))},
                 {"addNewVast(1)", "showAds(30, 2)", "addNewVast(1)"},
                 {"/ten", "/ten"},
                 showing,
                 true},
        FlowCase{"AStartBelowThreeSecondsIsIgnored", {{"held", 40}}, {on(startOf(2.5))}, {}, {}, ""},
        FlowCase{"AMinimumOfTwoAfterASkipTakesIt",
                 {{"held", 40}},
                 {told(stopAdsLoadingAfterSkip(2)), on(startOf(2.5))},
                 {"showAds(2.5, 2)"},
                 {},
                 showing,
                 true},
        FlowCase{"AMinimumOfFiveAfterASkipIgnoresFour",
                 {{"held", 40}},
                 {told(stopAdsLoadingAfterSkip(5)), on(startOf(4))},
                 {},
                 {},
                 ""},
        FlowCase{"APrepareClearsTheMinimum",
                 {},
                 {told(stopAdsLoadingAfterSkip(5)), on(prepareIn(10, 4)), on(startOf(4))},
                 {"addNewVast(1)", "showAds(4, 2)"},
                 {"/ads"},
                 showing,
                 true},
        FlowCase{"ACutBreakClearsTheMinimum",
                 {{"held", 40}, {"more", 40}},
                 {on(startOf(30)), told(stopAdsLoadingAfterSkip(5)), on(waitFor(20)), on(startOf(4))},
                 {"showAds(30, 2)", "stopAllAds", "setVolume", "showAds(4, 2)"},
                 {},
                 showing,
                 true,
                 1},
        FlowCase{"TheProviderEndsTheBreak",
                 {{"held", 40}},
                 {on(startOf(30)), breakEnds()},
                 {"showAds(30, 2)", "setVolume"},
                 {},
                 "",
                 false,
                 1},
        FlowCase{"AWaitCutsARunningBreakShort",
                 {{"held", 40}},
                 {on(startOf(30)), on(waitFor(20))},
                 {"showAds(30, 2)", "stopAllAds", "setVolume"},
                 {},
                 "",
                 false,
                 1},
        FlowCase{"AStopAdStopsTheBreakTwice",
                 {{"held", 40}},
                 {on(startOf(30)), on(stopAdNow())},
                 {"showAds(30, 2)", "stopAllAds", "setVolume", "stopAllAds", "setVolume"},
                 {},
                 "",
                 false,
                 2},
        FlowCase{"AStartWithoutDurationCutsTheBreakAndIsIgnored",
                 {{"held", 40}, {"more", 40}},
                 {on(startOf(30)), on({EventType::start, std::nullopt, 2, "/ads", 0.0})},
                 {"showAds(30, 2)", "stopAllAds", "setVolume"},
                 {},
                 "",
                 false,
                 1},
        FlowCase{"TheBreakAfterACutIsTaken",
                 {{"held", 40}, {"more", 40}},
                 {on(startOf(30)), on(waitFor(20)), on(startOf(30))},
                 {"showAds(30, 2)", "stopAllAds", "setVolume", "showAds(30, 2)"},
                 {},
                 showing,
                 true,
                 1},
        FlowCase{"AnEventWithoutDurationLeavesAPreparationAlone",
                 {},
                 {on(prepareIn(10, 30)), on(waitFor(20))},
                 {"addNewVast(1)"},
                 {"/ads"},
                 "preparationStarted"},
        FlowCase{"NotEnoughAdsWhileNothingWaitsOnlyAsksForMore",
                 {{"held", 40}},
                 {on(startOf(30, "/ten")), breakEnds(), told(notEnoughAds(1, 10))},
                 {"showAds(30, 2)", "setVolume", "addNewVast(1)", "addNewVast(1)"},
                 {"/ten", "/ten"},
                 "",
                 false,
                 1},
        FlowCase{"AdsLoadedWhileNothingWaitsShowsNothing", {}, {told(adsLoaded())}, {}, {}, ""},
        FlowCase{"FirstAdLoadedWithoutAPreparationDoesNothing", {}, {told(firstAddLoaded(1, 10))}, {}, {}, ""},
        FlowCase{"FirstAdLoadedWhileShowingChangesNothing",
                 {{"held", 40}},
                 {on(startOf(30)), told(firstAddLoaded(1, 40))},
                 {"showAds(30, 2)"},
                 {},
                 showing,
                 true}),
    flowName);

TEST_F(SchedulerRig, ABreakWaitingForItsAdsIsLeftAloneByAnEventWithoutDuration) {
  sendUnsettled(startOf(30));
  // With no ads held and nothing settled yet, the start only marks the break as waiting for its
  // ads.
  EXPECT_EQ(flags(), "preparationStarted showAdsAfterLoad startEventRecived");
  // A wait with a duration cuts a running break (AWaitCutsARunningBreakShort), but a waiting break
  // keeps its flags unchanged.
  sendUnsettled(waitFor(20));
  EXPECT_EQ(flags(), "preparationStarted showAdsAfterLoad startEventRecived");
  EXPECT_TRUE(provider->calls.empty());
  // A stop ends it through the provider all the same; its late ads only fill the pool.
  sendUnsettled(stopAdNow());
  // The stop clears every flag at once, before the queued ad request has run.
  EXPECT_EQ(flags(), "");
  settle();
  EXPECT_EQ(flags(), "");
  // The stop reaches the provider first; the request made for the waiting break comes after it and
  // shows nothing.
  EXPECT_EQ(provider->calls, (std::vector<std::string>{"stopAllAds", "setVolume", "addNewVast(1)"}));
}

TEST_F(SchedulerRig, FirstAdLoadedShowsAWaitingBreakAndKeepsItWaiting) {
  sendUnsettled(startOf(30));
  // The break is shown right away with what has loaded, yet it stays marked as waiting
  // (showAdsAfterLoad stays set).
  provider->tell(firstAddLoaded(1, 10));
  EXPECT_EQ(flags(), "adsInProgress preparationStarted showAdsAfterLoad startEventRecived");
  EXPECT_EQ(provider->calls, (std::vector<std::string>{"showAds(30, 2)"}));
  settle();
  // The cover goes up only once the queued work has run.
  EXPECT_TRUE(coverShown());
}

TEST_F(SchedulerRig, TheBreakTakesTheMidrollAdSettingsAndTheEventsBudget) {
  auto config = streamConfig();
  scheduler->setStreamConfig(config);
  // The stream configuration supplies the VAST URL, resolved against the rig's origin. The prepare
  // supplies 45 seconds and 3 pods, which become the provider's target duration and pod limit and
  // the current event's duration.
  send(prepareIn(10, 45, "/ads", 3));
  EXPECT_EQ(provider->targetDuration(), 45);
  EXPECT_EQ(provider->maxPods(), 3);
  ASSERT_TRUE(provider->adCofig());
  EXPECT_EQ(provider->adCofig()->vastUrl(), origin.url("/ads"));
  EXPECT_EQ(scheduler->currentEvent->duration(), 45.0);
}

TEST_F(SchedulerRig, WithoutAStreamConfigurationABreakHasNoAdSettings) {
  // With no stream configuration set, a prepare with no path and a pod count of 0 leaves the
  // provider with no ad config and zero pods.
  send(prepareIn(10, 30, std::nullopt, 0));
  EXPECT_FALSE(provider->adCofig());
  EXPECT_EQ(provider->maxPods(), 0);
}

// Changed on purpose: stop() used to stop the provider alone and leave the break showing, its
// cover up. Now the break ends there, as a break cut short does, though the provider is only
// stopped: whether the content plays is the host's to decide.
TEST_F(SchedulerRig, StopEndsTheBreakUnderWay) {
  provider->fill({{"held", 40}});
  send(startOf(30));
  scheduler->stop();
  settle();
  // With 40 held, the 30-second break shows at once. stop() then reaches the provider as stop, not
  // as the stopAllAds and setVolume of a cut. Even so, the flags clear, the cover comes down and
  // the behaviour hears adFinished.
  EXPECT_EQ(provider->calls, (std::vector<std::string>{"showAds(30, 2)", "stop"}));
  EXPECT_EQ(flags(), "");
  EXPECT_FALSE(coverShown());
  EXPECT_EQ(behaviour->calls, (std::vector<std::string>{"adFinished"}));
}

TEST_F(SchedulerRig, StopLeavesABreakBeingPreparedToLoadAfreshAtItsStart) {
  send(prepareIn(10, 30));
  EXPECT_EQ(flags(), "preparationStarted");
  // A break that is only being prepared is dropped: the flags clear and the behaviour is never
  // called.
  scheduler->stop();
  EXPECT_EQ(flags(), "");
  EXPECT_TRUE(behaviour->calls.empty()) << "no break was taken";
}

TEST_F(SchedulerRig, AnOutcomeReportedOnAnotherThreadWaitsForTheMainQueue) {
  send(prepareIn(10, 30));
  std::thread([this] { provider->tell(stopAdsLoadingAfterSkip(5)); }).join();
  // The thread has finished by this line, yet the minimum stays unset until the rig's main queue
  // is drained, so the outcome is applied there.
  EXPECT_FALSE(scheduler->minimumLoadingTime);
  queue.drain();
  EXPECT_EQ(scheduler->minimumLoadingTime, 5);
}

TEST_F(SchedulerRig, NumbersThatAreNoNumbersLeadNowhere) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  provider->fill({{"held", 40}});
  sendAll({waitFor(nan), prepareIn(nan, nan, std::nullopt), startOf(nan, std::nullopt)});
  // Each NaN time still asks for slow polling, yet no notice goes up, the provider is never called
  // and only preparationStarted is left from the prepare.
  EXPECT_EQ(polling, (std::vector<std::string>{"slow", "slow", "slow"}));
  EXPECT_FALSE(notice());
  EXPECT_TRUE(provider->calls.empty());
  EXPECT_EQ(flags(), "preparationStarted");

  // An endless break is taken: the provider's budget and ad count end it.
  send(stopAdNow());
  // Once stopAdNow has cleared that preparation, an infinite start is shown with inf as its
  // duration.
  send(startOf(std::numeric_limits<double>::infinity()));
  EXPECT_NE(std::find(provider->calls.begin(), provider->calls.end(), "showAds(inf, 2)"), provider->calls.end());
  EXPECT_EQ(flags(), showing);
}

TEST_F(SchedulerRig, WithoutAProviderBreaksComeToNothingAndEnd) {
  // This scheduler has no provider attached and is watched by a recording behaviour wired to its
  // event handler.
  auto bare = tolvere::TolvereScheduler::create();
  bare->start();
  auto watcher = RecordingBehaviour::create(bare->timedEventOccured);
  bare->behavaiour = watcher;
  bare->setStreamConfig(streamConfig(1));
  // This configuration makes a preroll active at once.
  EXPECT_TRUE(bare->isPrerollActive);
  settle();
  // Its ads have nowhere to go, so nothing can show the preroll.
  EXPECT_FALSE(bare->isPrerollActive);

  auto handler = bare->timedEventOccured;
  // A wait and a 30-second start go in through the handler. The start is not recorded, the
  // behaviour's calls are ignoreEvents and two adFinished, and nothing is added to the video view.
  handler(eventOf(waitFor(3)));
  handler(eventOf(startOf(30)));
  settle();
  EXPECT_FALSE(bare->startEventRecived);
  EXPECT_EQ(watcher->calls, (std::vector<std::string>{"ignoreEvents", "adFinished", "adFinished"}));
  EXPECT_TRUE(videoView->subviews().empty());
  bare->stop();
}
