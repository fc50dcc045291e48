#pragma once

#include "platform/media/MediaTime.h"

namespace tolvere {

// Where a player stands: its time and the content's duration, or not ready yet.
class PlayerProgress {
 public:
  static PlayerProgress time(platform::MediaTime currentTime, platform::MediaTime duration) {
    return PlayerProgress(true, currentTime, duration);
  }
  static PlayerProgress notReady() { return PlayerProgress(false, {}, {}); }

  bool isTime() const { return isTime_; }
  // Meaningful for `time` only.
  platform::MediaTime currentTime() const { return currentTime_; }
  platform::MediaTime duration() const { return duration_; }

 private:
  PlayerProgress(bool isTime, platform::MediaTime currentTime, platform::MediaTime duration)
      : isTime_(isTime), currentTime_(currentTime), duration_(duration) {}

  bool isTime_;
  platform::MediaTime currentTime_;
  platform::MediaTime duration_;
};

}  // namespace tolvere
