/*
 * Maps the polling speed to its interval: 0.05 seconds for fast, 1 second for slow.
 */
#include "tolvere/playback/ObservationType.h"

namespace tolvere {

platform::MediaTime getInterval(ObservationType type) {
  return platform::MediaTime::fromSeconds(getInterValSecounds(type), 1000000000);
}

double getInterValSecounds(ObservationType type) { return type == ObservationType::fast ? 0.05 : 1.0; }

}  // namespace tolvere
