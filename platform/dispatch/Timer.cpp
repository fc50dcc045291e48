#include "platform/dispatch/Timer.h"

#include <cmath>

#include "platform/dispatch/MainQueue.h"

namespace platform {

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, bool repeats, Block block) {
  // A repeating timer needs a positive interval, or it would fire for ever at one instant.
  if (!std::isfinite(interval) || interval < 0) interval = 0;
  if (repeats && interval < 1e-4) interval = 1e-4;
  auto timer = std::make_shared<Timer>(interval, repeats, std::move(block));
  auto& queue = MainQueue::main();
  queue.schedule(queue.now() + interval, timer);
  return timer;
}

void Timer::invalidate() {
  if (key_) MainQueue::main().unschedule(*key_);
  key_.reset();
  // The block may hold the timer's owner; a dead timer lets it go.
  block_ = nullptr;
}

void Timer::fire() {
  if (!block_) return;
  Block block = block_;  // the block may invalidate this timer
  block(*this);
  if (!key_) block_ = nullptr;
}

}  // namespace platform
