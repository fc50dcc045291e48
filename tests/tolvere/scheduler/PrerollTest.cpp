/*
 * Exercises the preroll that the scheduler starts when it is given a stream configuration with a
 * positive preroll count. The behaviour is told to ignore events, a start event is made current,
 * and the provider loads and shows the preroll under a cover. Meanwhile on-demand content is
 * paused and live content is muted until the break ends. The Flow rows check how prepare, start,
 * wait and stop events sent during the preroll are handled, including the reserve VAST fetched for
 * a later break. The fixed tests check the budgeted event, the held content and how a reserve that
 * arrives late is kept.
 */
#include <gtest/gtest.h>

#include "SchedulerRig.h"

using namespace schedtest;
using tolvere::VideoType;

namespace {

using schedtest::PrintTo;

// Flags while a preroll is running and no event has been received during it.
const std::string prerollShowing = "adsInProgress preparationStarted isPrerollActive";
// Calls made to start a preroll: save the volume, add one loaded VAST, then show it with the
// 30-second budget.
const std::vector<std::string> prerollShown = {"saveVolume", "addNewVast(1)", "showAds(30, 1)"};
// The provider's own restoring step only consumes its preroll flag; the scheduler's restores.
const std::vector<std::string> prerollEndedAndRestored = {"saveVolume", "addNewVast(1)", "showAds(30, 1)", "setVolume",
                                                          "setVolume"};

}  // namespace

// A start during the preroll only fetches the reserve, and the preroll's end decides what follows.
// After a start of 3.1 s the content is restored. After 3.2 s a second break begins at once with
// the reserve, shown as showAds(3.2, 2). After a 4-second start and stopAdsLoadingAfterSkip(5) the
// content is restored again. A 2-second start takes the cover down while the preroll keeps
// running.
INSTANTIATE_TEST_SUITE_P(
    Prerolls, Flow,
    ::testing::Values(
        FlowCase{"NoPrerollCountAsksForNoPreroll", {}, {configured(std::nullopt)}, {}, {}, ""},
        FlowCase{"APrerollCountOfZeroAsksForNoPreroll", {}, {configured(0)}, {}, {}, ""},
        FlowCase{"APrerollIsLoadedAndShownUnderTheCover",
                 {},
                 {configured(1)},
                 prerollShown,
                 {"/preroll"},
                 prerollShowing,
                 true},
        FlowCase{"ThePrerollsEndRestoresTheContentAndTakesTheCoverDown",
                 {},
                 {configured(1), breakEnds()},
                 prerollEndedAndRestored,
                 {"/preroll"},
                 "",
                 false,
                 1},
        FlowCase{"OnlyTheFirstPrepareAsksForAReserve",
                 {},
                 {configured(1), on(prepareIn(10, 30, "/ads")), on(prepareIn(9, 30, "/ten"))},
                 prerollShown,
                 {"/ads", "/preroll"},
                 prerollShowing + " startEventRecived",
                 true},
        FlowCase{"AStartAsksForTheReserveAndStartsNothing",
                 {},
                 {configured(1), on(startOf(30, "/ten")), on(startOf(30, "/ads"))},
                 prerollShown,
                 {"/preroll", "/ten"},
                 prerollShowing + " startEventRecived",
                 true},
        FlowCase{"AShortStartTakesTheCoverDownWhileThePrerollGoesOn",
                 {},
                 {configured(1), on(startOf(2))},
                 prerollShown,
                 {"/ads", "/preroll"},
                 prerollShowing + " startEventRecived",
                 false},
        FlowCase{"AWaitDoesNotCutThePreroll",
                 {},
                 {configured(1), on(waitFor(30))},
                 prerollShown,
                 {"/preroll"},
                 prerollShowing,
                 true},
        FlowCase{"AStopAdEndsThePreroll",
                 {},
                 {configured(1), on(stopAdNow())},
                 {"saveVolume", "addNewVast(1)", "showAds(30, 1)", "stopAllAds", "setVolume", "setVolume"},
                 {"/preroll"},
                 "",
                 false,
                 1},
        FlowCase{"EndingAfterAStartOf3Point1Restores",
                 {},
                 {configured(1), on(startOf(3.1)), breakEnds()},
                 prerollEndedAndRestored,
                 {"/ads", "/preroll"},
                 "",
                 false,
                 1},
        FlowCase{"EndingAfterAStartOf3Point2GoesStraightOnWithTheReserve",
                 {},
                 {configured(1), on(startOf(3.2)), breakEnds()},
                 {"saveVolume", "addNewVast(1)", "showAds(30, 1)", "setVolume", "saveVolume", "addNewVast(1)",
                  "showAds(3.2, 2)"},
                 {"/ads", "/preroll"},
                 "adsInProgress preparationStarted startEventRecived",
                 true,
                 1},
        FlowCase{"ALongStartThatCannotBeTakenRestores",
                 {},
                 {configured(1), on(startOf(4)), told(stopAdsLoadingAfterSkip(5)), breakEnds()},
                 {"saveVolume", "addNewVast(1)", "showAds(30, 1)", "setVolume", "saveVolume", "setVolume"},
                 {"/ads", "/preroll"},
                 "",
                 false,
                 1},
        FlowCase{"EndingAfterAPrepareRestores",
                 {},
                 {configured(1), on(prepareIn(10, 30)), breakEnds()},
                 prerollEndedAndRestored,
                 {"/ads", "/preroll"},
                 "",
                 false,
                 1},
        FlowCase{"EndingAfterAWaitRestores",
                 {},
                 {configured(1), on(startOf(30)), on(waitFor(30)), breakEnds()},
                 prerollEndedAndRestored,
                 {"/ads", "/preroll"},
                 "",
                 false,
                 1},
        FlowCase{"TheReserveServesTheNextBreakWithoutARequest",
                 {},
                 {configured(1), on(prepareIn(10, 30, "/ads")), breakEnds(), on(prepareIn(10, 30, "/ten")),
                  on(startOf(30, "/ten"))},
                 {"saveVolume", "addNewVast(1)", "showAds(30, 1)", "setVolume", "setVolume", "addNewVast(1)",
                  "showAds(30, 2)"},
                 {"/ads", "/preroll"},
                 "adsInProgress preparationStarted startEventRecived",
                 true,
                 1},
        FlowCase{"EveryConfigurationWithAPrerollStartsItAgain",
                 {},
                 {configured(1), breakEnds(), configured(1)},
                 {"saveVolume", "addNewVast(1)", "showAds(30, 1)", "setVolume", "setVolume", "saveVolume",
                  "addNewVast(1)", "showAds(30, 1)"},
                 {"/preroll", "/preroll"},
                 prerollShowing,
                 true,
                 1}),
    flowName);

// The preroll is budgeted from the configuration: 3 pods and 45 seconds, asked of "/preroll". The
// behaviour receives only ignoreEvents, so its own breaks are suspended while the preroll runs.
TEST_F(SchedulerRig, APrerollBudgetsItsBreakAndSuspendsTheBehaviour) {
  auto config = streamConfig(3, 45);
  scheduler->setStreamConfig(config);
  EXPECT_EQ(provider->streamConfig()->prerollPods, 3);
  EXPECT_TRUE(provider->isPreroll());
  EXPECT_EQ(provider->targetDuration(), 45);
  EXPECT_EQ(provider->maxPods(), 3);
  EXPECT_EQ(provider->adCofig()->vastUrl(), origin.url("/preroll"));
  EXPECT_EQ(behaviour->calls, (std::vector<std::string>{"ignoreEvents"}));
  // The start event is current right after setStreamConfig, before any settle. It has no time to
  // the next ad, because it is due now.
  ASSERT_TRUE(scheduler->currentEvent);
  EXPECT_EQ(scheduler->currentEvent->type(), EventType::start);
  EXPECT_EQ(scheduler->currentEvent->duration(), 45.0);
  EXPECT_EQ(scheduler->currentEvent->maxPods(), 3);
  EXPECT_FALSE(scheduler->currentEvent->timeToNextAdd());
}

// A preroll count of 0 still hands the configuration to the provider. It leaves the behaviour
// untouched and makes no event current.
TEST_F(SchedulerRig, AConfigurationWithoutAPrerollOnlyReachesTheProvider) {
  scheduler->setStreamConfig(streamConfig(0));
  EXPECT_EQ(provider->streamConfig()->prerollPods, 0);
  EXPECT_TRUE(behaviour->calls.empty());
  EXPECT_FALSE(scheduler->currentEvent);
}

// While the on-demand preroll runs, play() is held back but an explicit rate is not. After the
// break, normal play at rate 1 comes back whatever the rate was during it.
TEST_F(SchedulerRig, OnDemandContentStaysPausedWhileThePrerollRuns) {
  scheduler->setVideoType(VideoType::vod);
  scheduler->setStreamConfig(streamConfig(1));
  // Paused after the current main-queue work.
  EXPECT_EQ(contentPlayer->rate(), 1.0f);
  settle();
  EXPECT_EQ(contentPlayer->rate(), 0.0f);
  // play() is held back here, so the rate stays at 0.
  contentPlayer->play();
  EXPECT_EQ(contentPlayer->rate(), 0.0f);
  contentPlayer->setRate(2.0f);
  EXPECT_EQ(contentPlayer->rate(), 2.0f);
  contentPlayer->pause();

  // Ending the break resumes at rate 1 even though the content was paused from rate 2.
  provider->endBreak();
  EXPECT_EQ(contentPlayer->rate(), 1.0f);
  contentPlayer->pause();
  contentPlayer->play();
  EXPECT_EQ(contentPlayer->rate(), 1.0f);
}

// The mute is immediate, and the end of the break restores the 0.8 volume that was saved before
// it.
TEST_F(SchedulerRig, LiveContentIsMutedWhileThePrerollRuns) {
  contentPlayer->setVolume(0.8f);
  scheduler->setVideoType(VideoType::live);
  scheduler->setStreamConfig(streamConfig(1));
  EXPECT_EQ(contentPlayer->volume(), 0.0f);
  settle();
  provider->endBreak();
  EXPECT_EQ(contentPlayer->volume(), 0.8f);
}

// With the stream kind unset, the preroll is still shown with its cover and flags. The content is
// neither paused nor muted.
TEST_F(SchedulerRig, APrerollBeforeTheStreamKindIsKnownNeitherPausesNorMutes) {
  contentPlayer->setVolume(0.8f);
  scheduler->setStreamConfig(streamConfig(1));
  settle();
  EXPECT_EQ(contentPlayer->volume(), 0.8f);
  EXPECT_EQ(contentPlayer->rate(), 1.0f);
  EXPECT_EQ(contentPlayer->pauseCount(), 0);
  EXPECT_TRUE(coverShown());
  EXPECT_EQ(flags(), "adsInProgress preparationStarted isPrerollActive");
}

namespace {

// The stream kind under test, and the name used for its instantiation.
struct HeldContentCase {
  const char* name;
  VideoType videoType;
};

class ContentAfterALongStart : public SchedulerRig, public ::testing::WithParamInterface<HeldContentCase> {};

}  // namespace

// A 3.2-second start turns the end of the preroll into a second break. The content stays held and
// covered through that break, and only the end of the second break restores 0.8 volume and rate 1.
TEST_P(ContentAfterALongStart, StaysHeldThroughTheFollowingBreakAndComesBackAfterIt) {
  contentPlayer->setVolume(0.8f);
  scheduler->setVideoType(GetParam().videoType);
  scheduler->setStreamConfig(streamConfig(1));
  settle();
  send(startOf(3.2));
  provider->endBreak();
  settle();
  // Held means muted or paused, so one check covers both live and on-demand content.
  auto held = [this] { return contentPlayer->volume() == 0.0f || contentPlayer->rate() == 0.0f; };
  EXPECT_TRUE(held());
  EXPECT_TRUE(coverShown());
  EXPECT_EQ(flags(), "adsInProgress preparationStarted startEventRecived");

  provider->endBreak();
  settle();
  EXPECT_EQ(contentPlayer->volume(), 0.8f);
  EXPECT_EQ(contentPlayer->rate(), 1.0f);
  EXPECT_FALSE(coverShown());
}

// The name generator converts the C string to std::string, because gtest requires a std::string
// name.
INSTANTIATE_TEST_SUITE_P(Kinds, ContentAfterALongStart,
                         ::testing::Values(HeldContentCase{"OnDemand", VideoType::vod},
                                           HeldContentCase{"Live", VideoType::live}),
                         [](const auto& info) { return std::string(info.param.name); });

// The prepare's answer is left unsettled, so the reserve arrives only after the preroll has ended.
// It is kept in reserveVast and not in loadedVast.
TEST_F(SchedulerRig, AReserveThatArrivesAfterThePrerollWaitsForTheNextPreroll) {
  scheduler->setStreamConfig(streamConfig(1));
  settle();
  sendUnsettled(prepareIn(10, 30, "/ads"));
  provider->endBreak();
  settle();
  EXPECT_EQ(scheduler->reserveVast.size(), 1u);
  EXPECT_TRUE(scheduler->loadedVast.empty());

  // While it is held no reserve is asked for; it joins the loaded ads when that preroll ends.
  scheduler->setStreamConfig(streamConfig(1));
  settle();
  send(prepareIn(10, 30, "/ten"));
  // While the reserve is held, the second preroll's prepare requests nothing, so "/ten" never
  // appears.
  EXPECT_EQ(requestedPaths(), (std::vector<std::string>{"/ads", "/preroll", "/preroll"}));
  provider->endBreak();
  // The end of that second preroll moves the held reserve into the loaded ads.
  EXPECT_TRUE(scheduler->reserveVast.empty());
  EXPECT_EQ(scheduler->loadedVast.size(), 1u);
}
