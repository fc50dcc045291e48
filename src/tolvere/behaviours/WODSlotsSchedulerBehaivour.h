#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "tolvere/behaviours/TolvereSchedulerBehaivour.h"
#include "tolvere/config/StreamConfig.h"

namespace tolvere {

// Breaks at configured slots of on-demand content: each slot's `time` is a whole second of the
// playhead. Every tick rounds the playhead and the first slot still ahead, in list order, decides:
// `wait` when it is 15 whole seconds or more away, `prepare` from 14 to 1, `start` on its second.
// `wait` 99999 when no slot lies ahead.
//
// A `start` stays pending, repeated on every tick, until adFinished() or until the rounded playhead
// leaves the slot's second and the second after it; the scheduler would otherwise cut the break
// short at the next slot's `wait`. The adFinished() that ends a preroll (announced by
// ignoreEvents()) leaves it pending, so a slot due under the preroll plays right after it.
class WODSlotsSchedulerBehaivour final : public TolvereSchedulerBehaivour {
 public:
  static std::shared_ptr<WODSlotsSchedulerBehaivour> create(StreamConfig streamConfig,
                                                            TimedEventOccured timedEventOccured);

  void calculeteTimings(const PlaybackProgress& playbackProgress) override;
  void adFinished() override;
  void ignoreEvents() override;

 private:
  WODSlotsSchedulerBehaivour(StreamConfig streamConfig, TimedEventOccured timedEventOccured);

  std::optional<TimedEvent> nextEvent();
  // Whether the rounded playhead is on `second` or the second after it.
  bool isWithinSecondAfter(std::int64_t second) const;

  const StreamConfig streamConfig_;
  std::int64_t timer_ = 0;                   // the latest tick's playhead, rounded
  std::optional<std::int64_t> lastSlotTime_;  // `time` of the slot whose `start` was last reported
  std::optional<TimedEvent> pendingStart_;
};

}  // namespace tolvere
