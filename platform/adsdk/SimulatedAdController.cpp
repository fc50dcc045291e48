/*
 * Drives one ad through its states by planning steps on the main queue with at(); each step is
 * tagged with the state it was planned in and runs only if the controller is still alive and in
 * that state. stopPlaying() is the one way out of playing: it freezes the played time, cancels the
 * timers and takes the ad view down. Every listener call goes through report(), which drops calls
 * once the state is destroyed, so a listener that destroys the controller mid-step silences what
 * the step would still say.
 */
#include "platform/adsdk/SimulatedAdController.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/adsdk/AdSurface.h"
#include "platform/adsdk/Later.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/View.h"

namespace platform {

namespace {

// Zero, negatives, NaN and infinities all become 0, which makes at() post the step rather than
// time it; for example, -2 becomes 0.
double nonNegative(double seconds) { return std::isfinite(seconds) && seconds > 0 ? seconds : 0; }

}  // namespace

std::shared_ptr<SimulatedAdController> SimulatedAdController::create(InlineAd ad, std::shared_ptr<AdSurface> surface,
                                                                     AdFaults faults) {
  return std::make_shared<SimulatedAdController>(std::move(ad), std::move(surface), std::move(faults));
}

SimulatedAdController::SimulatedAdController(InlineAd ad, std::shared_ptr<AdSurface> surface, AdFaults faults)
    : ad_(std::move(ad)), surface_(std::move(surface)), faults_(std::move(faults)) {}

SimulatedAdController::~SimulatedAdController() {
  // An ad that nobody holds any more leaves the screen.
  if (adView_) adView_->removeFromSuperview();
}

void SimulatedAdController::setListener(std::weak_ptr<AdControllerListener> listener) {
  listener_ = std::move(listener);
}

void SimulatedAdController::initialize(const AdPresentationSettings& settings) {
  // Only the first call counts; a second initialize, or one after destroy, is ignored.
  if (state_ != State::created) return;
  state_ = State::loading;
  double latency = nonNegative(faults_.mediaLatencySeconds);
  double timeout = nonNegative(settings.mediaLoadTimeoutSeconds);
  // For example, a latency of 3 against a timeout of 2 fails at 2, while a latency of 2 against a
  // timeout of 2 loads at 2. A timeout of 0 fails every load with any positive latency.
  if (latency > timeout) {
    at(timeout, [](SimulatedAdController& self) {
      self.fail(AdPlaybackError::Code::mediaTimeout, "the ad's media did not load in time");
    });
    return;
  }
  at(latency, [](SimulatedAdController& self) {
    self.state_ = State::ready;
    self.reportEvent(AdEvent::Kind::loaded);
  });
}

void SimulatedAdController::start() {
  if (state_ != State::ready) return;
  state_ = State::playing;
  startedAt_ = MainQueue::main().now();
  if (surface_) adView_ = surface_->presentAd(ad_);

  auto event = [](AdEvent::Kind kind) {
    return [kind](SimulatedAdController& self) { self.reportEvent(kind); };
  };
  const double duration = ad_.durationSeconds;
  // Steps at 0 are posted in FIFO order, so the pause request always comes before `started`. With
  // a duration of 0, every step, the end included, is posted in this order.
  at(0, [](SimulatedAdController& self) {
    self.report([](AdControllerListener& listener, AdController& controller) {
      listener.adControllerRequestsContentPause(controller);
    });
  });
  at(0, event(AdEvent::Kind::started));
  // For example, a 20-second ad reports its quartiles at 5, 10 and 15 and ends at 20.
  at(duration * 0.25, event(AdEvent::Kind::firstQuartile));
  at(duration * 0.5, event(AdEvent::Kind::midpoint));
  at(duration * 0.75, event(AdEvent::Kind::thirdQuartile));
  // The comparison is strict, so an error planned at or after the end is never planned. When it
  // fires first, the later steps find the state failed and do nothing.
  if (faults_.errorAtSeconds && nonNegative(*faults_.errorAtSeconds) < duration) {
    at(nonNegative(*faults_.errorAtSeconds), [](SimulatedAdController& self) {
      self.fail(AdPlaybackError::Code::playbackFailed, "the ad's media failed while playing");
    });
  }
  at(duration, [](SimulatedAdController& self) {
    // The state leaves playing first; the reports after it still go out, because report() only
    // blocks destroyed.
    self.stopPlaying(State::completed);
    self.reportEvent(AdEvent::Kind::completed);
    self.report([](AdControllerListener& listener, AdController& controller) {
      listener.adControllerRequestsContentResume(controller);
    });
    self.reportEvent(AdEvent::Kind::allAdsCompleted);
  });
}

// Only counts the calls; no state or timer changes.
void SimulatedAdController::resume() { ++resumeRequests_; }

void SimulatedAdController::destroy() {
  if (state_ == State::destroyed) return;
  // The state and timers stay as they were, so the steps planned while playing still match it and
  // still report.
  if (faults_.reportsAfterDestroy) {
    // A careless engine: the ad is gone from the screen, but what it planned still happens.
    if (adView_) adView_->removeFromSuperview();
    adView_ = nullptr;
    return;
  }
  stopPlaying(State::destroyed);
}

std::optional<AdProgress> SimulatedAdController::progress() const {
  if (state_ == State::created) return std::nullopt;
  // Once stopped, the time played at the stop stays fixed; in loading and ready it is 0. For
  // example, destroying a 20-second ad 7 seconds in gives {7, 20}.
  double current = stoppedAfter_.value_or(state_ == State::playing ? playedSeconds() : 0);
  return AdProgress{current, ad_.durationSeconds};
}

double SimulatedAdController::playedSeconds() const {
  // The clamp caps the time at the duration if the clock passes the end before the end step has
  // run.
  return std::clamp(MainQueue::main().now() - startedAt_, 0.0, ad_.durationSeconds);
}

void SimulatedAdController::report(Report report) {
  // A listener may destroy the controller while it hears one report; the reports after it are dropped.
  if (state_ == State::destroyed) return;
  // A listener that is gone drops the report without error.
  auto listener = listener_.lock();
  if (listener) report(*listener, *this);
}

void SimulatedAdController::reportEvent(AdEvent::Kind kind) {
  report([event = AdEvent{kind, ad_.id}](AdControllerListener& listener, AdController& controller) {
    listener.adControllerDidReport(controller, event);
  });
}

void SimulatedAdController::at(double secondsFromNow, std::function<void(SimulatedAdController&)> step) {
  // A step belongs to the state it was planned in: it does nothing once the ad has moved on.
  auto timer = runLater(secondsFromNow, [weakSelf = weak_from_this(), expected = state_, step = std::move(step)] {
    auto self = weakSelf.lock();
    if (self && self->state_ == expected) step(*self);
  });
  // Posted steps have no timer and cannot be cancelled; only the state check stops them.
  if (timer) timers_.push_back(std::move(timer));
}

void SimulatedAdController::stopPlaying(State finalState) {
  // Taken before the state changes, since playedSeconds() is only read while playing.
  if (state_ == State::playing) stoppedAfter_ = playedSeconds();
  state_ = finalState;
  for (auto& timer : timers_) timer->invalidate();
  timers_.clear();
  if (adView_) {
    adView_->removeFromSuperview();
    adView_ = nullptr;
  }
}

void SimulatedAdController::fail(AdPlaybackError::Code code, std::string message) {
  // Stopping first puts the state at failed before the listener hears the failure, so steps still
  // pending match no longer.
  stopPlaying(State::failed);
  report([code, message = std::move(message)](AdControllerListener& listener, AdController& controller) {
    listener.adControllerDidFail(controller, AdPlaybackError{code, message});
  });
}

}  // namespace platform
