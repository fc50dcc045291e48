#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/media/Player.h"
#include "platform/ui/View.h"
#include "tolvere/ads/IMAAdsProvider.h"
#include "tolvere/behaviours/TimedEvent.h"
#include "tolvere/behaviours/TolvereSchedulerBehaivour.h"
#include "tolvere/config/StreamConfig.h"
#include "tolvere/playback/ObservationType.h"
#include "tolvere/playback/PlaybackProgress.h"
#include "tolvere/playback/VideoType.h"
#include "tolvere/vast/TolvereVast.h"
#include "tolvere/vast/VASTLoader.h"

namespace tolvere {

class ViewsManager;

// Turns playback progress into ad breaks: drives the active behaviour, takes its events, prepares
// and starts breaks through the ads provider, runs the preroll with its reserve, and asks the
// session for the polling speed. Main thread only; results from other threads are handed to the
// main queue first. Callbacks it stores elsewhere hold it weakly.
class TolvereScheduler : public std::enable_shared_from_this<TolvereScheduler> {
  struct Private {
    explicit Private() = default;
  };

 public:
  static std::shared_ptr<TolvereScheduler> create();
  explicit TolvereScheduler(Private);
  TolvereScheduler(const TolvereScheduler&) = delete;
  TolvereScheduler& operator=(const TolvereScheduler&) = delete;

  // Installs the VAST loader and the event handler; a second call replaces both.
  void start();
  // Hands the host's player back: the break under way ends, its ad stops, the overlays come down
  // by the main queue's next turn and live content gets its volume back; the content is neither
  // played nor paused. Until a provider is installed again, nothing that arrives afterwards acts
  // on the host's player or the views.
  void stop();

  // The overlays of this scheduler; also handed to the provider.
  const std::shared_ptr<ViewsManager>& viewsManager() const { return viewsManager_; }
  // Keeps on-demand content paused during a preroll.
  std::unique_ptr<platform::RateObservation> observer;

  // Fields whose every assignment runs a step.
  const std::optional<StreamConfig>& streamConfig() const { return streamConfig_; }
  // Passes the configuration to the provider and starts the preroll when it asks for one.
  void setStreamConfig(std::optional<StreamConfig> streamConfig);
  const std::optional<VideoType>& videoType() const { return videoType_; }
  void setVideoType(std::optional<VideoType> videoType);
  const std::shared_ptr<IMAAdsProvider>& adsProvider() const { return adsProvider_; }
  // Hands the provider the overlays, the outcome handler and the current stream settings.
  void setAdsProvider(std::shared_ptr<IMAAdsProvider> adsProvider);
  const PlaybackProgress& playbackProgress() const { return playbackProgress_; }
  void setPlaybackProgress(PlaybackProgress playbackProgress);
  const std::function<void()>& closeCompletion() const { return closeCompletion_; }
  void setCloseCompletion(std::function<void()> closeCompletion);

  // Written by the session when it selects a behaviour.
  std::shared_ptr<TolvereSchedulerBehaivour> behavaiour;
  // Created by start(); requests the ads of the current break.
  std::shared_ptr<VASTLoader> vastLoader;
  // The break being prepared or shown (the preroll's own event while it runs); never cleared.
  std::optional<TimedEvent> currentEvent;
  // The last event received, whatever its type.
  std::optional<TimedEvent> reserveEvent;
  // Loaded ads not yet handed to the provider.
  std::vector<std::shared_ptr<TolvereVast>> loadedVast;
  // Ads loaded as reserve while a preroll runs; they join loadedVast when it ends.
  std::vector<std::shared_ptr<TolvereVast>> reserveVast;
  // The event handler that start() installs; the session hands it to each behaviour it creates.
  TolvereSchedulerBehaivour::TimedEventOccured timedEventOccured;
  // Asks the session for slow or fast polling.
  std::function<void(ObservationType)> changeObservationType;

  // Break state.
  bool adsInProgress = false;       // the provider is showing a break
  bool preparationStarted = false;  // loading for the current break has begun
  bool showAdsAfterLoad = false;    // a break is due and waits for its ads
  bool isPrerollActive = false;     // the preroll is loading or playing
  bool startEventRecived = false;   // a start was taken for this break (in a preroll: the reserve asked for)
  // A start shorter than this many seconds (3 when absent) is ignored.
  std::optional<std::int64_t> minimumLoadingTime;

 private:
  void setupVastLoader();
  void setupTimedEventOccured();
  VASTLoader::Completion vastCompletion(bool reserve);

  // Events.
  void handleTimedEvent(const TimedEvent& event);
  void updatePreAdNotification(const TimedEvent& event);
  void updateObservationType(const TimedEvent& event);
  void typePrepareSetupWith(const TimedEvent& event);
  // True when the start was taken.
  bool typeStartSetupWith(const TimedEvent& event);
  bool repeatsGivenUpBreak(const TimedEvent& event) const;
  void askForReserveOnce(const TimedEvent& event);

  // Breaks.
  void strimConfigDidSet();
  void adsProviderDidSet();
  void pauseContentForPreroll();
  void contentRateDidChange(float newRate);
  void beginBreakLoading();
  void setBreakBudget(double targetDuration, std::int64_t maxPods, const std::optional<AdConfig>& adConfig);
  void showBreak();
  void prepareADS();
  void appendVast();
  void prepareReserveAds(const std::string& url);
  using VastResult = platform::Result<VASTLoader::Loaded, VASTLoader::Error>;
  void vastDidLoad(const VastResult& result, bool reserve);
  void resumeAfterStop();
  void handleProviderOutcome(const IMAAdsProvider::Outcome& outcome);
  void providerHasNotEnoughAds(std::int64_t count);
  void iMAAdsProviderAdsLoaded();
  void iMAAdsProviderAdsShowed();
  // The scheduler's side of the end of a break: its flags and its behaviour; at the end of a
  // preroll the reserve joins the ads loaded. True when a preroll ended.
  bool closeBreak();
  bool waitsForAds() const;
  void abandonStrandedBreak();

  // Overlays and the host's player.
  void addCoverView();
  void addPreAdNotificationView(double duration);
  std::shared_ptr<platform::View> videoView() const;
  std::shared_ptr<platform::Player> contentPlayer() const;

  std::shared_ptr<ViewsManager> viewsManager_;
  std::optional<StreamConfig> streamConfig_;
  std::optional<VideoType> videoType_;
  std::shared_ptr<IMAAdsProvider> adsProvider_;
  PlaybackProgress playbackProgress_{0, 0};
  std::function<void()> closeCompletion_;

  // Reserve requests go through a loader of their own, so that a failure (which carries no
  // reserve flag) is known to be the reserve's or the break's.
  std::shared_ptr<VASTLoader> reserveVastLoader_;
  // Requests for breaks still under way: a break that waits for ads with none under way is given up.
  int vastRequestsInFlight_ = 0;
  // Answers in a row that brought no ads; at the limit no more are requested for this break.
  int emptyVastAnswers_ = 0;
  // The provider's pool ran dry during a running break: it waits for ads as an armed break does.
  bool adsRunDry_ = false;
  // The start of the break given up for want of ads. A cue goes on reporting it on every tick
  // until its end: those repeats are not taken, until the behaviour reports anything else.
  std::optional<TimedEvent> givenUpStart_;
  // Stopped, and no provider installed since.
  bool stopped_ = false;
  // VAST answers that arrived while stopped, with their reserve flag: one per request made, each
  // bounded by the loader; with no ticks after the stop, these are the requests under way then.
  std::vector<std::pair<VastResult, bool>> heldVastResults_;
};

}  // namespace tolvere
