/*
 * One mutex and one condition variable serve both arrivals and the release; each waiter rechecks
 * its own predicate, so a single notify_all wakes both kinds of wait.
 */
#include "support/Gate.h"

namespace testsupport {

bool Gate::enterAndWait() {
  std::unique_lock lock(mutex_);
  ++entered_;
  changed_.notify_all();
  return changed_.wait_for(lock, patience, [this] { return open_; });
}

bool Gate::waitForEntered(int count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, patience, [&] { return entered_ >= count; });
}

int Gate::entered() const {
  std::lock_guard lock(mutex_);
  return entered_;
}

void Gate::release() {
  std::lock_guard lock(mutex_);
  open_ = true;
  changed_.notify_all();
}

}  // namespace testsupport
