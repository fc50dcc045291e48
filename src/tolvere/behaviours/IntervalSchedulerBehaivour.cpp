/*
 * Each progress tick is added to the play-time accumulator and compared with the configured
 * midroll interval, and the result goes out through the base class's report(). ignoreEvents() and
 * adFinished() toggle the base class's ignore flag around a break. While that flag is set, ticks
 * are neither counted nor reported.
 */
#include "tolvere/behaviours/IntervalSchedulerBehaivour.h"

#include <cmath>
#include <utility>

namespace tolvere {

std::shared_ptr<IntervalSchedulerBehaivour> IntervalSchedulerBehaivour::create(StreamConfig streamConfig,
                                                                             TimedEventOccured timedEventOccured) {
  return std::shared_ptr<IntervalSchedulerBehaivour>(
      new IntervalSchedulerBehaivour(std::move(streamConfig), std::move(timedEventOccured)));
}

IntervalSchedulerBehaivour::IntervalSchedulerBehaivour(StreamConfig streamConfig, TimedEventOccured timedEventOccured)
    : TolvereSchedulerBehaivour(std::move(timedEventOccured)), streamConfig_(std::move(streamConfig)) {}

void IntervalSchedulerBehaivour::calculeteTimings(const PlaybackProgress& playbackProgress) {
  // Ticks are dropped before they are counted, so ignored ticks and non-finite positions leave
  // play time unchanged.
  if (shouldIgnoreEvents() || !streamConfig_.midrollTime || !std::isfinite(playbackProgress.position())) return;
  playTime_.count(playbackProgress);
  const double remaining = static_cast<double>(*streamConfig_.midrollTime) - playTime_.timer();
  if (remaining >= 15.0) {
    report(waitEvent(remaining));
    return;
  }
  const auto& midroll = streamConfig_.midrollAdConfig;
  // With midrollTime 300: at a timer of 290, remaining is 10, giving prepare with 10. At 305,
  // remaining is -5, giving start with 0. The duration is maxMidrollTime, or 0 when unset.
  report(TimedEvent(remaining > 0 ? TimedEvent::EventType::prepare : TimedEvent::EventType::start,
                    static_cast<double>(streamConfig_.maxMidrollTime.value_or(0)), streamConfig_.midrollPods,
                    midroll ? midroll->vastUrl() : std::nullopt, remaining > 0 ? remaining : 0.0));
}

void IntervalSchedulerBehaivour::adFinished() {
  // The count starts again from zero, not from the interval, so overshoot past the break point is
  // discarded.
  playTime_.restart(0);
  setShouldIgnoreEvents(false);
}

void IntervalSchedulerBehaivour::ignoreEvents() { setShouldIgnoreEvents(true); }

}  // namespace tolvere
