#pragma once

namespace tolvere {

// One sample of playback: the position (seconds of playlist ahead of the playhead for live
// streams, the playhead time otherwise) and the polling interval in force.
class PlaybackProgress {
 public:
  PlaybackProgress(double position, double pollingDelay) : position_(position), pollingDelay_(pollingDelay) {}

  double position() const { return position_; }
  double pollingDelay() const { return pollingDelay_; }

 private:
  double position_;
  double pollingDelay_;
};

}  // namespace tolvere
