#pragma once

#include <optional>

#include "tolvere/playback/PlaybackProgress.h"

namespace tolvere {

// Play time counted from the positions of successive ticks, shared by the interval and live slots
// behaviours. A tick adds how far the position moved forward, at most 1.0 s, so a seek forward
// counts 1.0 s; a tick whose position went back (a seek back, or a live playlist that grew) adds
// its polling delay; the first tick, and the first after restart(), adds nothing.
class PlayTimeAccumulator {
 public:
  // Counts one tick whose position is finite.
  void count(const PlaybackProgress& playbackProgress);
  // Sets the count to `timer` and forgets the previous position.
  void restart(double timer);

  double timer() const { return timer_; }

 private:
  double timer_ = 0;
  std::optional<double> oldPosition_;
};

}  // namespace tolvere
