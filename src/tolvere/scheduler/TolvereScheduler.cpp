#include "tolvere/scheduler/TolvereScheduler.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "tolvere/log/TolvereLogs.h"
#include "tolvere/overlays/ViewsManager.h"
#include "tolvere/player/TolvereAVPlayer.h"
#include "tolvere/vast/VASTManager.h"

namespace tolvere {

namespace {

// A start shorter than this is ignored unless the provider set another minimum.
constexpr std::int64_t defaultMinimumLoadingTime = 3;
// The notice's countdown when its settings give none; it also sets the fast-polling limit.
constexpr std::int64_t defaultTimerCount = 5;
// Fast polling within this many seconds of a break at least, and for breaks shorter than this.
constexpr double fastPollingSeconds = 5.0;
// During a preroll, a start shorter than this takes the cover down.
constexpr double shortStartDuringPreroll = 3.0;
// A start longer than this, seen last when the preroll ends, follows it under the same cover.
constexpr double startFollowingPreroll = 3.1;
// Answers in a row without ads after which a break stops asking for more.
constexpr int emptyAnswersLimit = 2;
// Two starts of one cue differ in their whole length by floating-point rounding only.
constexpr double sameCueTolerance = 0.01;

// The notice's countdown in seconds, whether or not the notice is shown.
double timerCount(const std::shared_ptr<PreAdNotification>& notice) {
  return static_cast<double>(notice && notice->timerCount ? *notice->timerCount : defaultTimerCount);
}

}  // namespace

std::shared_ptr<TolvereScheduler> TolvereScheduler::create() { return std::make_shared<TolvereScheduler>(Private()); }

TolvereScheduler::TolvereScheduler(Private) : viewsManager_(ViewsManager::create()) {}

void TolvereScheduler::start() {
  setupVastLoader();
  setupTimedEventOccured();
}

void TolvereScheduler::stop() {
  if (auto provider = adsProvider_) provider->stop();
  stopped_ = true;
  // The host takes its player back: the break under way ends, and what it put up comes down.
  viewsManager_->removePreAdNotificationView();
  viewsManager_->removeCoverView();
  if (adsInProgress || isPrerollActive || startEventRecived) {
    closeBreak();
  } else {
    // A break only being prepared loads afresh at its start: the provider that the next start()
    // installs holds none of the ads loaded so far.
    preparationStarted = false;
  }
}

// Observed fields.

void TolvereScheduler::setStreamConfig(std::optional<StreamConfig> streamConfig) {
  streamConfig_ = std::move(streamConfig);
  strimConfigDidSet();
}

void TolvereScheduler::setVideoType(std::optional<VideoType> videoType) {
  videoType_ = videoType;
  if (auto provider = adsProvider_) provider->setVideoType(videoType_);
}

void TolvereScheduler::setAdsProvider(std::shared_ptr<IMAAdsProvider> adsProvider) {
  adsProvider_ = std::move(adsProvider);
  adsProviderDidSet();
}

void TolvereScheduler::setPlaybackProgress(PlaybackProgress playbackProgress) {
  playbackProgress_ = playbackProgress;
  // The behaviour may end a break and so be replaced while it runs.
  if (auto behaviour = behavaiour) behaviour->calculeteTimings(playbackProgress);
}

void TolvereScheduler::setCloseCompletion(std::function<void()> closeCompletion) {
  closeCompletion_ = std::move(closeCompletion);
  if (auto provider = adsProvider_) provider->setCloseCompletion(closeCompletion_);
}

// Set-up.

void TolvereScheduler::setupVastLoader() {
  vastLoader = VASTLoader::create(vastCompletion(false));
  reserveVastLoader_ = VASTLoader::create(vastCompletion(true));
}

VASTLoader::Completion TolvereScheduler::vastCompletion(bool reserve) {
  return [weakSelf = weak_from_this(), reserve](platform::Result<VASTLoader::Loaded, VASTLoader::Error> result) {
    // Loaders complete on the URL session's threads: nothing is touched before the main queue.
    platform::MainQueue::main().async([weakSelf, reserve, result = std::move(result)] {
      if (auto self = weakSelf.lock()) self->vastDidLoad(result, reserve);
    });
  };
}

void TolvereScheduler::setupTimedEventOccured() {
  timedEventOccured = [weakSelf = weak_from_this()](const TimedEvent& event) {
    if (auto self = weakSelf.lock()) self->handleTimedEvent(event);
  };
}

// Events.

void TolvereScheduler::handleTimedEvent(const TimedEvent& event) {
  // Each assignment posts the debug notification, whose observers may replace the record.
  TolvereLogs::shared()->setNextQueTime(event.timeToNextAdd());
  TolvereLogs::shared()->setAdPos(event.duration());

  updatePreAdNotification(event);

  // Outside the preroll, an event without a duration ends a running break.
  if (!event.duration() && adsInProgress && !isPrerollActive) {
    adsInProgress = false;
    showAdsAfterLoad = false;
    preparationStarted = false;
    if (auto provider = adsProvider_) provider->stopAllAds();
    minimumLoadingTime.reset();
    viewsManager_->removeCoverView();
  }

  updateObservationType(event);
  reserveEvent = event;
  // A behaviour that reports something else has left the given-up break behind.
  if (event.type() != TimedEvent::EventType::start) givenUpStart_.reset();

  switch (event.type()) {
    case TimedEvent::EventType::prepare:
      typePrepareSetupWith(event);
      break;
    case TimedEvent::EventType::start:
      typeStartSetupWith(event);
      break;
    case TimedEvent::EventType::wait:
      break;
    case TimedEvent::EventType::stopAd:
      // Also after the break was cut short above: a second stop is harmless.
      if (auto provider = adsProvider_) provider->stopAllAds();
      break;
  }
}

void TolvereScheduler::updatePreAdNotification(const TimedEvent& event) {
  auto notice = streamConfig_ ? streamConfig_->preAdNotification : nullptr;
  const auto& time = event.timeToNextAdd();
  bool shown = !notice || notice->showTimer.value_or(true);
  bool near = time && shown && *time <= timerCount(notice) && *time > 0;
  if (near) {
    // Put up once per break, and never over a preroll.
    if (!viewsManager_->preAdNotificationViewIsActive && !isPrerollActive) addPreAdNotificationView(*time);
  } else if (viewsManager_->preAdNotificationViewIsActive) {
    viewsManager_->removePreAdNotificationView();
  }
}

void TolvereScheduler::updateObservationType(const TimedEvent& event) {
  const auto& time = event.timeToNextAdd();
  if (!time) return;
  auto notice = streamConfig_ ? streamConfig_->preAdNotification : nullptr;
  double limit = std::max(fastPollingSeconds, timerCount(notice) + 1.0);
  double duration = event.duration().value_or(0);
  bool fast = (*time > 0 && *time <= limit) || (duration > 0 && duration < fastPollingSeconds);
  auto callback = changeObservationType;
  if (callback) callback(fast ? ObservationType::fast : ObservationType::slow);
}

void TolvereScheduler::askForReserveOnce(const TimedEvent& event) {
  if (!isPrerollActive) return;
  if (!startEventRecived) prepareReserveAds(event.vastURL().value_or(""));
  startEventRecived = true;
}

void TolvereScheduler::typePrepareSetupWith(const TimedEvent& event) {
  askForReserveOnce(event);
  // One preparation per break; the preroll has set the flag itself.
  if (preparationStarted) return;
  minimumLoadingTime.reset();
  preparationStarted = true;
  currentEvent = event;
  beginBreakLoading();
  setBreakBudget(event.duration().value_or(0), event.maxPods().value_or(0),
                 streamConfig_ ? streamConfig_->midrollAdConfig : std::nullopt);
  prepareADS();
}

bool TolvereScheduler::typeStartSetupWith(const TimedEvent& event) {
  double duration = event.duration().value_or(0);
  askForReserveOnce(event);
  if (isPrerollActive && duration < shortStartDuringPreroll) viewsManager_->removeCoverView();
  // Taken once per break, never during the preroll, and never again once given up.
  if (startEventRecived || repeatsGivenUpBreak(event)) return false;
  // Too short to load anything (a duration that is not a number counts so too).
  if (!(duration >= static_cast<double>(minimumLoadingTime.value_or(defaultMinimumLoadingTime)))) return false;
  minimumLoadingTime.reset();
  startEventRecived = true;
  setBreakBudget(duration, event.maxPods().value_or(0), streamConfig_ ? streamConfig_->midrollAdConfig : std::nullopt);
  auto provider = adsProvider_;
  std::int64_t ready = provider ? provider->vastManager()->calculeVastDuration() : 0;
  currentEvent = event;

  if (!preparationStarted) {
    preparationStarted = true;
    showAdsAfterLoad = true;
    beginBreakLoading();
    if (ready > 0) {
      showAdsAfterLoad = false;
      showBreak();
    }
    // More ads, unless showing has already ended the break.
    if (static_cast<double>(ready) < duration && preparationStarted) prepareADS();
  } else if (ready < 1) {
    showAdsAfterLoad = true;
    abandonStrandedBreak();
  } else {
    showAdsAfterLoad = false;
    showBreak();
  }
  return true;
}

bool TolvereScheduler::repeatsGivenUpBreak(const TimedEvent& event) const {
  if (!givenUpStart_) return false;
  // A start due now is a new break, even one that reads like the given-up one (back-to-back
  // intervals, the next slot); only a start already behind the playhead is a cue still running.
  if (!(event.timeToNextAdd().value_or(0) < 0)) return false;
  // The same cue: its URL, its ad count and its whole length, the part still to come plus the part
  // played, which stays the same while it lasts.
  auto extent = [](const TimedEvent& start) { return start.duration().value_or(0) - start.timeToNextAdd().value_or(0); };
  return event.vastURL() == givenUpStart_->vastURL() && event.maxPods() == givenUpStart_->maxPods() &&
         std::abs(extent(event) - extent(*givenUpStart_)) <= sameCueTolerance;
}

// Stream configuration, provider and preroll.

void TolvereScheduler::strimConfigDidSet() {
  auto provider = adsProvider_;
  if (provider) provider->setStreamConfig(streamConfig_);
  std::int64_t prerollPods = streamConfig_ ? streamConfig_->prerollPods.value_or(0) : 0;
  if (prerollPods < 1) return;

  if (videoType_ == VideoType::vod) {
    // After the current main-queue work; the block holds the scheduler until it has run.
    platform::MainQueue::main().async([self = shared_from_this()] { self->pauseContentForPreroll(); });
  } else if (provider) {
    provider->saveVolume();
  }
  if (auto behaviour = behavaiour) behaviour->ignoreEvents();

  showAdsAfterLoad = true;
  preparationStarted = true;
  isPrerollActive = true;
  double maxPrerollTime = static_cast<double>(streamConfig_->maxPrerollTime.value_or(0));
  auto adConfig = streamConfig_->prerollAdConfig;
  currentEvent = TimedEvent(TimedEvent::EventType::start, maxPrerollTime, streamConfig_->prerollPods,
                            adConfig ? adConfig->vastUrl() : std::nullopt);
  beginBreakLoading();
  setBreakBudget(maxPrerollTime, prerollPods, adConfig);
  if (provider) provider->setIsPreroll(true);
  prepareADS();
  // Loading may already have ended the preroll (nothing to load, or ads that end it at once).
  if (isPrerollActive) addCoverView();
}

void TolvereScheduler::pauseContentForPreroll() {
  // A preroll that has already ended, or was stopped, must not leave the content paused.
  if (!isPrerollActive || stopped_) return;
  auto player = contentPlayer();
  if (!player) return;
  player->pause();
  observer = player->observeRate([weakSelf = weak_from_this()](float, float newRate) {
    if (auto self = weakSelf.lock()) self->contentRateDidChange(newRate);
  });
}

void TolvereScheduler::contentRateDidChange(float newRate) {
  if (newRate != 1.0f || !isPrerollActive || stopped_) return;
  if (auto player = contentPlayer()) player->pause();
}

void TolvereScheduler::adsProviderDidSet() {
  auto provider = adsProvider_;
  if (!provider) return;
  provider->setViewsManager(viewsManager_);
  provider->setCompletion([weakSelf = weak_from_this()](const IMAAdsProvider::Outcome& outcome) {
    auto& queue = platform::MainQueue::main();
    if (queue.isMainThread()) {
      // At once, so that a break ended by stopAllAds() is over when that call returns.
      if (auto self = weakSelf.lock()) self->handleProviderOutcome(outcome);
      return;
    }
    queue.async([weakSelf, outcome] {
      if (auto self = weakSelf.lock()) self->handleProviderOutcome(outcome);
    });
  });
  // A provider installed later mutes, pauses and offers the close control like the first one.
  provider->setStreamConfig(streamConfig_);
  provider->setVideoType(videoType_);
  provider->setCloseCompletion(closeCompletion_);
  if (stopped_) resumeAfterStop();
}

void TolvereScheduler::resumeAfterStop() {
  stopped_ = false;
  // What was answered while stopped takes effect now, as if it had just arrived.
  auto held = std::exchange(heldVastResults_, {});
  for (const auto& [result, reserve] : held) vastDidLoad(result, reserve);
}

// Loading.

void TolvereScheduler::beginBreakLoading() {
  emptyVastAnswers_ = 0;
  adsRunDry_ = false;
}

void TolvereScheduler::setBreakBudget(double targetDuration, std::int64_t maxPods,
                                      const std::optional<AdConfig>& adConfig) {
  auto provider = adsProvider_;
  if (!provider) return;
  provider->setTargetDuration(targetDuration);
  provider->setMaxPods(maxPods);
  provider->setAdCofig(adConfig);
}

void TolvereScheduler::showBreak() {
  // Marked before showAds(), which may end the break at once and report it.
  adsInProgress = true;
  addCoverView();
  if (auto provider = adsProvider_) provider->showAds();
}

void TolvereScheduler::prepareADS() {
  if (currentEvent && currentEvent->vastURL()) {
    if (!loadedVast.empty()) {
      appendVast();
    } else if (emptyVastAnswers_ < emptyAnswersLimit) {
      if (auto loader = vastLoader) {
        ++vastRequestsInFlight_;
        loader->requestVAST(*currentEvent->vastURL(), false);
      }
    }
  }
  abandonStrandedBreak();
}

void TolvereScheduler::appendVast() {
  // Emptied first: the provider reports at once, and its report may ask for more.
  auto ads = std::exchange(loadedVast, {});
  if (auto provider = adsProvider_) provider->addNewVast(ads);
}

void TolvereScheduler::prepareReserveAds(const std::string& url) {
  if (!reserveVast.empty()) return;
  if (auto loader = reserveVastLoader_) loader->requestVAST(url, true);
}

void TolvereScheduler::vastDidLoad(const VastResult& result, bool reserve) {
  if (stopped_) {
    // Neither shown nor given up: either would reach the host's player or the views after the stop.
    heldVastResults_.emplace_back(result, reserve);
    return;
  }
  if (reserve) {
    if (result.isSuccess()) {
      const auto& ads = result.value().ads;
      reserveVast.insert(reserveVast.end(), ads.begin(), ads.end());
    }
    return;
  }
  if (vastRequestsInFlight_ > 0) --vastRequestsInFlight_;
  if (result.isSuccess()) {
    const auto& ads = result.value().ads;
    emptyVastAnswers_ = ads.empty() ? emptyVastAnswers_ + 1 : 0;
    loadedVast.insert(loadedVast.end(), ads.begin(), ads.end());
    // Also an empty list, so that the provider weighs its pool again.
    appendVast();
  }
  abandonStrandedBreak();
}

// Provider outcomes.

void TolvereScheduler::handleProviderOutcome(const IMAAdsProvider::Outcome& outcome) {
  using State = IMAAdsProvider::IMAAdsProviderState::Case;
  using Error = IMAAdsProvider::ProviderError::Case;
  if (outcome.isSuccess()) {
    switch (outcome.value().kind()) {
      case State::stopAdsLoadingAfterSkip:
        minimumLoadingTime = outcome.value().seconds();
        break;
      case State::adsLoaded:
        adsRunDry_ = false;
        iMAAdsProviderAdsLoaded();
        break;
      case State::adsShowed:
        iMAAdsProviderAdsShowed();
        break;
    }
    return;
  }
  switch (outcome.error().kind()) {
    case Error::notEnoughAds:
      providerHasNotEnoughAds(outcome.error().count());
      break;
    case Error::firstAddLoaded:
      if (preparationStarted && showAdsAfterLoad) showBreak();
      break;
  }
}

void TolvereScheduler::providerHasNotEnoughAds(std::int64_t count) {
  adsRunDry_ = adsInProgress && count == 0;
  // With no ads at all a waiting break goes on waiting for the ads requested below.
  if (showAdsAfterLoad && count != 0) {
    showAdsAfterLoad = false;
    showBreak();
    // Showing may have ended the break already: nothing more to load for it then.
    if (!preparationStarted) return;
  }
  prepareADS();
}

void TolvereScheduler::iMAAdsProviderAdsLoaded() {
  if (!showAdsAfterLoad || adsInProgress) return;
  showAdsAfterLoad = false;
  showBreak();
}

void TolvereScheduler::iMAAdsProviderAdsShowed() {
  const bool prerollEnded = closeBreak();
  auto provider = adsProvider_;
  std::optional<TimedEvent> followingStart;
  if (prerollEnded && reserveEvent && reserveEvent->type() == TimedEvent::EventType::start &&
      reserveEvent->duration().value_or(0) > startFollowingPreroll) {
    // The break that follows keeps the cover and the muted or paused content.
    followingStart = reserveEvent;
    if (provider) provider->saveVolume();
  } else {
    viewsManager_->removeCoverView();
    // After a midroll the provider has restored the content itself, before it reported.
    if (prerollEnded && provider) provider->setVolume();
  }

  // Taken now: paused content sends no tick that would repeat it.
  if (followingStart && !typeStartSetupWith(*followingStart)) {
    viewsManager_->removeCoverView();
    if (provider) provider->setVolume();
  }
}

bool TolvereScheduler::closeBreak() {
  const bool prerollEnded = isPrerollActive;
  adsInProgress = false;
  preparationStarted = false;
  showAdsAfterLoad = false;
  isPrerollActive = false;
  startEventRecived = false;
  adsRunDry_ = false;
  if (auto behaviour = behavaiour) behaviour->adFinished();
  if (prerollEnded) {
    loadedVast.insert(loadedVast.end(), reserveVast.begin(), reserveVast.end());
    reserveVast.clear();
  }
  return prerollEnded;
}

bool TolvereScheduler::waitsForAds() const {
  return (showAdsAfterLoad && !adsInProgress) || (adsInProgress && adsRunDry_);
}

void TolvereScheduler::abandonStrandedBreak() {
  // A break that waits for ads with no request under way would wait for ever: end it as the
  // provider ends any break, which restores the content and takes the cover down.
  if (!waitsForAds() || vastRequestsInFlight_ > 0) return;
  // A preroll given up is not the break whose start may follow it under the same cover.
  std::optional<TimedEvent> givenUp;
  if (!isPrerollActive) givenUp = currentEvent;
  if (auto provider = adsProvider_) {
    provider->stopAllAds();
  } else {
    iMAAdsProviderAdsShowed();
  }
  if (givenUp && givenUp->type() == TimedEvent::EventType::start) givenUpStart_ = givenUp;
}

// Overlays and the host's player.

void TolvereScheduler::addCoverView() {
  if (auto view = videoView()) viewsManager_->addCoverView(view);
}

void TolvereScheduler::addPreAdNotificationView(double duration) {
  auto view = videoView();
  if (!view) return;
  auto notice = streamConfig_ ? streamConfig_->preAdNotification : nullptr;
  auto position = notice && notice->position ? *notice->position : PreAdNotification::Position::bottom_left;
  viewsManager_->addPreAdNotificationView(duration, view, position, notice ? notice->text : std::nullopt);
}

std::shared_ptr<platform::View> TolvereScheduler::videoView() const {
  auto bundle = adsProvider_ ? adsProvider_->tolvereAVPlayer() : nullptr;
  return bundle ? bundle->videoView : nullptr;
}

std::shared_ptr<platform::Player> TolvereScheduler::contentPlayer() const {
  auto bundle = adsProvider_ ? adsProvider_->tolvereAVPlayer() : nullptr;
  return bundle ? bundle->contentPlayer : nullptr;
}

}  // namespace tolvere
