#include "platform/media/MediaTime.h"

#include <cmath>
#include <limits>

namespace platform {

MediaTime MediaTime::fromSeconds(double seconds, std::int32_t preferredTimescale) {
  if (preferredTimescale <= 0 || !std::isfinite(seconds)) return invalid();
  double ticks = std::round(seconds * preferredTimescale);
  // 2^63 as a double; anything at or beyond it does not fit a signed 64-bit value.
  constexpr double limit = 9223372036854775808.0;
  if (!(ticks > -limit && ticks < limit)) return invalid();
  return {static_cast<std::int64_t>(ticks), preferredTimescale};
}

double MediaTime::seconds() const {
  if (!isValid()) return std::numeric_limits<double>::quiet_NaN();
  return static_cast<double>(value) / timescale;
}

}  // namespace platform
