#pragma once

#include <memory>

#include "tolvere/behaviours/PlayTimeAccumulator.h"
#include "tolvere/behaviours/TolvereSchedulerBehaivour.h"
#include "tolvere/config/StreamConfig.h"

namespace tolvere {

// Breaks at configured slots of a live stream, one slot at a time in list order. Each slot's `time`
// is a point of play time counted from creation; after a break the count goes back to the shown
// slot's time, so time spent in breaks does not count. `start` repeats on every tick until
// adFinished(), which drops the slot; once every slot is used, `wait` 999999 for ever.
class LiveSlotsSchedulerBehaivour final : public TolvereSchedulerBehaivour {
 public:
  static std::shared_ptr<LiveSlotsSchedulerBehaivour> create(StreamConfig streamConfig,
                                                             TimedEventOccured timedEventOccured);

  void calculeteTimings(const PlaybackProgress& playbackProgress) override;
  void adFinished() override;
  void ignoreEvents() override;

 private:
  LiveSlotsSchedulerBehaivour(StreamConfig streamConfig, TimedEventOccured timedEventOccured);

  StreamConfig streamConfig_;  // own copy: used slots are removed from it
  PlayTimeAccumulator playTime_;
  double previusCuePointStart_ = 0;  // `time` of the slot last reported due
  bool adStarted_ = false;           // a slot has been reported due at least once
  bool isSlotsEnabled_ = true;       // false once the slot list is used up
};

}  // namespace tolvere
