/*
 * Defers work on the main queue: a delay that is not a finite positive number posts it, anything
 * else waits on a one-shot timer.
 */
#include "platform/adsdk/Later.h"

#include <cmath>

#include "platform/dispatch/MainQueue.h"

namespace platform {

std::shared_ptr<Timer> runLater(double seconds, std::function<void()> work) {
  if (!std::isfinite(seconds) || seconds <= 0) {
    MainQueue::main().async(std::move(work));
    return nullptr;
  }
  return Timer::scheduledTimer(seconds, false, [work = std::move(work)](Timer&) { work(); });
}

}  // namespace platform
