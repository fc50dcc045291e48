/*
 * Tests the ad provider's skip and close controls by playing simulated breaks in virtual time on
 * the shared main queue and checking what sits in the video view's subviews, the outcomes reported
 * to the completion, and the provider's timer and flags. The skip tests cover the countdown text
 * across skip settings, when a press takes effect, the button title, and how a skip lowers the
 * break budget. Other tests cover stale or repeated countdowns, closing, presses that arrive after
 * a break ended, foreground resumes, failed content items and a provider destroyed while its views
 * live on. A test either uses the ProviderTest fixture or calls resetManual on the main queue
 * before building a fresh ProviderRig, so each case starts from a clean clock.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ProviderFixture.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "tolvere/log/TolvereLogs.h"

using adstest::ad;
using adstest::ProviderRig;
using adstest::ProviderTest;
using adstest::skipConfig;
using platform::MainQueue;
using tolvere::AdConfig;

namespace {

// Short names for the two display modes in the case tables; a std::nullopt display gives the plain
// countdown that is visible from the start.
constexpr auto hide = AdConfig::SkipDisplay::hideBeforeShow;
constexpr auto grey = AdConfig::SkipDisplay::greyBeforeShow;

// Plays a break of one 30-second ad with the given skip settings, in `rig`.
void playOneAd(ProviderRig& rig, const AdConfig& adConfig) {
  // The skip settings are set before the break is prepared and shown, so the break plays with
  // them.
  rig.provider->setAdCofig(adConfig);
  rig.prepareBreak(60, 1, {ad("a", 30)});
  rig.provider->showAds();
  // Draining runs the queued work that puts the ad on screen, so samples start at virtual time 0
  // with the ad already shown.
  MainQueue::main().drain();
}

// What the viewer sees of the skip control: "none", or its count.
std::string skipControl(const ProviderRig& rig) {
  // "none" means no SkipView among the video view's subviews; otherwise the count is printed as an
  // integer, so a saturated count prints as the int64 minimum.
  auto view = rig.skipView();
  return view ? std::to_string(view->counDouwnTime()) : "none";
}

}  // namespace

// Each sample is taken at a virtual time between two ticks of the 0.1 s countdown.
TEST(IMAAdsProviderSkip, ControlAndCountOverTime) {
  // `at` is absolute virtual seconds since the ad was shown, and the samples of a case must ascend
  // because the loop advances by differences.
  struct Sample {
    double at;
    std::string control;
  };
  struct Case {
    std::string name;
    AdConfig adConfig;
    std::vector<Sample> samples;
    // Only the sign is read: a negative value expects no timer at all, and any other value expects
    // a timer that exists but is no longer valid after the last sample.
    double timerStoppedBy;  // negative: no timer ever
  };
  // Example, first case: a 5 s wait shows 5 until the first whole second has ticked away, 4 at
  // 1.55, down to 0 at 5.55, when the timer must be stopped. With 4.7 s the first draw shows 4,
  // the tick at 0.1 shows 5, and the count reaches 0 by 4.85. A 30 s wait on a 30 s ad, a missing
  // or false skip flag, a missing wait, NaN and infinity all give no control and no timer.
  const Case cases[] = {
      {"countdown by default",
       skipConfig(true, 5.0f, std::nullopt),
       {{0, "5"}, {0.55, "5"}, {1.55, "4"}, {2.55, "3"}, {3.55, "2"}, {4.55, "1"}, {5.55, "0"}},
       5.55},
      {"a fraction shows truncated, then its ceiling", skipConfig(true, 4.7f, std::nullopt),
       {{0, "4"}, {0.15, "5"}, {0.85, "4"}, {4.65, "1"}, {4.85, "0"}}, 4.85},
      {"hidden until the wait is over", skipConfig(true, 5.0f, hide), {{0, "none"}, {4.55, "none"}, {5.55, "5"}}, 5.55},
      {"greyed, shown at once", skipConfig(true, 5.0f, grey), {{0, "5"}, {5.55, "5"}}, 5.55},
      {"a wait as long as the ad gets no control", skipConfig(true, 30.0f, std::nullopt), {{0, "none"}, {31, "none"}},
       -1},
      {"no skip, no control", skipConfig(std::nullopt, 5.0f, std::nullopt), {{0, "none"}, {6, "none"}}, -1},
      {"skip false, no control", skipConfig(false, 5.0f, std::nullopt), {{0, "none"}, {6, "none"}}, -1},
      {"no wait, no control", skipConfig(true, std::nullopt, std::nullopt), {{0, "none"}, {6, "none"}}, -1},
      {"a huge negative wait saturates", skipConfig(true, -1e30f, std::nullopt),
       {{0, std::to_string(std::numeric_limits<std::int64_t>::min())},
        {0.15, std::to_string(std::numeric_limits<std::int64_t>::min())}},
       0.15},
      {"a huge negative wait in hidden mode shows at the first tick", skipConfig(true, -1e30f, hide),
       {{0, "none"}, {0.15, std::to_string(std::numeric_limits<std::int64_t>::min())}}, 0.15},
      {"a non-number gets no control", skipConfig(true, std::nanf(""), std::nullopt), {{0, "none"}, {6, "none"}}, -1},
      {"an infinite wait gets no control", skipConfig(true, std::numeric_limits<float>::infinity(), std::nullopt),
       {{0, "none"}, {6, "none"}}, -1},
  };
  // The main queue is a process-wide singleton, so every case resets its manual clock and builds
  // its own rig.
  for (const auto& c : cases) {
    MainQueue::main().resetManual();
    ProviderRig rig;
    playOneAd(rig, c.adConfig);
    ASSERT_TRUE(rig.adOnScreen()) << c.name;
    double now = 0;
    for (const auto& sample : c.samples) {
      // Advancing by the difference from the previous sample keeps each sample at its absolute
      // time.
      MainQueue::main().advance(sample.at - now);
      now = sample.at;
      EXPECT_EQ(skipControl(rig), sample.control) << c.name << " at " << sample.at;
    }
    // The timer is checked only after the last sample, when every countdown in the table has run
    // out or never existed.
    if (c.timerStoppedBy < 0) {
      EXPECT_EQ(rig.provider->skipTimer(), nullptr) << c.name;
    } else {
      ASSERT_TRUE(rig.provider->skipTimer()) << c.name;
      EXPECT_FALSE(rig.provider->skipTimer()->isValid()) << c.name;
    }
  }
}

TEST(IMAAdsProviderSkip, ThePressSkipsOnlyOnceAllowed) {
  struct Case {
    std::string name;
    AdConfig adConfig;
  };
  const Case cases[] = {
      {"countdown", skipConfig(true, 5.0f, std::nullopt)},
      {"grey", skipConfig(true, 5.0f, grey)},
      {"hidden", skipConfig(true, 5.0f, hide)},
  };
  for (const auto& c : cases) {
    MainQueue::main().resetManual();
    ProviderRig rig;
    rig.provider->setAdCofig(c.adConfig);
    rig.prepareBreak(60, 2, {ad("a", 30), ad("b", 20)});
    rig.provider->showAds();
    MainQueue::main().advance(2);
    // In hidden mode no control exists at 2 s, so the early press is sent only where a control is
    // already drawn.
    if (auto early = rig.skipView()) early->actionButton()->sendPrimaryAction();
    MainQueue::main().advance(0.5);
    EXPECT_EQ(rig.currentAd()->ad().id, "a") << c.name << ": not skipped before the wait is over";
    // 2 + 0.5 + 3.05 puts the clock at 5.55 s, past the 5 s wait and between two 0.1 s ticks, so
    // the control must now be there in every mode.
    MainQueue::main().advance(3.05);
    ASSERT_TRUE(rig.skipView()) << c.name;
    rig.skipView()->actionButton()->sendPrimaryAction();
    MainQueue::main().advance(0.5);
    EXPECT_EQ(rig.currentAd()->ad().id, "b") << c.name;
  }
}

TEST(IMAAdsProviderSkip, TheButtonSaysWhatTheConfigurationSays) {
  // Each pair is the configured text and the expected title: no text gives "Skip ad", and a given
  // text is used as it is.
  const std::pair<std::optional<std::string>, std::string> cases[] = {{std::nullopt, "Skip ad"}, {"Passer", "Passer"}};
  for (const auto& [text, title] : cases) {
    MainQueue::main().resetManual();
    ProviderRig rig;
    // The grey mode is used because it draws the control at once, so the title can be read without
    // waiting.
    playOneAd(rig, skipConfig(true, 5.0f, grey, text));
    ASSERT_TRUE(rig.skipView());
    EXPECT_EQ(rig.skipView()->actionButton()->title(platform::ControlState::normal), title);
  }
}

TEST_F(ProviderTest, SkippingLowersTheBudgetAndReportsThePool) {
  // Budget 20 s with three pods and two 10 s ads; the 2 s wait has counted down to 0 by 2.55 s.
  provider->setAdCofig(skipConfig(true, 2.0f, std::nullopt));
  prepareBreak(20, 3, {ad("a", 10), ad("b", 10)});
  provider->showAds();
  queue.advance(2.55);
  ASSERT_EQ(skipControl(*this), "0");
  skipView()->actionButton()->sendPrimaryAction();
  // The next ad is requested, then the pool is reported against the lowered budget, then the skip is
  // remembered.
  EXPECT_NEAR(provider->targetDuration(), 10.01, 1e-9);
  // The press lowers the budget from 20 to 10.01 and the pod limit from 3 to 2, and the pool is
  // reported as one ad of 10 s.
  EXPECT_EQ(provider->maxPods(), 2);
  EXPECT_EQ(outcomes, std::vector<std::string>{"notEnoughAds(1, 10)"});
  EXPECT_TRUE(provider->skipActivated());
  // The next ad is on screen after only 0.01 s more.
  queue.advance(0.01);
  EXPECT_EQ(currentAd()->ad().id, "b");

  // A second skip, this time in ad b, adds the adsShowed and stopAdsLoadingAfterSkip(3) outcomes,
  // and one second later neither the ad nor its control is left.
  queue.advance(2.55);
  skipView()->actionButton()->sendPrimaryAction();
  EXPECT_EQ(outcomes, (std::vector<std::string>{"notEnoughAds(1, 10)", "adsShowed", "stopAdsLoadingAfterSkip(3)"}));
  queue.advance(1);
  EXPECT_EQ(skipControl(*this), "none");
  EXPECT_FALSE(adOnScreen());
}

TEST_F(ProviderTest, TheFirstSkipOfABreakIsForgottenByTheNextBreak) {
  // The flag is set before the break starts, so starting the break is what has to clear it.
  provider->setSkipActivated(true);
  prepareBreak(2, 1, {});
  provider->showAds();
  // Outcomes from showAds are dropped so that only the report from checkAds is compared.
  outcomes.clear();
  provider->checkAds();
  EXPECT_EQ(outcomes, std::vector<std::string>{"notEnoughAds(0, 0)"});
}

TEST_F(ProviderTest, ARepeatedStartedEventLeavesOneCountdownRunning) {
  provider->setAdCofig(skipConfig(true, 5.0f, std::nullopt));
  prepareBreak(60, 1, {ad("a", 30)});
  provider->showAds();
  queue.drain();
  auto first = provider->skipTimer();
  ASSERT_TRUE(first && first->isValid());
  // A second started event for the same ad must invalidate the first countdown and start a new
  // one.
  provider->adControllerDidReport(*currentAd(), {platform::AdEvent::Kind::started, "a"});
  queue.drain();
  EXPECT_FALSE(first->isValid());
  EXPECT_TRUE(provider->skipTimer()->isValid());
  // Six seconds covers the 5 s wait of the new countdown, so its timer must have stopped by then.
  queue.advance(6);
  EXPECT_FALSE(provider->skipTimer()->isValid());
}

TEST_F(ProviderTest, ACountdownForAnAdAlreadyGoneNeverStarts) {
  provider->setAdCofig(skipConfig(true, 5.0f, hide));
  prepareBreak(60, 1, {ad("a", 30)});
  provider->showAds();
  queue.drain();
  // A started event and the end of the break in one turn: the countdown it asked for is stale.
  provider->adControllerDidReport(*currentAd(), {platform::AdEvent::Kind::started, "a"});
  provider->stopAllAds();
  // Ten seconds is well past the 5 s wait, so a hidden control would have been drawn by now had
  // the stale countdown run.
  queue.advance(10);
  EXPECT_FALSE(provider->skipTimer()->isValid());
  EXPECT_EQ(skipControl(*this), "none");
}

TEST_F(ProviderTest, CloseDestroysTheAdAndCallsTheHostOnce) {
  int closes = 0;
  provider->setCloseCompletion([&] { ++closes; });
  prepareBreak(60, 2, {ad("a", 30), ad("b", 20)});
  provider->showAds();
  queue.drain();
  ASSERT_TRUE(closeView());
  // The close completion must run exactly once, and the ad is destroyed and taken off screen.
  closeView()->closeButton()->sendPrimaryAction();
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(currentAd()->state(), platform::SimulatedAdController::State::destroyed);
  EXPECT_FALSE(adOnScreen());
  // Even after 60 s the break has reported nothing and still counts as in progress, and its close
  // control stays in place.
  queue.advance(60);
  EXPECT_TRUE(outcomes.empty()) << "closing does not end the break";
  EXPECT_TRUE(provider->adInProgress());
  EXPECT_TRUE(closeView());

  // Only the end of the break removes the close control, after the queue has drained.
  provider->stopAllAds();
  queue.drain();
  EXPECT_FALSE(closeView()) << "the end of the break takes the close control away";
}

// A control is taken down on the main queue's next turn after its break ends, so a press can still
// reach it: it does nothing then, however the break ended.
TEST(IMAAdsProviderControls, APressAfterTheBreakEndedDoesNothing) {
  struct Case {
    std::string name;
    std::function<void(ProviderRig&)> end;
  };
  const Case cases[] = {
      {"stopped", [](ProviderRig& rig) { rig.provider->stopAllAds(); }},
      {"the session stopped", [](ProviderRig& rig) { rig.provider->stop(); }},
      {"played to its end", [](ProviderRig&) { MainQueue::main().advance(30); }},
  };
  for (const auto& c : cases) {
    MainQueue::main().resetManual();
    ProviderRig rig;
    int closes = 0;
    rig.provider->setCloseCompletion([&] { ++closes; });
    rig.provider->setAdCofig(skipConfig(true, 2.0f, std::nullopt));
    rig.prepareBreak(40, 2, {ad("a", 20), ad("b", 10)});
    rig.provider->showAds();
    MainQueue::main().advance(3);
    auto skip = rig.skipView();
    auto close = rig.closeView();
    ASSERT_TRUE(skip && close) << c.name;
    // Everything the presses could change is recorded right after the break ends, before the stale
    // controls are pressed.
    c.end(rig);
    const auto outcomes = rig.outcomes;
    const auto requested = rig.engine->requestedAdIds();
    const int plays = rig.contentPlayer->playCount();
    const int pauses = rig.contentPlayer->pauseCount();

    // These views were kept from before the break ended; the 30 s advance lets any queued work run
    // before the checks.
    skip->actionButton()->sendPrimaryAction();
    close->closeButton()->sendPrimaryAction();
    MainQueue::main().advance(30);
    EXPECT_EQ(rig.outcomes, outcomes) << c.name;
    EXPECT_EQ(rig.engine->requestedAdIds(), requested) << c.name;
    EXPECT_EQ(closes, 0) << c.name;
    EXPECT_EQ(rig.contentPlayer->playCount(), plays) << c.name;
    EXPECT_EQ(rig.contentPlayer->pauseCount(), pauses) << c.name;
    EXPECT_FALSE(rig.skipView() || rig.closeView()) << c.name;
  }
}

TEST_F(ProviderTest, NoCloseCallbackNoCloseControl) {
  // No close completion is set, so no close control may appear in any of the 25 one-second steps
  // across both ads.
  prepareBreak(60, 2, {ad("a", 10), ad("b", 10)});
  provider->showAds();
  for (int second = 0; second < 25; ++second) {
    queue.advance(1);
    EXPECT_FALSE(closeView());
  }
  EXPECT_EQ(engine->requestedAdIds().size(), 2u);
}

TEST_F(ProviderTest, ReturningToTheForegroundResumesTheKeptAd) {
  // Only the second ad request, at index 1, loads slowly (5 s), which keeps ad a as the current ad
  // after it has ended.
  engine->setFaultPlan([](std::size_t index, const platform::InlineAdRequest&) {
    return platform::AdFaults{.loadLatencySeconds = index == 1 ? 5.0 : 0.0};
  });
  prepareBreak(60, 2, {ad("a", 10), ad("b", 10)});
  provider->showAds();
  queue.advance(2);
  auto first = currentAd();
  // Each foreground notification must send one resume request to the kept ad, both while it plays
  // and after it has ended.
  platform::NotificationCenter::defaultCenter().post(platform::Application::willEnterForegroundNotification, nullptr);
  EXPECT_EQ(first->resumeRequests(), 1);
  queue.advance(10);  // a has ended; b is still loading
  ASSERT_EQ(currentAd(), first);
  platform::NotificationCenter::defaultCenter().post(platform::Application::willEnterForegroundNotification, nullptr);
  EXPECT_EQ(first->resumeRequests(), 2);
}

TEST_F(ProviderTest, AFailedContentItemIsWrittenToTheDebugRecord) {
  auto item = contentPlayer->item();
  // The failure is posted from another thread, and the debug record is read only after the main
  // queue has drained.
  std::thread poster([&] { item->postFailedToPlayToEnd(platform::MediaError{"The network connection was lost."}); });
  poster.join();
  queue.drain();
  EXPECT_EQ(tolvere::TolvereLogs::shared()->internetError(), "The network connection was lost.");
  // A failure without an error clears the recorded text.
  item->postFailedToPlayToEnd(std::nullopt);
  queue.drain();
  EXPECT_EQ(tolvere::TolvereLogs::shared()->internetError(), std::nullopt);
}

TEST(IMAAdsProviderLifetime, ObserversAndCallbacksOutliveNoProvider) {
  ProviderRig rig;
  rig.provider->setCloseCompletion([] {});
  rig.provider->setAdCofig(skipConfig(true, 5.0f, std::nullopt));
  rig.prepareBreak(60, 1, {ad("a", 30)});
  rig.provider->showAds();
  MainQueue::main().drain();
  auto skip = rig.skipView();
  auto close = rig.closeView();
  ASSERT_TRUE(skip && close);
  // The provider is destroyed while its skip and close views and its notification observers still
  // exist.
  rig.provider.reset();
  platform::NotificationCenter::defaultCenter().post(platform::Application::willEnterForegroundNotification, nullptr);
  MainQueue::main().advance(10);
  // The notification, the skip completion called directly and the close press all come after the
  // provider is gone, and none of them may produce an outcome.
  skip->skipComplition();
  close->closeButton()->sendPrimaryAction();
  MainQueue::main().drain();
  EXPECT_TRUE(rig.outcomes.empty());
}
