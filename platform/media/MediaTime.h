#pragma once

#include <cstdint>

namespace platform {

// A rational media time, value / timescale seconds. An invalid time has timescale 0.
struct MediaTime {
  std::int64_t value = 0;
  std::int32_t timescale = 0;

  static MediaTime invalid() { return {}; }
  static MediaTime zero() { return {0, 1}; }
  // Rounded to the nearest tick; a non-finite or out-of-range time is invalid.
  static MediaTime fromSeconds(double seconds, std::int32_t preferredTimescale);

  bool isValid() const { return timescale > 0; }
  // NaN for an invalid time.
  double seconds() const;

  friend bool operator==(const MediaTime& a, const MediaTime& b) { return a.value == b.value && a.timescale == b.timescale; }
};

struct TimeRange {
  MediaTime start;
  MediaTime duration;

  double startSeconds() const { return start.seconds(); }
  double endSeconds() const { return start.seconds() + duration.seconds(); }
};

}  // namespace platform
