#include "tolvere/behaviours/PlayTimeAccumulator.h"

#include <algorithm>

namespace tolvere {

void PlayTimeAccumulator::count(const PlaybackProgress& playbackProgress) {
  const double position = playbackProgress.position();
  const double previous = oldPosition_.value_or(position);
  const double moved = position < previous ? playbackProgress.pollingDelay() : position - previous;
  const double added = std::min(moved, 1.0);
  // A polling delay that is negative or not a number must not run the count back or poison it.
  if (added > 0) timer_ += added;
  oldPosition_ = position;
}

void PlayTimeAccumulator::restart(double timer) {
  timer_ = timer;
  oldPosition_.reset();
}

}  // namespace tolvere
