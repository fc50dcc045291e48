/*
 * Checks how the scheduler ends or recovers a break that cannot get ads: a failed or empty VAST
 * answer, a missing VAST URL, a pool that runs dry during a break, and a preroll that fails. The
 * Flow rows feed events to the rig's recording provider and compare the provider calls, requested
 * paths and flags left afterwards. The fixed tests drive the scheduler directly, using
 * sendUnsettled and a later settle() to choose when queued answers arrive, and check the simulated
 * content player's rate, volume and pause count after a failure.
 */
#include <gtest/gtest.h>

#include "SchedulerRig.h"

using namespace schedtest;
using tolvere::VideoType;

namespace {

// The provider calls a given-up break ends with: every ad stopped, then the volume set back. The
// rows for a failed request or a missing URL expect exactly this pair and nothing loaded before
// it.
const std::vector<std::string> givenUp = {"stopAllAds", "setVolume"};

}  // namespace

// A break that waits for ads no request can bring any more ends as the provider ends any break.
INSTANTIATE_TEST_SUITE_P(
    WaitingBreaks, Flow,
    ::testing::Values(
        FlowCase{"AFailedRequest", {}, {on(startOf(30, "/gone"))}, givenUp, {"/gone"}, "", false, 1},
        FlowCase{"NoVastUrl", {}, {on(startOf(30, std::nullopt))}, givenUp, {}, "", false, 1},
        FlowCase{"TwoAnswersWithoutAds",
                 {},
                 {on(startOf(30, "/empty"))},
                 {"addNewVast(0)", "addNewVast(0)", "stopAllAds", "setVolume"},
                 {"/empty", "/empty"},
                 "",
                 false,
                 1},
        FlowCase{"APreparationStopsAskingAfterTwoAnswersWithoutAds",
                 {},
                 {on(prepareIn(10, 30, "/empty"))},
                 {"addNewVast(0)", "addNewVast(0)"},
                 {"/empty", "/empty"},
                 "preparationStarted"},
        FlowCase{"ItsStartThenGivesUpAtOnce",
                 {},
                 {on(prepareIn(10, 30, "/empty")), on(startOf(30, "/empty"))},
                 {"addNewVast(0)", "addNewVast(0)", "stopAllAds", "setVolume"},
                 {"/empty", "/empty"},
                 "",
                 false,
                 1},
        FlowCase{"AFailedPreparationGivesUpAtTheStart",
                 {},
                 {on(prepareIn(10, 30, "/gone")), on(startOf(30, "/gone"))},
                 givenUp,
                 {"/gone"},
                 "",
                 false,
                 1},
        FlowCase{"ARunningBreakWhosePoolRanDryAndCannotBeRefilled",
                 {{"held", 40}},
                 {on(startOf(30, "/gone")), told(notEnoughAds(0, 0))},
                 {"showAds(30, 2)", "stopAllAds", "setVolume"},
                 {"/gone"},
                 "",
                 false,
                 1},
        FlowCase{"ARunningBreakWhosePoolRanDryIsRefilled",
                 {{"held", 40}},
                 {on(startOf(30, "/ten")), told(notEnoughAds(0, 0))},
                 {"showAds(30, 2)", "addNewVast(1)"},
                 {"/ten"},
                 showing,
                 true},
        FlowCase{"TheNextBreakIsTakenAfterwards",
                 {},
                 {on(startOf(30, "/gone")), on(waitFor(20)), on(startOf(30))},
                 {"stopAllAds", "setVolume", "addNewVast(1)", "showAds(30, 2)"},
                 {"/ads", "/gone"},
                 showing,
                 true,
                 1},
        FlowCase{"AFailedReserveLeavesThePrerollAlone",
                 {},
                 {configured(1), on(prepareIn(10, 30, "/gone"))},
                 {"saveVolume", "addNewVast(1)", "showAds(30, 1)"},
                 {"/gone", "/preroll"},
                 "adsInProgress preparationStarted isPrerollActive startEventRecived",
                 true},
        FlowCase{"AFailedPrerollRequest",
                 {},
                 {configured(1, 30, "/gone")},
                 {"saveVolume", "stopAllAds", "setVolume", "setVolume"},
                 {"/gone"},
                 "",
                 false,
                 1},
        FlowCase{"APrerollWithoutVastUrl",
                 {},
                 {configured(1, 30, std::nullopt)},
                 {"saveVolume", "stopAllAds", "setVolume", "setVolume"},
                 {},
                 "",
                 false,
                 1},
        FlowCase{"TwoPrerollAnswersWithoutAds",
                 {},
                 {configured(1, 30, "/empty")},
                 {"saveVolume", "addNewVast(0)", "addNewVast(0)", "stopAllAds", "setVolume", "setVolume"},
                 {"/empty", "/empty"},
                 "",
                 false,
                 1}),
    flowName);

// Two requests are outstanding at once: the prepare's "/ads" and the start's "/gone". The failure
// of "/gone" alone must not end the break while "/ads" may still bring ads.
TEST_F(SchedulerRig, AFailedRequestWaitsForAnotherOneStillUnderWay) {
  sendUnsettled(prepareIn(10, 30, "/ads"));
  sendUnsettled(stopAdNow());
  sendUnsettled(startOf(30, "/gone"));
  // Nothing has been answered yet, so the start is only marked to be shown once ads load.
  EXPECT_EQ(flags(), "preparationStarted showAdsAfterLoad startEventRecived");
  // Whichever answer comes first, the break is shown with the ads of the one that succeeded.
  settle();
  // After both answers have arrived, the break is shown from the successful one rather than given
  // up.
  EXPECT_EQ(flags(), showing);
  EXPECT_EQ(provider->calls.back(), "showAds(30, 2)");
}

// On demand, a failed preroll must undo its pause. The rate is 1, the cover is down and
// isPrerollActive is cleared.
TEST_F(SchedulerRig, AFailedOnDemandPrerollLetsTheContentPlayAgain) {
  scheduler->setVideoType(VideoType::vod);
  scheduler->setStreamConfig(streamConfig(1, 30, "/gone"));
  settle();
  EXPECT_EQ(contentPlayer->rate(), 1.0f);
  EXPECT_FALSE(coverShown());
  EXPECT_FALSE(scheduler->isPrerollActive);
  // A pause followed by play proves that play is no longer held back, as it is while a preroll
  // runs.
  contentPlayer->pause();
  contentPlayer->play();
  EXPECT_EQ(contentPlayer->rate(), 1.0f);
}

// With no VAST URL the preroll is given up before the content is paused. pauseCount staying at 0
// shows it was never paused even briefly.
TEST_F(SchedulerRig, AnOnDemandPrerollWithoutVastUrlNeverPausesTheContent) {
  scheduler->setVideoType(VideoType::vod);
  scheduler->setStreamConfig(streamConfig(1, 30, std::nullopt));
  settle();
  EXPECT_EQ(contentPlayer->pauseCount(), 0);
  EXPECT_EQ(contentPlayer->rate(), 1.0f);
}

// Live content is muted at once inside setStreamConfig, before any settle. The failure then
// restores the 0.6 volume saved beforehand.
TEST_F(SchedulerRig, AFailedLivePrerollRestoresTheVolume) {
  contentPlayer->setVolume(0.6f);
  scheduler->setVideoType(VideoType::live);
  scheduler->setStreamConfig(streamConfig(1, 30, "/gone"));
  EXPECT_EQ(contentPlayer->volume(), 0.0f);
  settle();
  EXPECT_EQ(contentPlayer->volume(), 0.6f);
}

// showAds() may end the break before it returns: whatever shows a break marks it first, and
// nothing more is loaded for a break that has ended.
INSTANTIATE_TEST_SUITE_P(
    Showing, Flow,
    ::testing::Values(
        FlowCase{"AdsLoadedLeavesTheBreakEndedSoALaterWaitStopsNothing",
                 {},
                 {on(startOf(30)), on(waitFor(20))},
                 {"addNewVast(1)", "showAds(30, 2)", "setVolume"},
                 {"/ads"},
                 "",
                 false,
                 1,
                 true},
        FlowCase{"AStartWithTooFewAdsHeldAsksForNoMore",
                 {{"held", 20}},
                 {on(startOf(30, "/ten"))},
                 {"showAds(30, 2)", "setVolume"},
                 {},
                 "",
                 false,
                 1,
                 true},
        FlowCase{"NotEnoughAdsAsksForNoMore",
                 {},
                 {on(startOf(30, "/ten"))},
                 {"addNewVast(1)", "showAds(30, 2)", "setVolume"},
                 {"/ten"},
                 "",
                 false,
                 1,
                 true}),
    flowName);

// With endsAtOnce the provider ends the break inside its own showAds call. The preroll must still
// leave no flags and no cover behind.
TEST_F(SchedulerRig, APrerollThatEndsAtOnceLeavesNoCover) {
  provider->endsAtOnce = true;
  scheduler->setStreamConfig(streamConfig(1));
  settle();
  EXPECT_EQ(flags(), "");
  EXPECT_FALSE(coverShown());
}

// A provider swapped in after the preroll has ended and the scheduler has stopped must receive the
// stored stream settings without a preroll being started on it.
TEST_F(SchedulerRig, AProviderInstalledLaterGetsTheStreamSettingsWithoutAPreroll) {
  int closed = 0;
  scheduler->setCloseCompletion([&closed] { ++closed; });
  scheduler->setVideoType(VideoType::live);
  scheduler->setStreamConfig(streamConfig(1));
  settle();
  provider->endBreak();
  scheduler->stop();

  // A fresh provider with its own simulated fetcher. It holds no ads until fill() is called below.
  auto later = std::make_shared<RecordingProvider>(bundle, platform::SimulatedAdFetcher::create());
  scheduler->setAdsProvider(later);
  settle();
  // The configuration carries a preroll count of 1, yet the new provider receives no calls and is
  // not marked as preroll.
  EXPECT_TRUE(later->calls.empty());
  EXPECT_FALSE(later->isPreroll());
  ASSERT_TRUE(later->streamConfig());
  EXPECT_EQ(later->streamConfig()->prerollPods, 1);
  EXPECT_EQ(later->videoType(), VideoType::live);
  ASSERT_TRUE(later->closeCompletion());
  // Calling the completion the provider was handed reaches the scheduler's own close completion
  // exactly once.
  later->closeCompletion()();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(later->viewsManager(), scheduler->viewsManager());

  // It plays the breaks and reports to the scheduler.
  later->fill({{"held", 40}});
  // With 40 seconds held, the 30-second start is shown from the pool with no addNewVast. The end
  // of the break then clears every flag.
  send(startOf(30));
  EXPECT_EQ(later->calls, (std::vector<std::string>{"showAds(30, 2)"}));
  later->endBreak();
  EXPECT_EQ(flags(), "");
}
