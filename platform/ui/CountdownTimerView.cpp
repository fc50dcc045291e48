/*
 * Counts down with one repeating main-queue timer that holds the view only weakly. The timer is
 * invalidated at zero, on pause, on a restart and when the view is destroyed.
 */
#include "platform/ui/CountdownTimerView.h"

#include <cmath>

namespace platform {

std::shared_ptr<CountdownTimerView> CountdownTimerView::create(Rect frame) {
  return std::make_shared<CountdownTimerView>(frame);
}

CountdownTimerView::~CountdownTimerView() { pause(); }

void CountdownTimerView::start(std::int64_t seconds, double interval) {
  pause();
  value_ = seconds > 0 ? seconds : 0;
  if (value_ == 0) return;
  if (!std::isfinite(interval) || interval <= 0) interval = 1.0;
  auto weak = std::weak_ptr<View>(weak_from_this());
  // A view that no shared_ptr owns has no weak self, so it shows the count without counting.
  if (weak.expired()) return;
  timer_ = Timer::scheduledTimer(interval, true, [weak](Timer&) {
    if (auto view = std::static_pointer_cast<CountdownTimerView>(weak.lock())) view->tick();
  });
}

void CountdownTimerView::pause() {
  if (timer_) timer_->invalidate();
  timer_ = nullptr;
}

void CountdownTimerView::tick() {
  if (value_ > 0) --value_;
  if (value_ == 0) pause();
}

}  // namespace platform
