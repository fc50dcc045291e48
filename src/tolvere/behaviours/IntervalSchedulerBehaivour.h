#pragma once

#include <memory>

#include "tolvere/behaviours/PlayTimeAccumulator.h"
#include "tolvere/behaviours/TolvereSchedulerBehaivour.h"
#include "tolvere/config/StreamConfig.h"

namespace tolvere {

// A midroll every `midrollTime` seconds of play time: `wait` while the break is 15 s or more away,
// `prepare` inside the last 15 s, then `start` on every tick until adFinished(), which counts the
// next interval from zero. Silent without `midrollTime`.
class IntervalSchedulerBehaivour final : public TolvereSchedulerBehaivour {
 public:
  static std::shared_ptr<IntervalSchedulerBehaivour> create(StreamConfig streamConfig,
                                                            TimedEventOccured timedEventOccured);

  void calculeteTimings(const PlaybackProgress& playbackProgress) override;
  void adFinished() override;
  void ignoreEvents() override;

 private:
  IntervalSchedulerBehaivour(StreamConfig streamConfig, TimedEventOccured timedEventOccured);

  const StreamConfig streamConfig_;
  PlayTimeAccumulator playTime_;
};

}  // namespace tolvere
