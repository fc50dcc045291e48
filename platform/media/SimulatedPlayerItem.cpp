/*
 * Keeps the playhead as an anchor: a position plus the main-queue clock reading when it was set.
 * The present position is the time elapsed since then multiplied by the rate, bounded by the
 * buffered end. Each change of rate or buffered end re-anchors first, so the old values still
 * govern the time before the change.
 */
#include "platform/media/SimulatedPlayerItem.h"

#include <algorithm>

#include "platform/dispatch/MainQueue.h"

namespace platform {

namespace {
constexpr std::int32_t kTimescale = 600;
}

double SimulatedPlayerItem::positionNow() const {
  double moved = anchorPosition_ + (MainQueue::main().now() - anchorClock_) * rate_;
  // A player stalls at the end of what it has loaded, and a rewinding one stops at the start.
  return std::clamp(moved, std::min(anchorPosition_, 0.0), std::max(anchorPosition_, bufferedEnd_));
}

MediaTime SimulatedPlayerItem::currentTime() const { return MediaTime::fromSeconds(positionNow(), kTimescale); }

void SimulatedPlayerItem::reanchor() {
  anchorPosition_ = positionNow();
  anchorClock_ = MainQueue::main().now();
}

void SimulatedPlayerItem::setRate(float rate) {
  reanchor();
  rate_ = rate;
}

void SimulatedPlayerItem::setBufferedEnd(double seconds) {
  // Re-anchoring first keeps a stall from turning into a jump. Take an anchor at 12 at clock 0,
  // with rate 1 and end 12. At clock 10 the playhead reads 12. Raising the end to 30 without
  // re-anchoring would make it read 22.
  reanchor();
  bufferedEnd_ = seconds;
}

void SimulatedPlayerItem::setPosition(double seconds) {
  anchorPosition_ = seconds;
  anchorClock_ = MainQueue::main().now();
}

void SimulatedPlayerItem::setSeekableRange(double start, double end) {
  // An end before the start gives a range of zero length at the start.
  seekable_ = {TimeRange{MediaTime::fromSeconds(start, kTimescale),
                         MediaTime::fromSeconds(std::max(0.0, end - start), kTimescale)}};
}

}  // namespace platform
