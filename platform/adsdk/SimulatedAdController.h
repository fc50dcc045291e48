#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/adsdk/AdController.h"
#include "platform/adsdk/AdFaults.h"
#include "platform/adsdk/InlineAdDocument.h"
#include "platform/dispatch/Timer.h"

namespace platform {

class AdSurface;
class View;

// Plays one ad in the main queue's time. After initialise it reports `loaded` (or a media timeout);
// start() asks for the content to pause, reports `started`, the quartiles, then at the ad's end
// `completed`, asks for the content to resume and reports `allAdsCompleted`. While it plays, an ad
// view lies on top of the surface. Every report is posted, and none arrives after destroy() unless
// a fault says so.
class SimulatedAdController : public AdController, public std::enable_shared_from_this<SimulatedAdController> {
 public:
  enum class State { created, loading, ready, playing, completed, failed, destroyed };

  static std::shared_ptr<SimulatedAdController> create(InlineAd ad, std::shared_ptr<AdSurface> surface,
                                                       AdFaults faults);

  void setListener(std::weak_ptr<AdControllerListener> listener) override;
  void initialize(const AdPresentationSettings& settings) override;
  void start() override;
  void resume() override;
  void destroy() override;
  std::optional<AdProgress> progress() const override;

  const InlineAd& ad() const { return ad_; }
  State state() const { return state_; }
  int resumeRequests() const { return resumeRequests_; }

  SimulatedAdController(InlineAd ad, std::shared_ptr<AdSurface> surface, AdFaults faults);
  ~SimulatedAdController() override;
  SimulatedAdController(const SimulatedAdController&) = delete;
  SimulatedAdController& operator=(const SimulatedAdController&) = delete;

 private:
  using Report = std::function<void(AdControllerListener&, AdController&)>;

  void report(Report report);
  void reportEvent(AdEvent::Kind kind);
  void at(double secondsFromNow, std::function<void(SimulatedAdController&)> step);
  void stopPlaying(State finalState);
  void fail(AdPlaybackError::Code code, std::string message);
  double playedSeconds() const;

  InlineAd ad_;
  std::shared_ptr<AdSurface> surface_;
  AdFaults faults_;
  std::weak_ptr<AdControllerListener> listener_;
  State state_ = State::created;
  double startedAt_ = 0;
  std::optional<double> stoppedAfter_;
  std::shared_ptr<View> adView_;
  std::vector<std::shared_ptr<Timer>> timers_;
  int resumeRequests_ = 0;
};

}  // namespace platform
