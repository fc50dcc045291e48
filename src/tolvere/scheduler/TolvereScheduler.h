#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "tolvere/behaviours/TimedEvent.h"
#include "tolvere/behaviours/TolvereSchedulerBehaivour.h"
#include "tolvere/config/StreamConfig.h"
#include "tolvere/session/ObservationType.h"
#include "tolvere/session/PlaybackProgress.h"
#include "tolvere/session/VideoType.h"

namespace tolvere {

class IMAAdsProvider;

// Turns playback progress into ad breaks: drives the active behaviour, takes its events, prepares
// and starts breaks through the ads provider, and asks the session for the polling speed.
// Main thread only.
class TolvereScheduler : public std::enable_shared_from_this<TolvereScheduler> {
 public:
  static std::shared_ptr<TolvereScheduler> create();

  // Installs the VAST loader and the event handler; a second call replaces both.
  void start();
  // Stops the provider; nothing else changes.
  void stop();

  // Written by the session when it selects a behaviour.
  std::shared_ptr<TolvereSchedulerBehaivour> behavaiour;
  // The event handler that start() installs; the session hands it to each behaviour it creates.
  TolvereSchedulerBehaivour::TimedEventOccured timedEventOccured;
  // Asks the session for slow or fast polling.
  std::function<void(ObservationType)> changeObservationType;

  // Fields whose every assignment runs a step.
  const std::optional<StreamConfig>& streamConfig() const { return streamConfig_; }
  void setStreamConfig(std::optional<StreamConfig> streamConfig);
  const std::optional<VideoType>& videoType() const { return videoType_; }
  void setVideoType(std::optional<VideoType> videoType);
  const std::shared_ptr<IMAAdsProvider>& adsProvider() const { return adsProvider_; }
  void setAdsProvider(std::shared_ptr<IMAAdsProvider> adsProvider);
  const PlaybackProgress& playbackProgress() const { return playbackProgress_; }
  void setPlaybackProgress(PlaybackProgress playbackProgress);
  const std::function<void()>& closeCompletion() const { return closeCompletion_; }
  void setCloseCompletion(std::function<void()> closeCompletion);

 private:
  std::optional<StreamConfig> streamConfig_;
  std::optional<VideoType> videoType_;
  std::shared_ptr<IMAAdsProvider> adsProvider_;
  PlaybackProgress playbackProgress_{0, 0};
  std::function<void()> closeCompletion_;
};

}  // namespace tolvere
