#include "tolvere/ads/IMAAdsProvider.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "platform/adsdk/AdSurface.h"
#include "platform/adsdk/ContentTracker.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/media/Player.h"
#include "platform/ui/Application.h"
#include "tolvere/log/TolvereLogs.h"
#include "tolvere/overlays/ViewsManager.h"
#include "tolvere/player/TolvereAVPlayer.h"
#include "tolvere/vast/TolvereVast.h"
#include "tolvere/vast/VASTManager.h"

namespace tolvere {

namespace {

constexpr double kSkipTimerInterval = 0.1;
// Less time than this left ends a cue-point break, and any break whose pool is empty.
constexpr double kMinimumAdTime = 3.0;
constexpr std::int64_t kDefaultStopFetchingThreshold = 3;
constexpr const char* kDefaultSkipText = "Skip ad";

// A whole number of seconds from a configured float, which may hold any value: out-of-range values
// saturate and a non-number counts 0.
std::int64_t saturatingWholeSeconds(double whole) {
  if (std::isnan(whole)) return 0;
  // 2^63, the first double beyond the signed 64-bit range.
  constexpr double limit = 9223372036854775808.0;
  if (whole >= limit) return std::numeric_limits<std::int64_t>::max();
  if (whole < -limit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(whole);
}

}  // namespace

std::shared_ptr<IMAAdsProvider> IMAAdsProvider::create(std::shared_ptr<TolvereAVPlayer> tolvereAVPlayer,
                                                       std::shared_ptr<platform::AdFetcher> adsLoader) {
  if (!adsLoader) adsLoader = platform::AdFetcher::create(platform::AdEngineSettings{});
  auto provider = std::make_shared<IMAAdsProvider>(std::move(tolvereAVPlayer), std::move(adsLoader));
  provider->registerObservers();
  return provider;
}

IMAAdsProvider::IMAAdsProvider(std::shared_ptr<TolvereAVPlayer> tolvereAVPlayer,
                               std::shared_ptr<platform::AdFetcher> adsLoader)
    : tolvereAVPlayer_(std::move(tolvereAVPlayer)),
      adsLoader_(std::move(adsLoader)),
      startDate_(platform::MainQueue::main().now()),
      vastManager_(std::make_shared<VASTManager>()) {}

IMAAdsProvider::~IMAAdsProvider() {
  for (auto id : observers_) platform::NotificationCenter::defaultCenter().removeObserver(id);
  invalidateSkipTimer();
}

void IMAAdsProvider::registerObservers() {
  auto& center = platform::NotificationCenter::defaultCenter();
  std::weak_ptr<IMAAdsProvider> weakSelf = weak_from_this();
  observers_.push_back(center.addObserver(platform::Application::willEnterForegroundNotification, nullptr,
                                          [weakSelf](const platform::Notification&) {
                                            if (auto self = weakSelf.lock()) self->appMovedToBackground();
                                          }));
  observers_.push_back(center.addObserver(
      platform::PlayerItem::failedToPlayToEndNotification, nullptr, [weakSelf](const platform::Notification& note) {
        // Posted on any thread; the provider is only touched on the main queue.
        platform::MainQueue::main().async([weakSelf, note] {
          if (auto self = weakSelf.lock()) self->playerItemFailedToPlay(note);
        });
      }));
}

// The break loop.

void IMAAdsProvider::addNewVast(const std::vector<std::shared_ptr<TolvereVast>>& ads) {
  vastManager_->appendVast(ads);
  checkAds();
  // A break whose pool ran dry goes on as soon as ads arrive, rather than waiting under the cover.
  if (awaitingAds_ && adInProgress_ && !stopAds_ && !vastManager_->tolvereVast().empty()) showAd();
}

void IMAAdsProvider::checkAds() {
  std::int64_t total = vastManager_->calculeVastDuration();
  auto count = static_cast<std::int64_t>(vastManager_->tolvereVast().size());
  if (static_cast<double>(total) > targetDuration_ || count >= maxPods_) {
    report(Outcome::success(IMAAdsProviderState::adsLoaded()));
  } else if (skipActivated_ && targetDuration_ < static_cast<double>(stopFetchingThreshold())) {
    report(Outcome::success(IMAAdsProviderState::stopAdsLoadingAfterSkip(stopFetchingThreshold())));
  } else {
    report(Outcome::failure(ProviderError::notEnoughAds(count, static_cast<double>(total))));
  }
}

void IMAAdsProvider::showAds() {
  stopAds_ = false;
  skipActivated_ = false;
  if (adInProgress_) return;
  adInProgress_ = true;
  breakStartDate_ = platform::MainQueue::main().now();
  breakBudget_ = targetDuration_;
  saveVolume();
  showAd();
}

void IMAAdsProvider::showAd() {
  if (stopAds_) return;
  invalidateSkipTimer();
  // Stated lengths may be wrong: once the break's time is spent, no further ad starts. Checked only
  // between ads, so ads that run a little over their stated length cost the break no ad that fits.
  if (adInProgress_ && platform::MainQueue::main().now() - breakStartDate_ >= breakBudget_) return allAdsShowed();

  // Stable: among ads of equal length the one that arrived first plays first.
  vastManager_->sortLongestFirst();
  vastManager_->findBest(targetDuration_);

  const auto& best = vastManager_->tolvereVast();
  // A count below 0 (a negative configuration, or the count spent in a cue break) allows no ad either.
  const bool noAdAllowed = maxPods_ <= 0;
  if (best.empty()) {
    if (isCueBreak() && targetDuration_ < static_cast<double>(stopFetchingThreshold())) return allAdsShowed();
    if (targetDuration_ < kMinimumAdTime || noAdAllowed) return allAdsShowed();
    awaitingAds_ = true;
    holdContentWhileAwaitingAds();
    return report(Outcome::failure(ProviderError::notEnoughAds(0, 0.0)));
  }
  if (!isCueBreak()) {
    // An ad exactly as long as the time left fills the break, as it fits the choice above.
    if (noAdAllowed || static_cast<double>(best.front()->duration()) > targetDuration_) return allAdsShowed();
  } else if (targetDuration_ < kMinimumAdTime) {
    return allAdsShowed();
  }

  awaitingAds_ = false;
  startDate_ = platform::MainQueue::main().now();
  const auto generation = nextGeneration();
  platform::MainQueue::main().async([self = shared_from_this(), generation] { self->requestAd(generation); });
  adStartTimer_ = platform::Timer::scheduledTimer(
      adStartDeadlineSeconds, false, [weakSelf = weak_from_this(), generation](platform::Timer&) {
        auto self = weakSelf.lock();
        if (self && generation == self->generation_) self->adDidNotStart();
      });
}

void IMAAdsProvider::adDidNotStart() {
  // An ad error, as the engine would report one. The break goes on under the cover with the next
  // ad, which may not start either: on-demand content waits paused meanwhile.
  holdContentWhileAwaitingAds();
  showNextAd();
}

void IMAAdsProvider::requestAd(std::uint64_t generation) {
  // The break was stopped, or the ad given up, after the request was posted.
  if (generation != generation_) return;
  platform::InlineAdRequest request;
  request.document = vastManager_->getBestVast();
  request.surface = platform::AdSurface::create(tolvereAVPlayer_ ? tolvereAVPlayer_->videoView : nullptr);
  request.tracker = platform::ContentTracker::create(tolvereAVPlayer_ ? tolvereAVPlayer_->contentPlayer : nullptr);
  request.userContext = generation;
  adsLoader_->setListener(weak_from_this());
  adsLoader_->requestAds(request);
}

void IMAAdsProvider::showNextAd() {
  tearDownCurrentAd();
  if (maxPods_ > std::numeric_limits<std::int64_t>::min()) --maxPods_;
  const bool hasAd = !vastManager_->tolvereVast().empty();
  if (isCueBreak()) {
    playedTime_ = platform::MainQueue::main().now() - startDate_;
    targetDuration_ -= playedTime_;
  } else if (hasAd) {
    // The 0.01 s lets an ad that fills the rest of the break exactly pass the next fit test.
    targetDuration_ = targetDuration_ - static_cast<double>(vastManager_->tolvereVast().front()->duration()) + 0.01;
  }
  if (hasAd) removeFrontAd();
  showAd();
}

void IMAAdsProvider::stopAllAds() {
  haltBreak();
  if (!vastManager_->tolvereVast().empty()) removeFrontAd();
  allAdsShowed();
}

void IMAAdsProvider::haltBreak() {
  adInProgress_ = false;
  stopAds_ = true;
  tearDownCurrentAd();
}

void IMAAdsProvider::allAdsShowed() {
  adInProgress_ = false;
  awaitingAds_ = false;
  setVolume();
  report(Outcome::success(IMAAdsProviderState::adsShowed()));
  if (auto viewsManager = this->viewsManager()) viewsManager->removeCloseView();
}

void IMAAdsProvider::holdContentWhileAwaitingAds() {
  // Live content plays on muted; on-demand content waits under the cover, also when no ad of this
  // break got as far as pausing it.
  auto player = contentPlayer();
  if (videoType_ == VideoType::vod && player) player->pause();
}

void IMAAdsProvider::saveVolume() {
  auto player = contentPlayer();
  if (videoType_ != VideoType::live || oldVolume_ || !player) return;
  oldVolume_ = player->volume();
  player->setVolume(0);
}

void IMAAdsProvider::setVolume() {
  if (isPreroll_) {
    isPreroll_ = false;
  } else if (!restoreLiveVolume() && videoType_ == VideoType::vod) {
    if (auto player = contentPlayer()) player->play();
  }
}

bool IMAAdsProvider::restoreLiveVolume() {
  if (!oldVolume_ || videoType_ != VideoType::live) return false;
  float volume = *oldVolume_;
  oldVolume_.reset();
  if (auto player = contentPlayer()) player->setVolume(volume);
  return true;
}

void IMAAdsProvider::stop() {
  // The host takes its player back: the ad and the controls go, and live content gets its sound
  // back. Whether content plays is the host's to decide, so it is neither played nor paused, and
  // the scheduler, which stops this provider, ends its own side of the break.
  haltBreak();
  // Ads that arrive after the session stopped must not start a waiting break again.
  awaitingAds_ = false;
  isPreroll_ = false;
  restoreLiveVolume();
  if (auto viewsManager = this->viewsManager()) viewsManager->removeCloseView();
}

// Skip countdown, controls and observers.

void IMAAdsProvider::startSkipCountdown() {
  platform::MainQueue::main().async([self = shared_from_this(), generation = generation_] {
    // The ad ended before its countdown could begin.
    if (generation != self->generation_) return;
    // A repeated started event must not leave the earlier timer running for ever.
    self->invalidateSkipTimer();
    self->skipTimer_ = platform::Timer::scheduledTimer(kSkipTimerInterval, true, [weakSelf = self->weak_from_this()](platform::Timer&) {
      if (auto provider = weakSelf.lock()) provider->fireTimer();
    });
  });
  auto mode = skipDisplay();
  if (mode == AdConfig::SkipDisplay::greyBeforeShow || mode == AdConfig::SkipDisplay::countDownBeforeShow) addSkipView();
}

void IMAAdsProvider::fireTimer() {
  auto mode = skipDisplay();
  if (!adCofig_ || !adCofig_->skipTimer()) return;
  float played = 0;
  if (imaAdsManager_) {
    if (auto progress = imaAdsManager_->progress()) played = static_cast<float>(progress->currentSeconds);
  }
  float remaining = *adCofig_->skipTimer() - played;
  auto viewsManager = this->viewsManager();
  switch (mode) {
    case AdConfig::SkipDisplay::hideBeforeShow:
      if (remaining <= 0) {
        addSkipView();
        invalidateSkipTimer();
      }
      break;
    case AdConfig::SkipDisplay::greyBeforeShow:
      if (remaining <= 0) {
        if (viewsManager) viewsManager->unblockSkipViewGreyStyle();
        invalidateSkipTimer();
      }
      break;
    case AdConfig::SkipDisplay::countDownBeforeShow: {
      std::int64_t count = saturatingWholeSeconds(std::ceil(static_cast<double>(remaining)));
      if (viewsManager) viewsManager->updeteCounDounTime(count);
      if (count <= 0) invalidateSkipTimer();
      break;
    }
  }
}

void IMAAdsProvider::addSkipView() {
  auto viewsManager = this->viewsManager();
  if (!tolvereAVPlayer_ || !viewsManager) return;
  std::int64_t count = adCofig_ && adCofig_->skipTimer() ? saturatingWholeSeconds(std::trunc(*adCofig_->skipTimer())) : 0;
  std::string text = adCofig_ && adCofig_->skipText() ? *adCofig_->skipText() : kDefaultSkipText;
  viewsManager->addSkipView(tolvereAVPlayer_, skipDisplay(), count, text, [weakSelf = weak_from_this()] {
    if (auto self = weakSelf.lock()) self->skip();
  });
}

void IMAAdsProvider::skip() {
  // A control still on screen after its break ended, or after the session stopped, does nothing.
  if (!adInProgress_) return;
  showNextAd();
  checkAds();
  skipActivated_ = true;
  if (auto viewsManager = this->viewsManager()) viewsManager->removeSkipView();
}

void IMAAdsProvider::addCloseView() {
  auto viewsManager = this->viewsManager();
  auto videoView = tolvereAVPlayer_ ? tolvereAVPlayer_->videoView : nullptr;
  if (!closeCompletion_ || !videoView || !viewsManager) return;
  viewsManager->addCloseView(videoView, [weakSelf = weak_from_this()] {
    auto self = weakSelf.lock();
    // As the skip control: nothing once its break is over.
    if (!self || !self->adInProgress_) return;
    if (self->imaAdsManager_) self->imaAdsManager_->destroy();
    auto closeCompletion = self->closeCompletion_;
    if (closeCompletion) closeCompletion();
  });
}

void IMAAdsProvider::appMovedToBackground() {
  if (imaAdsManager_) imaAdsManager_->resume();
}

void IMAAdsProvider::playerItemFailedToPlay(const platform::Notification& notification) {
  std::optional<std::string> description;
  auto found = notification.userInfo.find(platform::PlayerItem::failedToPlayToEndErrorKey);
  if (found != notification.userInfo.end()) {
    if (const auto* error = std::any_cast<platform::MediaError>(&found->second)) description = error->localizedDescription;
  }
  TolvereLogs::shared()->setInternetError(std::move(description));
}

// The engine's answers and reports.

void IMAAdsProvider::adFetcherDidLoad(platform::AdFetcher&, const platform::AdFetchResult& result) {
  if (!result.controller) return;
  if (!isCurrent(result.userContext)) {
    // Loaded for a break that was stopped or an ad that was given up: it must never play.
    result.controller->destroy();
    return;
  }
  imaAdsManager_ = result.controller;
  imaAdsManagerGeneration_ = generation_;
  imaAdsManager_->setListener(weak_from_this());
  imaAdsManager_->initialize(adsRenderingSettings_);
}

void IMAAdsProvider::adFetcherDidFail(platform::AdFetcher&, const platform::AdFetchFailure& failure) {
  if (isCurrent(failure.userContext)) showNextAd();
}

// Reports of a controller that is no longer current (its ad was stopped, skipped or has failed)
// would act on the ad after it, or on the next break: they are dropped, as stale answers are.

void IMAAdsProvider::adControllerDidReport(platform::AdController& controller, const platform::AdEvent& event) {
  if (!isCurrent(controller)) return;
  switch (event.kind) {
    case platform::AdEvent::Kind::loaded:
      if (imaAdsManager_) imaAdsManager_->start();
      break;
    case platform::AdEvent::Kind::started: {
      if (adStartTimer_) adStartTimer_->invalidate();
      addCloseView();
      auto progress = controller.progress();
      float total = progress ? static_cast<float>(progress->totalSeconds) : 0;
      if (adCofig_ && adCofig_->skipTimer() && adCofig_->skip() == true && *adCofig_->skipTimer() < total) {
        startSkipCountdown();
      }
      break;
    }
    case platform::AdEvent::Kind::allAdsCompleted:
      showNextAd();
      break;
    default:
      break;
  }
}

void IMAAdsProvider::adControllerDidFail(platform::AdController& controller, const platform::AdPlaybackError&) {
  if (!isCurrent(controller)) return;
  // The failed ad counts as done, as one that failed to load does, so the break ends by its budget.
  // The content is left as the ad left it: it comes back when the break ends, never under the cover.
  showNextAd();
}

void IMAAdsProvider::adControllerRequestsContentPause(platform::AdController& controller) {
  if (!isCurrent(controller)) return;
  auto player = contentPlayer();
  if (videoType_ == VideoType::vod && player) player->pause();
}

void IMAAdsProvider::adControllerRequestsContentResume(platform::AdController&) {
  // On-demand content resumes when the break ends.
}

// Helpers.

void IMAAdsProvider::report(const Outcome& outcome) {
  auto completion = completion_;
  if (completion) completion(outcome);
}

void IMAAdsProvider::invalidateSkipTimer() {
  if (skipTimer_) skipTimer_->invalidate();
}

void IMAAdsProvider::tearDownCurrentAd() {
  invalidateSkipTimer();
  if (adStartTimer_) adStartTimer_->invalidate();
  if (auto viewsManager = this->viewsManager()) viewsManager->removeSkipView();
  if (imaAdsManager_) imaAdsManager_->destroy();
  nextGeneration();
}

void IMAAdsProvider::removeFrontAd() { vastManager_->removeFirst(); }

std::shared_ptr<platform::Player> IMAAdsProvider::contentPlayer() const {
  return tolvereAVPlayer_ ? tolvereAVPlayer_->contentPlayer : nullptr;
}

bool IMAAdsProvider::isCueBreak() const {
  return streamConfig_ && streamConfig_->breakingAdsMode == StreamConfig::Mode::cue;
}

std::int64_t IMAAdsProvider::stopFetchingThreshold() const {
  if (streamConfig_ && streamConfig_->stopFetchingAdsBellowXRemainingSec) return *streamConfig_->stopFetchingAdsBellowXRemainingSec;
  return kDefaultStopFetchingThreshold;
}

AdConfig::SkipDisplay IMAAdsProvider::skipDisplay() const {
  if (adCofig_ && adCofig_->skipDisplay()) return *adCofig_->skipDisplay();
  return AdConfig::SkipDisplay::countDownBeforeShow;
}

bool IMAAdsProvider::isCurrent(const std::any& userContext) const {
  const auto* generation = std::any_cast<std::uint64_t>(&userContext);
  return generation && *generation == generation_;
}

bool IMAAdsProvider::isCurrent(const platform::AdController& controller) const {
  return imaAdsManager_.get() == &controller && imaAdsManagerGeneration_ == generation_;
}

}  // namespace tolvere
