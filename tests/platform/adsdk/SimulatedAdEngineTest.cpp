/*
 * Drives the simulated ad fetcher and controller on the main queue's virtual clock and compares
 * what a recording listener hears, each entry stamped with the virtual time. A request answers its
 * listener only on a later queue turn and hands over a controller. That controller is given a
 * listener and initialised to report loaded, then started. It then pauses content, reports
 * quartiles at fractions of the duration, completes and resumes content, showing an ad view in the
 * surface's container while it plays. Per-request fault plans delay or break these steps, and
 * destroy silences further reports unless a fault says otherwise.
 */
#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/adsdk/AdSurface.h"
#include "platform/adsdk/ContentTracker.h"
#include "platform/adsdk/SimulatedAdController.h"
#include "platform/adsdk/SimulatedAdFetcher.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/View.h"

using platform::AdController;
using platform::AdEvent;
using platform::AdFaults;
using platform::AdFetcher;
using platform::AdFetchFailure;
using platform::AdFetchResult;
using platform::AdPlaybackError;
using platform::MainQueue;
using platform::SimulatedAdController;
using platform::SimulatedAdFetcher;

namespace {

// Builds a minimal VAST document whose one inline ad uses `id` as both its id and its title, with
// the given duration text.
std::string document(const std::string& id, const std::string& duration) {
  return "<VAST version=\"4.0\"><Ad id=\"" + id + "\"><InLine><AdTitle>" + id +
         "</AdTitle><Creatives><Creative><Linear><Duration>" + duration +
         "</Duration></Linear></Creative></Creatives></InLine></Ad></VAST>";
}

const char* kindName(AdEvent::Kind kind) {
  switch (kind) {
    case AdEvent::Kind::loaded: return "loaded";
    case AdEvent::Kind::started: return "started";
    case AdEvent::Kind::firstQuartile: return "firstQuartile";
    case AdEvent::Kind::midpoint: return "midpoint";
    case AdEvent::Kind::thirdQuartile: return "thirdQuartile";
    case AdEvent::Kind::completed: return "completed";
    case AdEvent::Kind::allAdsCompleted: return "allAdsCompleted";
  }
  return "?";
}

// Hears a fetcher and its controllers and writes down what it hears, with the virtual time.
// With `drive` set it plays what it gets: initialises a loaded controller and starts a loaded ad.
class Recorder : public platform::AdFetcherListener,
                 public platform::AdControllerListener,
                 public std::enable_shared_from_this<Recorder> {
 public:
  void adFetcherDidLoad(AdFetcher&, const AdFetchResult& result) override {
    // The fetcher hands over a base controller; the tests need the simulated type for its state,
    // progress and request counts.
    controller = std::dynamic_pointer_cast<SimulatedAdController>(result.controller);
    context = result.userContext;
    log("didLoad");
    if (drive) {
      // weak_from_this needs the Recorder to be owned by a shared_ptr, which each test arranges
      // with make_shared.
      controller->setListener(weak_from_this());
      controller->initialize({});
    }
  }
  void adFetcherDidFail(AdFetcher&, const AdFetchFailure& failure) override {
    fetchFailure = failure.reason;
    context = failure.userContext;
    log("didFail");
  }
  void adControllerDidReport(AdController& reporter, const AdEvent& event) override {
    log(std::string(kindName(event.kind)) + "(" + event.adId + ")");
    // Destroying inside the report lets a test check that the controller goes quiet from within
    // its own callback.
    if (destroyOn == event.kind) reporter.destroy();
    if (drive && event.kind == AdEvent::Kind::loaded) reporter.start();
  }
  void adControllerDidFail(AdController&, const AdPlaybackError& error) override {
    log(error.code == AdPlaybackError::Code::mediaTimeout ? "error(mediaTimeout)" : "error(playbackFailed)");
  }
  void adControllerRequestsContentPause(AdController&) override { log("contentPause"); }
  void adControllerRequestsContentResume(AdController&) override { log("contentResume"); }

  void log(const std::string& what) {
    // std::to_string prints six decimals, so the first four characters give "0.00", "2.50" and
    // "10.0" for 0, 2.5 and 10 seconds.
    heard.push_back(what + " @" + std::to_string(MainQueue::main().now()).substr(0, 4));
  }

  std::vector<std::string> heard;
  std::shared_ptr<SimulatedAdController> controller;
  std::optional<AdFetchFailure::Reason> fetchFailure;
  std::any context;
  // When set, the controller that reports this kind is destroyed inside that report.
  std::optional<AdEvent::Kind> destroyOn;
  bool drive = false;
};

class SimulatedAdEngine : public ::testing::Test {
 protected:
  // Requests `text` and lets the answer arrive.
  void request(const std::string& text, std::any context = {}) {
    // The listener is set again on each request because tests replace `recorder` between requests.
    fetcher->setListener(recorder);
    fetcher->requestAds({text, surface, tracker, std::move(context)});
  }
  // A playing ad's view appears as a subview of the container, so the count tells whether an ad is
  // on screen.
  std::size_t adViewsShown() const { return container->subviews().size(); }

  std::shared_ptr<SimulatedAdFetcher> fetcher = SimulatedAdFetcher::create();
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  std::shared_ptr<platform::View> container = platform::View::create({0, 0, 1920, 1080});
  std::shared_ptr<platform::AdSurface> surface = platform::AdSurface::create(container);
  std::shared_ptr<platform::ContentTracker> tracker = platform::ContentTracker::create(nullptr);
};

}  // namespace

TEST_F(SimulatedAdEngine, PlaysOneAdInVirtualTimeAndReportsOnlyOnLaterTurns) {
  auto& queue = MainQueue::main();
  // The uint64_t context must come back on the load callback with its type intact, or the any_cast
  // below throws.
  request(document("a1", "00:00:10"), std::uint64_t{7});
  // Nothing is heard until the queue turns, because the answer is never delivered inside
  // requestAds.
  EXPECT_TRUE(recorder->heard.empty());
  queue.drain();
  ASSERT_TRUE(recorder->controller);
  EXPECT_EQ(std::any_cast<std::uint64_t>(recorder->context), 7u);
  auto controller = recorder->controller;
  // There is no progress before the ad starts.
  EXPECT_EQ(controller->progress(), std::nullopt);

  controller->setListener(recorder);
  controller->initialize({});
  // Initialising reports nothing at once: the single entry is still didLoad, and loaded arrives on
  // the drain.
  EXPECT_EQ(recorder->heard.size(), 1u);
  queue.drain();
  controller->start();
  controller->start();  // a second start changes nothing
  // The two entries are didLoad and loaded. contentPause and started come on a later turn, here
  // inside advance at 0.00, and the second start adds nothing.
  EXPECT_EQ(recorder->heard.size(), 2u);
  queue.advance(4.0);
  ASSERT_TRUE(controller->progress());
  EXPECT_DOUBLE_EQ(controller->progress()->currentSeconds, 4.0);
  EXPECT_DOUBLE_EQ(controller->progress()->totalSeconds, 10.0);
  ASSERT_EQ(adViewsShown(), 1u);
  EXPECT_EQ(container->subviews().front()->className(), "AdView");
  // For a 10-second ad the quartiles fall at 2.5, 5 and 7.5 seconds, and 20 more seconds runs well
  // past completion at 10.
  queue.advance(20.0);

  EXPECT_EQ(recorder->heard, (std::vector<std::string>{
                                 "didLoad @0.00", "loaded(a1) @0.00", "contentPause @0.00", "started(a1) @0.00",
                                 "firstQuartile(a1) @2.50", "midpoint(a1) @5.00", "thirdQuartile(a1) @7.50",
                                 "completed(a1) @10.0", "contentResume @10.0", "allAdsCompleted(a1) @10.0"}));
  // Completion removes the ad view and leaves progress at the full duration.
  EXPECT_EQ(adViewsShown(), 0u);
  EXPECT_DOUBLE_EQ(controller->progress()->currentSeconds, 10.0);
  EXPECT_EQ(controller->state(), SimulatedAdController::State::completed);
}

TEST_F(SimulatedAdEngine, InjectedFaults) {
  struct Case {
    std::string name;
    AdFaults faults;
    std::vector<std::string> heard;
  };
  // A 4-second ad; the quartiles fall on whole seconds.
  const std::vector<std::string> playsFrom0 = {"didLoad @0.00", "loaded(b) @0.00", "contentPause @0.00",
                                               "started(b) @0.00"};
  // Appends a case's own tail to the shared prefix of a 4-second ad that plays from 0.
  auto then = [](std::vector<std::string> head, std::vector<std::string> tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // Worked timing for the 4-second ad: with a load latency of 1.5 everything starts at 1.5,
  // quartiles land at 2.5, 3.5 and 4.5, and completion comes at 5.5. A media latency of 3 leaves
  // didLoad at 0 but moves loaded to 3. A media latency of 9 is cut off by a timeout at 8. An
  // error at exactly 4 loses to completion. Negative times count as 0, so the error fires right
  // after started.
  const Case cases[] = {
      {"load failure after latency", {.failLoading = true, .loadLatencySeconds = 2}, {"didFail @2.00"}},
      {"load latency", {.loadLatencySeconds = 1.5},
       {"didLoad @1.50", "loaded(b) @1.50", "contentPause @1.50", "started(b) @1.50", "firstQuartile(b) @2.50",
        "midpoint(b) @3.50", "thirdQuartile(b) @4.50", "completed(b) @5.50", "contentResume @5.50",
        "allAdsCompleted(b) @5.50"}},
      {"slow media", {.mediaLatencySeconds = 3},
       {"didLoad @0.00", "loaded(b) @3.00", "contentPause @3.00", "started(b) @3.00", "firstQuartile(b) @4.00",
        "midpoint(b) @5.00", "thirdQuartile(b) @6.00", "completed(b) @7.00", "contentResume @7.00",
        "allAdsCompleted(b) @7.00"}},
      {"media over the timeout", {.mediaLatencySeconds = 9}, {"didLoad @0.00", "error(mediaTimeout) @8.00"}},
      {"error while playing", {.errorAtSeconds = 1.5},
       then(playsFrom0, {"firstQuartile(b) @1.00", "error(playbackFailed) @1.50"})},
      {"error planned after the end", {.errorAtSeconds = 4.0},
       then(playsFrom0, {"firstQuartile(b) @1.00", "midpoint(b) @2.00", "thirdQuartile(b) @3.00", "completed(b) @4.00",
                         "contentResume @4.00", "allAdsCompleted(b) @4.00"})},
      {"nonsense times count 0", {.loadLatencySeconds = -5, .errorAtSeconds = -1.0},
       then(playsFrom0, {"error(playbackFailed) @0.00"})},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh virtual clock, listener and fetcher, but the container, surface and
    // tracker are shared, so the last check also shows that the case left no ad view behind.
    MainQueue::main().resetManual();
    recorder = std::make_shared<Recorder>();
    recorder->drive = true;
    fetcher = SimulatedAdFetcher::create();
    fetcher->setFaultPlan([&](std::size_t, const platform::InlineAdRequest&) { return c.faults; });
    request(document("b", "4"));
    MainQueue::main().advance(2.5);
    // Only errors planned before 2 seconds have fired by 2.5, so only those cases can check the
    // emptied screen here.
    if (c.faults.errorAtSeconds && *c.faults.errorAtSeconds < 2) {
      EXPECT_EQ(adViewsShown(), 0u) << c.name << ": the failed ad leaves the screen";
    }
    MainQueue::main().advance(20);
    EXPECT_EQ(recorder->heard, c.heard) << c.name;
    EXPECT_EQ(adViewsShown(), 0u) << c.name;
  }
}

TEST_F(SimulatedAdEngine, DestroySilencesTheAdForGood) {
  recorder->drive = true;
  recorder->destroyOn = AdEvent::Kind::completed;
  request(document("c", "00:00:02"));
  // The listener destroys the 2-second ad in its completed report, so contentResume and
  // allAdsCompleted never follow.
  MainQueue::main().advance(10);
  EXPECT_EQ(recorder->heard.back(), "completed(c) @2.00") << "nothing after the listener destroyed it";

  recorder = std::make_shared<Recorder>();
  recorder->drive = true;
  // A second, 30-second ad is destroyed from outside at 5 seconds, mid-play.
  request(document("d", "00:00:30"));
  MainQueue::main().advance(5);
  ASSERT_EQ(adViewsShown(), 1u);
  auto heardBefore = recorder->heard.size();
  recorder->controller->destroy();
  EXPECT_EQ(adViewsShown(), 0u);
  MainQueue::main().advance(60);
  EXPECT_EQ(recorder->heard.size(), heardBefore);
  // Progress stays where destroy stopped it. Later start and resume calls leave the state
  // destroyed, though the resume is still counted.
  EXPECT_DOUBLE_EQ(recorder->controller->progress()->currentSeconds, 5.0);
  recorder->controller->start();
  recorder->controller->resume();
  EXPECT_EQ(recorder->controller->state(), SimulatedAdController::State::destroyed);
  EXPECT_EQ(recorder->controller->resumeRequests(), 1);
}

TEST_F(SimulatedAdEngine, RefusedRequestsFailLaterWithTheirContext) {
  struct Case {
    std::string name;
    std::string text;
    bool withSurface;
    AdFetchFailure::Reason reason;
  };
  const Case cases[] = {
      {"no surface", document("e", "5"), false, AdFetchFailure::Reason::invalidRequest},
      {"malformed", "<VAST><Ad>", true, AdFetchFailure::Reason::malformedDocument},
      {"wrapper", "<VAST><Ad><Wrapper/></Ad></VAST>", true, AdFetchFailure::Reason::wrapperAd},
  };
  for (const auto& c : cases) {
    recorder = std::make_shared<Recorder>();
    fetcher->setListener(recorder);
    // The context is the case name, so each failure can be matched to its request. The failure is
    // expected only after the drain below.
    fetcher->requestAds({c.text, c.withSurface ? surface : nullptr, tracker, std::string(c.name)});
    EXPECT_FALSE(recorder->fetchFailure) << c.name;
    MainQueue::main().drain();
    EXPECT_EQ(recorder->fetchFailure, c.reason) << c.name;
    EXPECT_EQ(std::any_cast<std::string>(recorder->context), c.name);
  }
  // One fetcher serves all three cases, so the list grows across them. The request without a
  // surface still had a parsable id, while the two unparsable documents record an empty id.
  EXPECT_EQ(fetcher->requestedAdIds(), (std::vector<std::string>{"e", "", ""}));
}

TEST_F(SimulatedAdEngine, AnswersGoToTheListenerSetWhenTheyArrive) {
  auto first = std::make_shared<Recorder>();
  fetcher->setListener(first);
  fetcher->requestAds({document("f", "5"), surface, tracker, {}});
  // The answer goes to whichever listener is set when it is delivered, not the one set when the
  // request was made.
  fetcher->setListener(recorder);
  MainQueue::main().drain();
  EXPECT_TRUE(first->heard.empty());
  EXPECT_EQ(recorder->heard, (std::vector<std::string>{"didLoad @0.00"}));
}

TEST_F(SimulatedAdEngine, ControllerOrderIsEnforced) {
  request(document("g", "5"));
  MainQueue::main().drain();
  auto controller = recorder->controller;
  controller->setListener(recorder);
  // Starting before initialise is ignored even after ten virtual seconds, and the controller stays
  // created.
  controller->start();  // not loaded yet
  MainQueue::main().advance(10);
  EXPECT_EQ(controller->state(), SimulatedAdController::State::created);
  controller->initialize({});
  // A second initialise yields no second loaded report, and loaded carries the time of the drain,
  // 10.0.
  controller->initialize({});
  MainQueue::main().drain();
  EXPECT_EQ(recorder->heard, (std::vector<std::string>{"didLoad @0.00", "loaded(g) @10.0"}));
}

TEST_F(SimulatedAdEngine, ACarelessAdGoesOnReportingAfterDestroy) {
  recorder->drive = true;
  // With this fault the controller keeps reporting after destroy, up to allAdsCompleted at its
  // normal 4-second end, yet its view stays off the container.
  fetcher->setFaultPlan([](std::size_t, const platform::InlineAdRequest&) {
    return AdFaults{.reportsAfterDestroy = true};
  });
  request(document("e", "4"));
  MainQueue::main().advance(1);
  ASSERT_EQ(adViewsShown(), 1u);
  recorder->controller->destroy();
  recorder->controller.reset();  // the engine keeps it
  EXPECT_EQ(adViewsShown(), 0u);
  MainQueue::main().advance(10);
  EXPECT_EQ(recorder->heard.back(), "allAdsCompleted(e) @4.00");
  EXPECT_EQ(adViewsShown(), 0u);
}
