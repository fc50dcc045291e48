/*
 * Builds the test rig that wires a scheduler to a recording provider, a recording behaviour, a
 * fake content player, a video view and a local VAST origin, plus the helpers the scenario tables
 * use. Events enter through the scheduler's own timedEventOccured handler, and settle() then
 * drains the network and main queue until no new origin requests appear. RealProvider swaps the
 * recording provider for a real IMAAdsProvider over a simulated ad engine and moves virtual time
 * in 0.1-second steps, settling after each. Steps, event makers and outcome wrappers let
 * parameterised Flow rows describe a scenario and what it must leave behind.
 */
#include "SchedulerRig.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/foundation/UrlSession.h"
#include "platform/ui/Color.h"
#include "support/SettledNetwork.h"
#include "tolvere/log/TolvereLogs.h"
#include "tolvere/vast/VASTManager.h"

namespace schedtest {

using tolvere::IMAAdsProvider;

// Each entry becomes one inline linear ad whose Duration is its bare whole seconds, so {"ten", 10}
// yields <Duration>10</Duration>; an empty list yields a VAST element with no ads.
std::string vastResponse(const std::vector<std::pair<std::string, int>>& ads) {
  std::string body = "<VAST version=\"4.0\">\n";
  for (const auto& [id, seconds] : ads) {
    body += "<Ad id=\"" + id + "\"><InLine><AdTitle>" + id + "</AdTitle><Creatives><Creative><Linear><Duration>" +
            std::to_string(seconds) + "</Duration></Linear></Creative></Creatives></InLine></Ad>\n";
  }
  return body + "</VAST>\n";
}

std::vector<std::shared_ptr<tolvere::TolvereVast>> vastRecords(const std::vector<std::pair<std::string, int>>& ads) {
  std::vector<std::shared_ptr<tolvere::TolvereVast>> records;
  for (const auto& ad : ads) {
    auto text = vastResponse({ad});
    // Each record is cut from its own one-ad response, from "<Ad " through the end of "</Ad>" (5
    // characters past where it starts), and the entry's seconds are passed along as its length.
    auto begin = text.find("<Ad ");
    records.push_back(tolvere::TolvereVast::create(text.substr(begin, text.find("</Ad>") + 5 - begin), ad.second));
  }
  return records;
}

void RecordingProvider::addNewVast(const std::vector<std::shared_ptr<tolvere::TolvereVast>>& ads) {
  calls.push_back("addNewVast(" + std::to_string(ads.size()) + ")");
  IMAAdsProvider::addNewVast(ads);
}

// The budget and pod count are printed with %g and as a long long, e.g. "showAds(30, 2)". The base
// method is not called, so no ad plays; with endsAtOnce the break ends through allAdsShowed()
// before this returns.
void RecordingProvider::showAds() {
  char text[64];
  std::snprintf(text, sizeof text, "showAds(%g, %lld)", targetDuration(), static_cast<long long>(maxPods()));
  calls.emplace_back(text);
  if (endsAtOnce) allAdsShowed();
}

void RecordingProvider::stopAllAds() {
  calls.emplace_back("stopAllAds");
  IMAAdsProvider::stopAllAds();
}

void RecordingProvider::saveVolume() {
  calls.emplace_back("saveVolume");
  IMAAdsProvider::saveVolume();
}

void RecordingProvider::setVolume() {
  calls.emplace_back("setVolume");
  IMAAdsProvider::setVolume();
}

void RecordingProvider::stop() {
  calls.emplace_back("stop");
  IMAAdsProvider::stop();
}

// The pool is emptied before allAdsShowed(), so the provider holds no ads once the break ends.
void RecordingProvider::endBreak() {
  vastManager()->setTolvereVast({});
  allAdsShowed();
}

// Nothing happens when no completion callback is set.
void RecordingProvider::tell(const Outcome& outcome) const {
  auto report = completion();
  if (report) report(outcome);
}

void RecordingProvider::fill(const std::vector<std::pair<std::string, int>>& ads) {
  const auto records = vastRecords(ads);
  vastManager()->setTolvereVast({records.begin(), records.end()});
}

std::shared_ptr<RecordingBehaviour> RecordingBehaviour::create(TimedEventOccured timedEventOccured) {
  return std::make_shared<RecordingBehaviour>(std::move(timedEventOccured));
}

RecordingBehaviour::RecordingBehaviour(TimedEventOccured timedEventOccured)
    : TolvereSchedulerBehaivour(std::move(timedEventOccured)) {}

// nextTick is swapped out before reporting, so any event queued while these are reported waits for
// the following tick instead of joining this loop.
void RecordingBehaviour::calculeteTimings(const tolvere::PlaybackProgress& playbackProgress) {
  char text[64];
  std::snprintf(text, sizeof text, "tick(%g)", playbackProgress.position());
  calls.emplace_back(text);
  auto events = std::exchange(nextTick, {});
  for (const auto& event : events) report(event);
}

void RecordingBehaviour::adFinished() { calls.emplace_back("adFinished"); }

void RecordingBehaviour::ignoreEvents() { calls.emplace_back("ignoreEvents"); }

// Fields go in EventLine order: type, duration, maxPods, path, timeToNextAdd.
EventLine prepareIn(double timeToNextAdd, double duration, std::optional<std::string> path, std::int64_t maxPods) {
  return {EventType::prepare, duration, maxPods, std::move(path), timeToNextAdd};
}

// A start is due at once, so its time to the next ad is 0.
EventLine startOf(double duration, std::optional<std::string> path, std::int64_t maxPods) {
  return {EventType::start, duration, maxPods, std::move(path), 0.0};
}

EventLine waitFor(double timeToNextAdd) {
  return {EventType::wait, std::nullopt, std::nullopt, std::nullopt, timeToNextAdd};
}

EventLine stopAdNow() { return {EventType::stopAd, std::nullopt, std::nullopt, std::nullopt, std::nullopt}; }

// The order matters: logs are cleared first, the bundle is needed by the provider, and content is
// playing before the scheduler is started with the recording provider and its own simulated
// fetcher.
SchedulerRig::SchedulerRig() {
  tolvere::TolvereLogs::clearLogs();
  bundle =
      tolvere::TolvereAVPlayer::create(contentPlayer, videoView, tolvere::TolvereTVAVPlayerViewController::create());
  provider = std::make_shared<RecordingProvider>(bundle, platform::SimulatedAdFetcher::create());
  contentPlayer->play();
  startScheduler(provider);
  answer("/ads", {{"midroll", 40}});
  answer("/preroll", {{"preroll", 20}});
  answer("/ten", {{"ten", 10}});
  answer("/pair", {{"twenty", 20}, {"fifteen", 15}});
  answer("/short", {{"three", 3}});
  answer("/empty", {});
  // Any other path, "/gone" say, is answered with status 404.
}

// Installing the behaviour last hands it the scheduler's timedEventOccured handler as it stands
// once the provider and polling callback are set.
void SchedulerRig::startScheduler(std::shared_ptr<IMAAdsProvider> adsProvider) {
  scheduler = tolvere::TolvereScheduler::create();
  // As the session drives it: started, then the provider and the polling callback, then the behaviour.
  scheduler->start();
  scheduler->setAdsProvider(std::move(adsProvider));
  scheduler->changeObservationType = [this](tolvere::ObservationType type) {
    polling.emplace_back(type == tolvere::ObservationType::fast ? "fast" : "slow");
  };
  behaviour = RecordingBehaviour::create(scheduler->timedEventOccured);
  scheduler->behavaiour = behaviour;
}

// Waiting here keeps requests from outliving the test that made them.
void SchedulerRig::TearDown() { platform::UrlSession::shared().waitUntilIdle(); }

// A path is turned into the origin's full URL; with no path the event carries no URL.
TimedEvent SchedulerRig::eventOf(const EventLine& line) const {
  std::optional<std::string> url;
  if (line.path) url = origin.url(*line.path);
  return TimedEvent(line.type, line.duration, line.maxPods, url, line.timeToNextAdd);
}

// If the scheduler has no handler the assertion fails and returns before anything is sent.
void SchedulerRig::sendUnsettled(const EventLine& line) {
  auto handler = scheduler->timedEventOccured;
  ASSERT_TRUE(handler);
  handler(eventOf(line));
}

void SchedulerRig::send(const EventLine& line) {
  sendUnsettled(line);
  settle();
}

void SchedulerRig::sendAll(const std::vector<EventLine>& lines) {
  for (const auto& line : lines) send(line);
}

void SchedulerRig::settle() {
  // A drain may start requests; once they have reached the origin another round answers them.
  auto seen = origin.requests().size();
  // The callback reports whether the origin saw new requests since the previous round: with seen
  // at 1 and 2 requests after a drain, exchange returns 1, which differs from 2, so it reports
  // true; the next round finds 2 and 2 and reports false.
  testsupport::settleNetwork([this, &seen] {
    platform::UrlSession::shared().waitUntilIdle();
    auto now = origin.requests().size();
    return std::exchange(seen, now) != now;
  });
}

void SchedulerRig::answer(const std::string& path, const std::vector<std::pair<std::string, int>>& ads) {
  origin.route(path, testsupport::LocalOrigin::Route(200, "application/xml", vastResponse(ads)));
}

void SchedulerRig::answerStatus(const std::string& path, int status) {
  origin.route(path, testsupport::LocalOrigin::Route(status, std::nullopt, ""));
}

// Sorting makes the comparison independent of the order in which parallel requests arrived.
std::vector<std::string> SchedulerRig::requestedPaths() const {
  std::vector<std::string> paths;
  for (const auto& request : origin.requests()) paths.push_back(request.path);
  std::sort(paths.begin(), paths.end());
  return paths;
}

tolvere::StreamConfig SchedulerRig::streamConfig(std::optional<std::int64_t> prerollPods,
                                                 std::optional<std::int64_t> maxPrerollTime,
                                                 std::optional<std::string> prerollPath) const {
  // Only the URL argument of AdConfig is set; every other field stays empty.
  auto adConfig = [this](const std::optional<std::string>& path) {
    std::optional<std::string> url;
    if (path) url = origin.url(*path);
    return tolvere::AdConfig(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, url,
                             std::nullopt, std::nullopt);
  };
  tolvere::StreamConfig config;
  config.prerollPods = prerollPods;
  config.maxPrerollTime = maxPrerollTime;
  config.prerollAdConfig = adConfig(prerollPath);
  // Midroll ads always come from "/ads", whatever the preroll settings.
  config.midrollAdConfig = adConfig("/ads");
  return config;
}

// With adsInProgress and startEventRecived set, for example, the result is "adsInProgress
// startEventRecived".
std::string SchedulerRig::flags() const {
  std::string set;
  auto add = [&set](bool flag, const char* name) {
    if (!flag) return;
    if (!set.empty()) set += " ";
    set += name;
  };
  add(scheduler->adsInProgress, "adsInProgress");
  add(scheduler->preparationStarted, "preparationStarted");
  add(scheduler->showAdsAfterLoad, "showAdsAfterLoad");
  add(scheduler->isPrerollActive, "isPrerollActive");
  add(scheduler->startEventRecived, "startEventRecived");
  return set;
}

// The cover is recognised as a plain "View" subview with a black background; other subviews do not
// count.
bool SchedulerRig::coverShown() const {
  for (const auto& view : videoView->subviews()) {
    if (view->className() == "View" && view->backgroundColor() == platform::Color::black()) return true;
  }
  return false;
}

std::shared_ptr<tolvere::TLPreAdnotificationView> SchedulerRig::notice() const {
  for (const auto& view : videoView->subviews()) {
    if (auto notice = std::dynamic_pointer_cast<tolvere::TLPreAdnotificationView>(view)) return notice;
  }
  return nullptr;
}

// The real provider replaces the recording one installed by SchedulerRig, and content is treated
// as on-demand unless a test changes the type.
RealProvider::RealProvider() {
  scheduler->setAdsProvider(real);
  scheduler->setVideoType(tolvere::VideoType::vod);
}

// Every 0.1-second step is followed by a settle, so a request made during a step is answered
// before the next step runs.
void RealProvider::advance(double seconds) {
  for (double passed = 0; passed < seconds; passed += 0.1) {
    queue.advance(0.1);
    settle();
  }
}

bool RealProvider::adOnScreen() const {
  return std::any_of(videoView->subviews().begin(), videoView->subviews().end(),
                     [](const auto& view) { return view->className() == "AdView"; });
}

// Counts the adFinished calls the behaviour recorded.
int RealProvider::adFinished() const {
  return static_cast<int>(std::count(behaviour->calls.begin(), behaviour->calls.end(), "adFinished"));
}

Step on(EventLine event) {
  return [event = std::move(event)](SchedulerRig& rig) { rig.send(event); };
}

// The outcome goes to the recording provider's completion callback, then the rig settles so its
// effects are visible to the next step.
Step told(IMAAdsProvider::Outcome outcome) {
  return [outcome = std::move(outcome)](SchedulerRig& rig) {
    rig.provider->tell(outcome);
    rig.settle();
  };
}

// Ends the recording provider's break with an empty pool, then settles.
Step breakEnds() {
  return [](SchedulerRig& rig) {
    rig.provider->endBreak();
    rig.settle();
  };
}

Step configured(std::optional<std::int64_t> prerollPods, std::optional<std::int64_t> maxPrerollTime,
                std::optional<std::string> prerollPath) {
  return [=](SchedulerRig& rig) {
    rig.scheduler->setStreamConfig(rig.streamConfig(prerollPods, maxPrerollTime, prerollPath));
    rig.settle();
  };
}

using State = IMAAdsProvider::IMAAdsProviderState;
using Error = IMAAdsProvider::ProviderError;

// Wrappers that build success and failure outcomes from the provider's state and error cases with
// the given counts and seconds.
IMAAdsProvider::Outcome adsLoaded() { return IMAAdsProvider::Outcome::success(State::adsLoaded()); }
IMAAdsProvider::Outcome adsShowed() { return IMAAdsProvider::Outcome::success(State::adsShowed()); }
IMAAdsProvider::Outcome stopAdsLoadingAfterSkip(std::int64_t seconds) {
  return IMAAdsProvider::Outcome::success(State::stopAdsLoadingAfterSkip(seconds));
}
IMAAdsProvider::Outcome notEnoughAds(std::int64_t count, double seconds) {
  return IMAAdsProvider::Outcome::failure(Error::notEnoughAds(count, seconds));
}
IMAAdsProvider::Outcome firstAddLoaded(std::int64_t count, double seconds) {
  return IMAAdsProvider::Outcome::failure(Error::firstAddLoaded(count, seconds));
}

// The pool is filled and endsAtOnce set before any step runs, so the first showAds() already sees
// the row's ads; afterwards provider calls, sorted paths, flags, cover and adFinished count must
// all match the row.
TEST_P(Flow, LeavesWhatItsRowSays) {
  const auto& flow = GetParam();
  provider->fill(flow.held);
  provider->endsAtOnce = flow.endsAtOnce;
  for (const auto& step : flow.steps) step(*this);
  EXPECT_EQ(provider->calls, flow.calls);
  EXPECT_EQ(requestedPaths(), flow.requests);
  EXPECT_EQ(flags(), flow.flags);
  EXPECT_EQ(coverShown(), flow.cover);
  EXPECT_EQ(std::count(behaviour->calls.begin(), behaviour->calls.end(), "adFinished"), flow.adFinished);
}

// Test names come straight from each row's name.
std::string flowName(const ::testing::TestParamInfo<FlowCase>& info) { return info.param.name; }

}  // namespace schedtest
