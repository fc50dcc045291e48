#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/adsdk/AdController.h"
#include "platform/adsdk/AdFetcher.h"
#include "platform/adsdk/AdSettings.h"
#include "platform/dispatch/Timer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Result.h"
#include "tolvere/config/AdConfig.h"
#include "tolvere/config/StreamConfig.h"
#include "tolvere/playback/VideoType.h"

namespace platform {
class Player;
}

namespace tolvere {

class TolvereAVPlayer;
class TolvereVast;
class VASTManager;
class ViewsManager;

// Plays the ads of one break after another through the ad engine over the host's content: chooses
// each ad by the time and the ad count left, mutes live content or lets the engine pause on-demand
// content, shows the skip and close controls, and reports to the scheduler through `completion`.
// Main thread only.
class IMAAdsProvider : public platform::AdFetcherListener,
                       public platform::AdControllerListener,
                       public std::enable_shared_from_this<IMAAdsProvider> {
 public:
  // Outcomes reported as success.
  class IMAAdsProviderState {
   public:
    enum class Case { stopAdsLoadingAfterSkip, adsLoaded, adsShowed };

    // After a skip the time left is below the stop-fetching threshold, `seconds`.
    static IMAAdsProviderState stopAdsLoadingAfterSkip(std::int64_t seconds) { return {Case::stopAdsLoadingAfterSkip, seconds}; }
    static IMAAdsProviderState adsLoaded() { return {Case::adsLoaded, 0}; }
    static IMAAdsProviderState adsShowed() { return {Case::adsShowed, 0}; }

    Case kind() const { return kind_; }
    // The payload of stopAdsLoadingAfterSkip; 0 for the other cases.
    std::int64_t seconds() const { return seconds_; }
    friend bool operator==(const IMAAdsProviderState&, const IMAAdsProviderState&) = default;

   private:
    IMAAdsProviderState(Case kind, std::int64_t seconds) : kind_(kind), seconds_(seconds) {}
    Case kind_;
    std::int64_t seconds_;
  };

  // Outcomes reported as failure: the ads held (count) and their whole seconds.
  class ProviderError {
   public:
    enum class Case { notEnoughAds, firstAddLoaded };

    static ProviderError notEnoughAds(std::int64_t count, double seconds) { return {Case::notEnoughAds, count, seconds}; }
    // Declared for the scheduler; the provider never reports it.
    static ProviderError firstAddLoaded(std::int64_t count, double seconds) { return {Case::firstAddLoaded, count, seconds}; }

    Case kind() const { return kind_; }
    std::int64_t count() const { return count_; }
    double seconds() const { return seconds_; }
    friend bool operator==(const ProviderError&, const ProviderError&) = default;

   private:
    ProviderError(Case kind, std::int64_t count, double seconds) : kind_(kind), count_(count), seconds_(seconds) {}
    Case kind_;
    std::int64_t count_;
    double seconds_;
  };

  // From an ad's request to its start. The engine gives an ad's media 8 s to load before it reports
  // a time-out itself, and starts a loaded ad at once; two more seconds cover the request. An engine
  // that has not started the ad by then is not answering: the ad counts as failed.
  static constexpr double adStartDeadlineSeconds = 10.0;

  using Outcome = platform::Result<IMAAdsProviderState, ProviderError>;
  using Completion = std::function<void(const Outcome&)>;

  // The provider for the host's player bundle; `adsLoader` defaults to the engine in use.
  static std::shared_ptr<IMAAdsProvider> create(std::shared_ptr<TolvereAVPlayer> tolvereAVPlayer,
                                                std::shared_ptr<platform::AdFetcher> adsLoader = nullptr);
  IMAAdsProvider(std::shared_ptr<TolvereAVPlayer> tolvereAVPlayer, std::shared_ptr<platform::AdFetcher> adsLoader);
  ~IMAAdsProvider() override;
  IMAAdsProvider(const IMAAdsProvider&) = delete;
  IMAAdsProvider& operator=(const IMAAdsProvider&) = delete;

  // Fields. Assigning one has no side effect.
  const std::shared_ptr<TolvereAVPlayer>& tolvereAVPlayer() const { return tolvereAVPlayer_; }
  const platform::AdPresentationSettings& adsRenderingSettings() const { return adsRenderingSettings_; }
  std::shared_ptr<ViewsManager> viewsManager() const { return viewsManager_.lock(); }
  void setViewsManager(const std::shared_ptr<ViewsManager>& viewsManager) { viewsManager_ = viewsManager; }
  const Completion& completion() const { return completion_; }
  void setCompletion(Completion completion) { completion_ = std::move(completion); }
  const std::shared_ptr<platform::AdFetcher>& adsLoader() const { return adsLoader_; }
  const std::shared_ptr<platform::AdController>& imaAdsManager() const { return imaAdsManager_; }
  const std::optional<StreamConfig>& streamConfig() const { return streamConfig_; }
  void setStreamConfig(std::optional<StreamConfig> streamConfig) { streamConfig_ = std::move(streamConfig); }
  std::optional<VideoType> videoType() const { return videoType_; }
  void setVideoType(std::optional<VideoType> videoType) { videoType_ = videoType; }
  const std::optional<AdConfig>& adCofig() const { return adCofig_; }
  void setAdCofig(std::optional<AdConfig> adCofig) { adCofig_ = std::move(adCofig); }
  double targetDuration() const { return targetDuration_; }
  void setTargetDuration(double seconds) { targetDuration_ = seconds; }
  std::int64_t maxPods() const { return maxPods_; }
  void setMaxPods(std::int64_t count) { maxPods_ = count; }
  std::optional<float> oldVolume() const { return oldVolume_; }
  double playedTime() const { return playedTime_; }
  bool stopAds() const { return stopAds_; }
  bool adInProgress() const { return adInProgress_; }
  // Seconds on the main queue's clock.
  double startDate() const { return startDate_; }
  const std::shared_ptr<platform::Timer>& skipTimer() const { return skipTimer_; }
  bool isPreroll() const { return isPreroll_; }
  void setIsPreroll(bool isPreroll) { isPreroll_ = isPreroll; }
  const std::shared_ptr<VASTManager>& vastManager() const { return vastManager_; }
  bool skipActivated() const { return skipActivated_; }
  void setSkipActivated(bool skipActivated) { skipActivated_ = skipActivated; }
  const std::function<void()>& closeCompletion() const { return closeCompletion_; }
  void setCloseCompletion(std::function<void()> closeCompletion) { closeCompletion_ = std::move(closeCompletion); }

  // The break loop. The scheduler calls the virtual ones.
  virtual void addNewVast(const std::vector<std::shared_ptr<TolvereVast>>& ads);
  void checkAds();
  virtual void showAds();
  void showAd();
  void showNextAd();
  virtual void stopAllAds();
  void allAdsShowed();
  virtual void saveVolume();
  virtual void setVolume();
  // Ends a break under way for a host that takes its player back: the ad and the controls go,
  // live content gets its volume back, and the content is neither played nor paused.
  virtual void stop();

  // Skip countdown, controls and observers.
  void fireTimer();
  void addSkipView();
  void addCloseView();
  void appMovedToBackground();
  void playerItemFailedToPlay(const platform::Notification& notification);

  // The engine's answers and reports.
  void adFetcherDidLoad(platform::AdFetcher& fetcher, const platform::AdFetchResult& result) override;
  void adFetcherDidFail(platform::AdFetcher& fetcher, const platform::AdFetchFailure& failure) override;
  void adControllerDidReport(platform::AdController& controller, const platform::AdEvent& event) override;
  void adControllerDidFail(platform::AdController& controller, const platform::AdPlaybackError& error) override;
  void adControllerRequestsContentPause(platform::AdController& controller) override;
  void adControllerRequestsContentResume(platform::AdController& controller) override;

 private:
  void report(const Outcome& outcome);
  void registerObservers();
  void requestAd(std::uint64_t generation);
  void adDidNotStart();
  void tearDownCurrentAd();
  void invalidateSkipTimer();
  void startSkipCountdown();
  void skip();
  void removeFrontAd();
  // Ends the break's current ad and starts no other until the next showAds().
  void haltBreak();
  // Gives live content back the volume saved when it was muted; false when nothing was saved.
  bool restoreLiveVolume();
  void holdContentWhileAwaitingAds();
  std::shared_ptr<platform::Player> contentPlayer() const;
  bool isCueBreak() const;
  std::int64_t stopFetchingThreshold() const;
  AdConfig::SkipDisplay skipDisplay() const;
  // A new ad request or the end of the current one: every answer or block of an earlier one is stale.
  std::uint64_t nextGeneration() { return ++generation_; }
  bool isCurrent(const std::any& userContext) const;
  bool isCurrent(const platform::AdController& controller) const;

  std::shared_ptr<TolvereAVPlayer> tolvereAVPlayer_;
  platform::AdPresentationSettings adsRenderingSettings_;
  std::weak_ptr<ViewsManager> viewsManager_;
  Completion completion_;
  std::shared_ptr<platform::AdFetcher> adsLoader_;
  std::shared_ptr<platform::AdController> imaAdsManager_;
  std::optional<StreamConfig> streamConfig_;
  std::optional<VideoType> videoType_;
  std::optional<AdConfig> adCofig_;
  double targetDuration_ = 0;
  std::int64_t maxPods_ = 0;
  std::optional<float> oldVolume_;
  double playedTime_ = 0;
  bool stopAds_ = false;
  bool adInProgress_ = false;
  double startDate_;
  std::shared_ptr<platform::Timer> skipTimer_;
  bool isPreroll_ = false;
  std::shared_ptr<VASTManager> vastManager_;
  bool skipActivated_ = false;
  std::function<void()> closeCompletion_;

  // When the current break began, on the main queue's clock, and its budget then: no ad starts
  // once that much time has passed, whatever the ads' stated lengths left of the budget.
  double breakStartDate_ = 0;
  double breakBudget_ = 0;
  // Runs out when the requested ad has not started in time.
  std::shared_ptr<platform::Timer> adStartTimer_;

  std::uint64_t generation_ = 0;
  // The generation whose answer brought imaAdsManager_; its reports count only while it is current.
  std::uint64_t imaAdsManagerGeneration_ = 0;
  // The pool ran dry with time and ads left: the break goes on when ads arrive.
  bool awaitingAds_ = false;
  std::vector<platform::NotificationCenter::ObserverId> observers_;
};

}  // namespace tolvere
