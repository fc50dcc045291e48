/*
 * Checks what timed events do besides taking a break. That covers the debug fields written to the
 * shared TolvereLogs and posted as notifications, the polling speed asked for, the pre-ad notice
 * with its countdown, text and corner, ticks passed through the behaviour, and callbacks that
 * outlive the scheduler. Each parameterised table sends its events through the rig and compares
 * recorded state, and noticeSettings builds the notice settings that the tables vary.
 */
#include <gtest/gtest.h>

#include <any>
#include <optional>
#include <string>
#include <vector>

#include "SchedulerRig.h"
#include "platform/foundation/NotificationCenter.h"
#include "tolvere/log/TolvereLogs.h"
#include "tolvere/overlays/ViewsManager.h"

using namespace schedtest;
using tolvere::PreAdNotification;
using tolvere::TolvereLogs;

namespace {

using schedtest::PrintTo;

// Only the timer flag and the countdown are set here; a nullopt leaves that field unset.
std::shared_ptr<PreAdNotification> noticeSettings(std::optional<bool> showTimer,
                                                  std::optional<std::int64_t> timerCount) {
  auto notice = PreAdNotification::create();
  notice->showTimer = showTimer;
  notice->timerCount = timerCount;
  return notice;
}

// One event and what it should leave in the logs, where nullopt means the field is cleared. For
// example, a prepare in 10 seconds for 25 leaves 10 and 25, and a start of 2 leaves 0 and 2.
struct DebugCase {
  const char* name;
  EventLine event;
  std::optional<double> nextQueTime;
  std::optional<double> adPos;
};

class DebugFields : public SchedulerRig, public ::testing::WithParamInterface<DebugCase> {};

}  // namespace

TEST_P(DebugFields, EachEventWritesTheTimeToTheBreakThenItsDuration) {
  // Both fields start at 99, so a field the event clears is seen as cleared rather than as never
  // written.
  TolvereLogs::shared()->setNextQueTime(99);
  TolvereLogs::shared()->setAdPos(99);
  std::vector<std::string> posted;
  auto& center = platform::NotificationCenter::defaultCenter();
  // Collects the log text from each debug update posted while the event is sent.
  auto id = center.addObserver(tolvere::updeteDebugInfo, nullptr, [&posted](const platform::Notification& note) {
    posted.push_back(std::any_cast<std::string>(note.userInfo.at(tolvere::tolvereLogsKey)));
  });
  send(GetParam().event);
  center.removeObserver(id);

  EXPECT_EQ(TolvereLogs::shared()->nextQueTime(), GetParam().nextQueTime);
  EXPECT_EQ(TolvereLogs::shared()->adPos(), GetParam().adPos);
  // One notification per field, the time to the break first: the duration is still the old one.
  ASSERT_GE(posted.size(), 2u);
  EXPECT_NE(posted[0].find("99.0"), std::string::npos) << posted[0];
  // The second notification already matches the final description, with both fields updated.
  EXPECT_EQ(posted[1], TolvereLogs::shared()->getDescription());
}

INSTANTIATE_TEST_SUITE_P(Events, DebugFields,
                         ::testing::Values(DebugCase{"wait", waitFor(30), 30.0, std::nullopt},
                                           DebugCase{"prepare", prepareIn(10, 25, std::nullopt), 10.0, 25.0},
                                           DebugCase{"start", startOf(2, std::nullopt), 0.0, 2.0},
                                           DebugCase{"stopAd", stopAdNow(), std::nullopt, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// A null notice leaves the stream configuration without pre-ad notification settings. The polling
// list holds each speed asked for, in order, and is empty when none was asked for.
struct PollingCase {
  const char* name;
  std::shared_ptr<PreAdNotification> notice;  // null: no notice settings
  EventLine event;
  std::vector<std::string> polling;
};

class Polling : public SchedulerRig, public ::testing::WithParamInterface<PollingCase> {};

}  // namespace

TEST_P(Polling, FastNearABreakOrForAShortOneSlowOtherwiseUntouchedWithoutATime) {
  auto config = streamConfig();
  config.preAdNotification = GetParam().notice;
  scheduler->setStreamConfig(config);
  send(GetParam().event);
  EXPECT_EQ(polling, GetParam().polling);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, Polling,
    ::testing::Values(
        PollingCase{"DefaultLimitIsSix", nullptr, waitFor(6.0), {"fast"}},
        PollingCase{"JustBeyondTheDefaultLimit", nullptr, waitFor(6.01), {"slow"}},
        PollingCase{"FarAway", nullptr, waitFor(30), {"slow"}},
        PollingCase{"DueIsNotNear", nullptr, waitFor(0), {"slow"}},
        PollingCase{"NoTimeLeavesTheSpeed", nullptr, stopAdNow(), {}},
        PollingCase{"ShortBreakDue", nullptr, startOf(4, std::nullopt), {"fast"}},
        PollingCase{"FiveSecondBreakDue", nullptr, startOf(5, std::nullopt), {"slow"}},
        PollingCase{"ShortBreakFarAway", nullptr, prepareIn(14, 4.5, std::nullopt), {"fast"}},
        PollingCase{"SmallCountdownKeepsFive", noticeSettings(std::nullopt, 2), waitFor(5.0), {"fast"}},
        PollingCase{"SmallCountdownLimitIsFive", noticeSettings(std::nullopt, 4), waitFor(5.5), {"slow"}},
        PollingCase{"LongCountdownWidensTheLimit", noticeSettings(std::nullopt, 10), waitFor(11), {"fast"}},
        PollingCase{"LongCountdownLimitIsElevenSeconds", noticeSettings(std::nullopt, 10), waitFor(11.5), {"slow"}},
        PollingCase{"CountdownCountsWithTheNoticeOff", noticeSettings(false, 10), waitFor(11), {"fast"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SchedulerRig, PollingIsAskedForOnEveryEventThatCarriesATime) {
  // stopAdNow carries no time and asks for nothing, so five events give four speeds. The prepare 5
  // seconds away turns polling fast, and waitFor(4) keeps it fast.
  sendAll({waitFor(30), waitFor(29), prepareIn(5, 30, std::nullopt), stopAdNow(), waitFor(4)});
  EXPECT_EQ(polling, (std::vector<std::string>{"slow", "slow", "fast", "fast"}));
}

namespace {

struct NoticeCase {
  const char* name;
  std::shared_ptr<PreAdNotification> notice;
  std::vector<EventLine> events;
  // After each event: "-" for no notice, else its countdown.
  std::vector<std::string> shown;
};

class Notice : public SchedulerRig, public ::testing::WithParamInterface<NoticeCase> {};

}  // namespace

TEST_P(Notice, GoesUpOnceWithinTheCountdownAndComesDownAtTheFirstEventBeyondIt) {
  auto config = streamConfig();
  config.preAdNotification = GetParam().notice;
  scheduler->setStreamConfig(config);
  std::vector<std::string> shown;
  std::shared_ptr<tolvere::TLPreAdnotificationView> previous;
  for (const auto& event : GetParam().events) {
    send(event);
    auto current = notice();
    // The views manager's active flag must follow the notice, and a notice still up must be the
    // same view as before.
    EXPECT_EQ(scheduler->viewsManager()->preAdNotificationViewIsActive, current != nullptr);
    EXPECT_TRUE(!current || !previous || current == previous) << "the notice was put up again";
    previous = current;
    // The countdown shows whole seconds, so a prepare 4.9 seconds away shows 4. A notice keeps the
    // value it went up with: 5 after waits of 4 and 3.
    shown.push_back(current ? std::to_string(current->countdownTimer()->currentValue()) : "-");
  }
  EXPECT_EQ(shown, GetParam().shown);
}

// The countdown defaults to five, so 5.0 shows the notice and 5.5 doesn't. A countdown of 10 shows
// 9 at 9.5 but nothing at 12. The notice comes down when the break is due (0), at an event without
// a time, or when the break moves beyond the countdown, and it goes up afresh when the break nears
// again. A past break (-1) or showTimer false never puts it up.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Notice,
    ::testing::Values(
        NoticeCase{"AtTheCountdown", nullptr, {waitFor(5.0)}, {"5"}},
        NoticeCase{"BeyondTheCountdown", nullptr, {waitFor(5.5)}, {"-"}},
        NoticeCase{"WholeSecondsOfThePrepare", nullptr, {prepareIn(4.9, 30, std::nullopt)}, {"4"}},
        NoticeCase{"OnceThenDownWhenDue",
                   nullptr,
                   {waitFor(5), waitFor(4), waitFor(3), waitFor(0)},
                   {"5", "5", "5", "-"}},
        NoticeCase{"DownWithoutATime", nullptr, {waitFor(3), stopAdNow()}, {"3", "-"}},
        NoticeCase{"DownWhenTheBreakMovesAway", nullptr, {waitFor(3), waitFor(40), waitFor(2)}, {"3", "-", "2"}},
        NoticeCase{"NeverForAPastBreak", nullptr, {waitFor(-1)}, {"-"}},
        NoticeCase{"NeverWhenSwitchedOff", noticeSettings(false, 10), {waitFor(3)}, {"-"}},
        NoticeCase{"LongerCountdown", noticeSettings(true, 10), {waitFor(12), waitFor(9.5)}, {"-", "9"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SchedulerRig, NoticeTakesItsCornerAndTextFromTheSettings) {
  auto config = streamConfig();
  config.preAdNotification = PreAdNotification::create();
  config.preAdNotification->position = PreAdNotification::Position::top_right;
  config.preAdNotification->text = "Ad soon";
  scheduler->setStreamConfig(config);
  send(waitFor(3));
  auto shown = notice();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->textLabel()->text(), "Ad soon");
  // The top-right corner puts the frame's origin in the upper half and the right half of the video
  // view.
  EXPECT_LT(shown->frame().y, videoView->frame().height / 2);
  EXPECT_GT(shown->frame().x, videoView->frame().width / 2);
}

TEST_F(SchedulerRig, NoticeWithoutSettingsSitsBottomLeft) {
  send(waitFor(3));
  auto shown = notice();
  ASSERT_TRUE(shown);
  // Without settings the frame's origin lands in the lower half and the left half.
  EXPECT_GT(shown->frame().y, videoView->frame().height / 2);
  EXPECT_LT(shown->frame().x, videoView->frame().width / 2);
}

TEST_F(SchedulerRig, NoticeAroundABreak) {
  provider->fill({{"held", 40}});
  send(waitFor(20));
  EXPECT_FALSE(notice());
  send(prepareIn(5, 30));
  EXPECT_TRUE(notice());
  send(prepareIn(1, 30));
  EXPECT_TRUE(notice());
  EXPECT_FALSE(coverShown());
  // The prepares within the countdown put the notice up; only the start raises the cover, and it
  // takes the notice down.
  send(startOf(30));
  EXPECT_FALSE(notice());
  EXPECT_TRUE(coverShown());
  provider->endBreak();
  settle();
  EXPECT_FALSE(coverShown());
  // After the provider ends the break and the queue settles, a wait of 4 puts the notice up again.
  send(waitFor(4));
  EXPECT_TRUE(notice());
}

TEST_F(SchedulerRig, NoticeNeverDuringAPreroll) {
  send(waitFor(4));
  ASSERT_TRUE(notice());
  scheduler->setStreamConfig(streamConfig(1));
  settle();
  // Already up, it stays while the break is near and comes down at the first event beyond it...
  send(prepareIn(3, 30));
  EXPECT_TRUE(notice());
  send(waitFor(30));
  EXPECT_FALSE(notice());
  // ...and is not put up again while the preroll runs.
  send(prepareIn(4, 30));
  EXPECT_FALSE(notice());
  // Once the preroll's break ends and settles, the notice can go up again.
  provider->endBreak();
  settle();
  send(waitFor(3));
  EXPECT_TRUE(notice());
}

TEST_F(SchedulerRig, EachTickGoesToTheBehaviourWhichReportsThroughTheHandler) {
  // The behaviour turns the next tick into a wait of 3 reported through the handler, so the notice
  // and the fast polling follow from the tick alone.
  behaviour->nextTick = {eventOf(waitFor(3))};
  scheduler->setPlaybackProgress(tolvere::PlaybackProgress(12.5, 1));
  settle();
  EXPECT_EQ(behaviour->calls, (std::vector<std::string>{"tick(12.5)"}));
  EXPECT_EQ(scheduler->playbackProgress().position(), 12.5);
  EXPECT_TRUE(notice());
  EXPECT_EQ(polling, (std::vector<std::string>{"fast"}));

  // With no behaviour, progress is still stored but no tick is passed on.
  scheduler->behavaiour = nullptr;
  scheduler->setPlaybackProgress(tolvere::PlaybackProgress(13.5, 1));
  EXPECT_EQ(scheduler->playbackProgress().position(), 13.5);
  EXPECT_EQ(behaviour->calls.size(), 1u);
}

TEST_F(SchedulerRig, AStartReportedOnEveryTickIsTakenOnce) {
  provider->fill({{"held", 40}});
  for (int tick = 0; tick < 3; ++tick) {
    // The same start comes back on each of three ticks. Only the first reaches the provider, and
    // it is kept as reserveEvent with adPos 30.
    behaviour->nextTick = {eventOf(startOf(30))};
    scheduler->setPlaybackProgress(tolvere::PlaybackProgress(100 + tick, 1));
    settle();
  }
  EXPECT_EQ(provider->calls, (std::vector<std::string>{"showAds(30, 2)"}));
  EXPECT_EQ(flags(), "adsInProgress preparationStarted startEventRecived");
  EXPECT_EQ(TolvereLogs::shared()->adPos(), 30.0);
  EXPECT_EQ(scheduler->reserveEvent->type(), EventType::start);
}

TEST_F(SchedulerRig, WithoutChangeObservationTypePollingDoesNothing) {
  // With no polling callback set, the speed request is skipped but the notice still goes up.
  scheduler->changeObservationType = nullptr;
  send(waitFor(3));
  EXPECT_TRUE(notice());
}

TEST_F(SchedulerRig, CallbacksThatOutliveTheSchedulerDoNothing) {
  auto handler = scheduler->timedEventOccured;
  scheduler->setStreamConfig(streamConfig(1));
  send(startOf(30));  // the reserve: under way when the scheduler goes
  auto weak = std::weak_ptr<tolvere::TolvereScheduler>(scheduler);
  // The handler copy, a provider outcome and playback all outlive the scheduler. The weak pointer
  // shows nothing else keeps it alive, and after settling none of them puts a notice up.
  scheduler.reset();
  EXPECT_TRUE(weak.expired());
  handler(eventOf(waitFor(3)));
  provider->tell(IMAAdsProvider::Outcome::success(IMAAdsProvider::IMAAdsProviderState::adsShowed()));
  contentPlayer->play();
  settle();
  EXPECT_FALSE(notice());
}
