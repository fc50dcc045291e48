#pragma once

#include <optional>

namespace platform {

// Faults that a test injects into one simulated request. Times are seconds of the main queue's
// clock; a negative or non-finite time counts as 0.
struct AdFaults {
  bool failLoading = false;                // the request is answered with a server error
  double loadLatencySeconds = 0;           // from the request to its answer
  double mediaLatencySeconds = 0;          // from initialising the controller to its `loaded` event
  std::optional<double> errorAtSeconds = std::nullopt;// a playback error this far into the ad, if before its end
  bool reportsAfterDestroy = false;        // destroy() takes the ad off the screen, but its reports still come
};

}  // namespace platform
