#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tolvere {

// One scheduling event that a behaviour hands to the scheduler. A value fixed at construction;
// it has no equality of its own.
class TimedEvent {
 public:
  enum class EventType {
    prepare,  // a break is near: load its ads
    start,    // the break is due: show its ads
    wait,     // nothing to do; carries the distance to the next break
    stopAd,   // end the running break at once
  };

  // The URL is taken by reference: moving an empty optional text in trips a false
  // "may be used uninitialized" warning of GCC 12 in optimised sanitizer builds.
  explicit TimedEvent(EventType type, std::optional<double> duration = std::nullopt,
                      std::optional<std::int64_t> maxPods = std::nullopt,
                      const std::optional<std::string>& vastURL = std::nullopt,
                      std::optional<double> timeToNextAdd = std::nullopt)
      : type_(type),
        duration_(duration),
        maxPods_(maxPods),
        vastURL_(vastURL),
        timeToNextAdd_(timeToNextAdd) {}

  EventType type() const { return type_; }
  // Seconds of the break (for a running cue-point break, the part still to come).
  const std::optional<double>& duration() const { return duration_; }
  // The largest number of ads the break may hold.
  const std::optional<std::int64_t>& maxPods() const { return maxPods_; }
  const std::optional<std::string>& vastURL() const { return vastURL_; }
  // Seconds until the break; 0 or less once it is due.
  const std::optional<double>& timeToNextAdd() const { return timeToNextAdd_; }

 private:
  EventType type_;
  std::optional<double> duration_;
  std::optional<std::int64_t> maxPods_;
  std::optional<std::string> vastURL_;
  std::optional<double> timeToNextAdd_;
};

// A `wait` event: only the distance to the next break.
inline TimedEvent waitEvent(double timeToNextAdd) {
  return TimedEvent(TimedEvent::EventType::wait, std::nullopt, std::nullopt, std::nullopt, timeToNextAdd);
}

}  // namespace tolvere
