#include "tolvere/behaviours/WODSlotsSchedulerBehaivour.h"

#include <cmath>
#include <utility>

#include "tolvere/behaviours/SlotEvent.h"

namespace tolvere {

namespace {

// The position rounded to a whole second, halves away from zero; nothing when it is not finite or
// does not fit the range of whole seconds.
std::optional<std::int64_t> roundedSeconds(double position) {
  const double rounded = std::round(position);
  // 2^63: the first double past the range; the range's low end, -2^63, is itself a double.
  constexpr double limit = 9223372036854775808.0;
  if (!(rounded >= -limit && rounded < limit)) return std::nullopt;
  return static_cast<std::int64_t>(rounded);
}

}  // namespace

std::shared_ptr<WODSlotsSchedulerBehaivour> WODSlotsSchedulerBehaivour::create(StreamConfig streamConfig,
                                                                             TimedEventOccured timedEventOccured) {
  return std::shared_ptr<WODSlotsSchedulerBehaivour>(
      new WODSlotsSchedulerBehaivour(std::move(streamConfig), std::move(timedEventOccured)));
}

WODSlotsSchedulerBehaivour::WODSlotsSchedulerBehaivour(StreamConfig streamConfig, TimedEventOccured timedEventOccured)
    : TolvereSchedulerBehaivour(std::move(timedEventOccured)), streamConfig_(std::move(streamConfig)) {}

void WODSlotsSchedulerBehaivour::calculeteTimings(const PlaybackProgress& playbackProgress) {
  if (!streamConfig_.slots) return;
  const auto rounded = roundedSeconds(playbackProgress.position());
  if (!rounded) return;
  timer_ = *rounded;
  if (const auto event = nextEvent()) report(*event);
}

std::optional<TimedEvent> WODSlotsSchedulerBehaivour::nextEvent() {
  if (pendingStart_) {
    if (lastSlotTime_ && isWithinSecondAfter(*lastSlotTime_)) return pendingStart_;
    pendingStart_.reset();
  }
  for (const SlotConfig& slot : *streamConfig_.slots) {
    if (!slot.time()) return std::nullopt;
    const std::int64_t time = *slot.time();
    if (lastSlotTime_) {
      const std::int64_t last = *lastSlotTime_;
      if (!isWithinSecondAfter(last)) lastSlotTime_.reset();
      if (last == time) continue;
    }
    if (time < timer_) continue;
    if (time == timer_) {
      lastSlotTime_ = time;
      pendingStart_ = slotEvent(TimedEvent::EventType::start, slot, streamConfig_, 0);
      return pendingStart_;
    }
    // time > timer_, so the difference fits the unsigned range exactly.
    const double ahead = static_cast<double>(static_cast<std::uint64_t>(time) - static_cast<std::uint64_t>(timer_));
    if (ahead > 14) return waitEvent(ahead);
    return slotEvent(TimedEvent::EventType::prepare, slot, streamConfig_, ahead);
  }
  return waitEvent(99999.0);
}

bool WODSlotsSchedulerBehaivour::isWithinSecondAfter(std::int64_t second) const {
  // Written so that nothing overflows at the ends of the range.
  return timer_ == second || (timer_ > second && timer_ - 1 == second);
}

void WODSlotsSchedulerBehaivour::adFinished() {
  if (shouldIgnoreEvents()) {
    setShouldIgnoreEvents(false);
    return;
  }
  pendingStart_.reset();
}

void WODSlotsSchedulerBehaivour::ignoreEvents() { setShouldIgnoreEvents(true); }

}  // namespace tolvere
