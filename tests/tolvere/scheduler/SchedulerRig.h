#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/adsdk/SimulatedAdFetcher.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/View.h"
#include "support/FakePlayer.h"
#include "support/LocalOrigin.h"
#include "support/PrintByName.h"
#include "tolvere/ads/IMAAdsProvider.h"
#include "tolvere/behaviours/TimedEvent.h"
#include "tolvere/behaviours/TolvereSchedulerBehaivour.h"
#include "tolvere/config/StreamConfig.h"
#include "tolvere/overlays/TLPreAdnotificationView.h"
#include "tolvere/player/TolvereAVPlayer.h"
#include "tolvere/scheduler/TolvereScheduler.h"
#include "tolvere/vast/TolvereVast.h"

namespace schedtest {

using tolvere::IMAAdsProvider;
using tolvere::TimedEvent;
using EventType = TimedEvent::EventType;

using testsupport::PrintTo;

// A VAST response with one playable inline ad per entry (its id and whole seconds).
std::string vastResponse(const std::vector<std::pair<std::string, int>>& ads);
// The same ads as records, as a loader would make them.
std::vector<std::shared_ptr<tolvere::TolvereVast>> vastRecords(const std::vector<std::pair<std::string, int>>& ads);

// The ads provider with its ad playback in the test's hands: every call that the scheduler makes
// is written down and then runs as in the provider, except showAds(), which starts nothing. The
// test ends a break with endBreak() and reports outcomes with tell().
class RecordingProvider : public tolvere::IMAAdsProvider {
 public:
  using IMAAdsProvider::IMAAdsProvider;

  // "addNewVast(2)", "showAds(30, 2)" (the budget and the ad count at that moment), "stopAllAds",
  // "saveVolume", "setVolume", "stop".
  std::vector<std::string> calls;
  // showAds() ends the break before it returns, as the provider does when nothing fits.
  bool endsAtOnce = false;

  void addNewVast(const std::vector<std::shared_ptr<tolvere::TolvereVast>>& ads) override;
  void showAds() override;
  void stopAllAds() override;
  void saveVolume() override;
  void setVolume() override;
  void stop() override;

  // The break played every ad it held and ends.
  void endBreak();
  void tell(const Outcome& outcome) const;
  void fill(const std::vector<std::pair<std::string, int>>& ads);
};

// A behaviour that writes down what the scheduler tells it and reports nothing by itself.
class RecordingBehaviour : public tolvere::TolvereSchedulerBehaivour {
 public:
  static std::shared_ptr<RecordingBehaviour> create(TimedEventOccured timedEventOccured);
  explicit RecordingBehaviour(TimedEventOccured timedEventOccured);

  // "tick(12.5)", "adFinished", "ignoreEvents".
  std::vector<std::string> calls;
  // Reported, in order, at the next tick.
  std::vector<TimedEvent> nextTick;

  void calculeteTimings(const tolvere::PlaybackProgress& playbackProgress) override;
  void adFinished() override;
  void ignoreEvents() override;
};

// Event makers. A path names a route of the rig's origin ("/ads"); none means no VAST URL.
struct EventLine {
  EventType type;
  std::optional<double> duration;
  std::optional<std::int64_t> maxPods;
  std::optional<std::string> path;
  std::optional<double> timeToNextAdd;
};
EventLine prepareIn(double timeToNextAdd, double duration, std::optional<std::string> path = "/ads",
                    std::int64_t maxPods = 2);
EventLine startOf(double duration, std::optional<std::string> path = "/ads", std::int64_t maxPods = 2);
EventLine waitFor(double timeToNextAdd);
EventLine stopAdNow();

// A scheduler started and wired as the session wires it, to a recording provider over a fake
// content player and a video view, a recording behaviour and a local VAST origin. Every step
// settles: requests made are answered and the main queue drained, in virtual time.
class SchedulerRig : public ::testing::Test {
 public:
  SchedulerRig();
  void TearDown() override;

  // A new scheduler in place of `scheduler`, wired to `adsProvider` and a new recording behaviour
  // as the session wires the one it makes.
  void startScheduler(std::shared_ptr<IMAAdsProvider> adsProvider);

  // The event as a behaviour reports it, then settles.
  void send(const EventLine& line);
  void sendAll(const std::vector<EventLine>& lines);
  // The event without settling: answers under way stay unanswered.
  void sendUnsettled(const EventLine& line);
  TimedEvent eventOf(const EventLine& line) const;
  void settle();

  // Routes "/ads" (and any other path) to a response with these ads, or to a status alone.
  void answer(const std::string& path, const std::vector<std::pair<std::string, int>>& ads);
  void answerStatus(const std::string& path, int status);
  // Paths of the VAST requests so far, sorted (requests under way at once arrive in any order).
  std::vector<std::string> requestedPaths() const;

  // A stream configuration: midroll ads from "/ads", and a preroll of `prerollPods` ads over
  // `maxPrerollTime` seconds from `prerollPath` when given.
  tolvere::StreamConfig streamConfig(std::optional<std::int64_t> prerollPods = std::nullopt,
                                     std::optional<std::int64_t> maxPrerollTime = 30,
                                     std::optional<std::string> prerollPath = "/preroll") const;

  // The flags that are set, by name, in declaration order; "" when idle.
  std::string flags() const;
  // What is on the video view once the queued view work has run.
  bool coverShown() const;
  std::shared_ptr<tolvere::TLPreAdnotificationView> notice() const;

  platform::MainQueue& queue = platform::MainQueue::main();
  testsupport::LocalOrigin origin;
  std::shared_ptr<testsupport::FakePlayer> contentPlayer = testsupport::FakePlayer::create();
  std::shared_ptr<platform::View> videoView = platform::View::create({0, 0, 1920, 1080});
  std::shared_ptr<tolvere::TolvereAVPlayer> bundle;
  std::shared_ptr<RecordingProvider> provider;
  std::shared_ptr<tolvere::TolvereScheduler> scheduler;
  std::shared_ptr<RecordingBehaviour> behaviour;
  // "slow" or "fast", per request.
  std::vector<std::string> polling;
};

// The scheduler driving the ads provider itself, which plays through the simulated ad engine in
// virtual time, over on-demand content.
class RealProvider : public SchedulerRig {
 public:
  RealProvider();

  // Virtual time moves on; requests made meanwhile are answered at once.
  void advance(double seconds);
  bool adOnScreen() const;
  int adFinished() const;

  std::shared_ptr<platform::SimulatedAdFetcher> engine = platform::SimulatedAdFetcher::create();
  std::shared_ptr<IMAAdsProvider> real = IMAAdsProvider::create(bundle, engine);
};

// One step of a scenario; the rig settles after each.
using Step = std::function<void(SchedulerRig&)>;
Step on(EventLine event);
Step told(IMAAdsProvider::Outcome outcome);
Step breakEnds();
// The stream configuration of SchedulerRig::streamConfig() is assigned.
Step configured(std::optional<std::int64_t> prerollPods, std::optional<std::int64_t> maxPrerollTime = 30,
                std::optional<std::string> prerollPath = "/preroll");
IMAAdsProvider::Outcome adsLoaded();
IMAAdsProvider::Outcome adsShowed();
IMAAdsProvider::Outcome stopAdsLoadingAfterSkip(std::int64_t seconds);
IMAAdsProvider::Outcome notEnoughAds(std::int64_t count, double seconds);
IMAAdsProvider::Outcome firstAddLoaded(std::int64_t count, double seconds);

// The flags of a break being shown.
inline const std::string showing = "adsInProgress preparationStarted startEventRecived";

// A scenario over the recording provider and what it leaves behind.
struct FlowCase {
  const char* name;
  std::vector<std::pair<std::string, int>> held;  // the provider's pool before the first step
  std::vector<Step> steps;
  std::vector<std::string> calls;     // the provider's, in order
  std::vector<std::string> requests;  // VAST paths, sorted
  std::string flags;
  bool cover = false;
  int adFinished = 0;  // told to the behaviour
  bool endsAtOnce = false;
};

// Instantiated by each file with its table.
class Flow : public SchedulerRig, public ::testing::WithParamInterface<FlowCase> {};

std::string flowName(const ::testing::TestParamInfo<FlowCase>& info);

}  // namespace schedtest
