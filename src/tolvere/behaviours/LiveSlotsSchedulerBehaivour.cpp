/*
 * Each progress tick is counted toward the front slot's time and reported through the base class's
 * report(). adFinished() rewinds the play-time count to the last due slot and drops that slot.
 * When the list is used up, the slots are switched off for good. While ignoreEvents() holds, ticks
 * are neither counted nor reported.
 */
#include "tolvere/behaviours/LiveSlotsSchedulerBehaivour.h"

#include <cmath>
#include <utility>

#include "tolvere/behaviours/SlotEvent.h"

namespace tolvere {

std::shared_ptr<LiveSlotsSchedulerBehaivour> LiveSlotsSchedulerBehaivour::create(StreamConfig streamConfig,
                                                                               TimedEventOccured timedEventOccured) {
  return std::shared_ptr<LiveSlotsSchedulerBehaivour>(
      new LiveSlotsSchedulerBehaivour(std::move(streamConfig), std::move(timedEventOccured)));
}

LiveSlotsSchedulerBehaivour::LiveSlotsSchedulerBehaivour(StreamConfig streamConfig,
                                                         TimedEventOccured timedEventOccured)
    : TolvereSchedulerBehaivour(std::move(timedEventOccured)), streamConfig_(std::move(streamConfig)) {}

void LiveSlotsSchedulerBehaivour::calculeteTimings(const PlaybackProgress& playbackProgress) {
  if (shouldIgnoreEvents() || !std::isfinite(playbackProgress.position())) return;
  // Once disabled, the endless wait is reported before any counting, so play time stops advancing.
  if (!isSlotsEnabled_) {
    report(waitEvent(999999.0));
    return;
  }
  // Without a slot list, nothing is counted or reported.
  if (!streamConfig_.slots) return;
  playTime_.count(playbackProgress);
  // A front slot with no time halts reports, though the play time counted above still grows.
  if (streamConfig_.slots->empty() || !streamConfig_.slots->front().time()) return;
  const SlotConfig slot = streamConfig_.slots->front();
  const double time = static_cast<double>(*slot.time());
  const double remaining = time - playTime_.timer();
  // With a slot at 600: a timer of 590 gives prepare with 10. A timer of 601 gives start and
  // records 600.
  if (remaining >= 15.0) {
    report(waitEvent(remaining));
  } else if (remaining > 0) {
    report(slotEvent(TimedEvent::EventType::prepare, slot, streamConfig_, remaining));
  } else {
    // Before the report: the scheduler may end the break from inside it, and adFinished() must
    // then drop this slot and count on from its time.
    adStarted_ = true;
    previusCuePointStart_ = time;
    report(slotEvent(TimedEvent::EventType::start, slot, streamConfig_, 0));
  }
}

void LiveSlotsSchedulerBehaivour::adFinished() {
  setShouldIgnoreEvents(false);
  // Before any slot has been due, this restarts from 0.
  playTime_.restart(previusCuePointStart_);
  auto& slots = streamConfig_.slots;
  if (!slots) return;
  // A slot is dropped only after one has been reported due.
  if (adStarted_ && !slots->empty()) slots->erase(slots->begin());
  // An emptied list switches calculeteTimings to the endless wait.
  if (slots->empty()) isSlotsEnabled_ = false;
}

void LiveSlotsSchedulerBehaivour::ignoreEvents() { setShouldIgnoreEvents(true); }

}  // namespace tolvere
