#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/Url.h"
#include "platform/media/Player.h"

namespace platform {

// The item of a SimulatedPlayer: the stream's URL, its playhead and its seekable range. The
// playhead moves with the main queue's clock at the player's rate, and never past what is loaded.
class SimulatedPlayerItem : public PlayerItem {
 public:
  explicit SimulatedPlayerItem(Url url) : url_(std::move(url)) {}

  const Url& url() const { return url_; }
  MediaTime currentTime() const override;
  std::vector<TimeRange> seekableTimeRanges() const override { return seekable_; }

  // The player's side. Each change first fixes the playhead at the present instant.
  double positionNow() const;
  void setRate(float rate);
  void setBufferedEnd(double seconds);
  void setPosition(double seconds);
  void setSeekableRange(double start, double end);
  double bufferedEnd() const { return bufferedEnd_; }

 private:
  void reanchor();

  Url url_;
  double anchorPosition_ = 0;
  double anchorClock_ = 0;
  float rate_ = 0;
  double bufferedEnd_ = 0;
  std::vector<TimeRange> seekable_;
};

}  // namespace platform
