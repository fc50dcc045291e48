#pragma once

#include <functional>
#include <memory>

#include "tolvere/behaviours/TimedEvent.h"
#include "tolvere/playback/PlaybackProgress.h"

namespace tolvere {

// A scheduling behaviour: fed one PlaybackProgress per tick, it decides where ad breaks fall and
// reports TimedEvents through `timedEventOccured`, synchronously, from inside calculeteTimings().
// Main thread only.
//
// Behaviours live in std::shared_ptr (made by each one's static create()). Derived classes that
// need a weak hold of themselves use weak_from_this() and cast down with std::static_pointer_cast.
class TolvereSchedulerBehaivour : public std::enable_shared_from_this<TolvereSchedulerBehaivour> {
 public:
  using TimedEventOccured = std::function<void(const TimedEvent&)>;

  virtual ~TolvereSchedulerBehaivour() = default;
  TolvereSchedulerBehaivour(const TolvereSchedulerBehaivour&) = delete;
  TolvereSchedulerBehaivour& operator=(const TolvereSchedulerBehaivour&) = delete;

  // Where events go. An empty callback drops them.
  TimedEventOccured timedEventOccured() const { return timedEventOccured_; }
  void setTimedEventOccured(TimedEventOccured timedEventOccured) { timedEventOccured_ = std::move(timedEventOccured); }

  bool shouldIgnoreEvents() const { return shouldIgnoreEvents_; }
  void setShouldIgnoreEvents(bool shouldIgnoreEvents) { shouldIgnoreEvents_ = shouldIgnoreEvents; }

  // One tick: reports zero or more events before returning.
  virtual void calculeteTimings(const PlaybackProgress& playbackProgress) = 0;
  // The scheduler has finished showing a break (the preroll included).
  virtual void adFinished() = 0;
  // A preroll begins.
  virtual void ignoreEvents() = 0;

 protected:
  explicit TolvereSchedulerBehaivour(TimedEventOccured timedEventOccured)
      : timedEventOccured_(std::move(timedEventOccured)) {}

  // Hands one event to `timedEventOccured`. The callback may re-enter this behaviour (end a break
  // through adFinished()), replace itself or drop the last owner of this behaviour: it runs from a
  // copy while this behaviour is held alive. Callers finish their own state changes first.
  void report(const TimedEvent& event) {
    const auto self = weak_from_this().lock();
    const auto callback = timedEventOccured_;
    if (callback) callback(event);
  }

 private:
  TimedEventOccured timedEventOccured_;
  bool shouldIgnoreEvents_ = false;
};

}  // namespace tolvere
