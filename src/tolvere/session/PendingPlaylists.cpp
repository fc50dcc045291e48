#include "tolvere/session/PendingPlaylists.h"

#include <utility>

namespace tolvere {

bool PendingPlaylists::add(platform::SharedData body) {
  platform::SharedData pushedOut;  // let go outside the lock: a large body's memory is unmapped
  std::lock_guard lock(mutex_);
  if (bodies_.size() >= countLimit) {
    pushedOut = std::move(bodies_.front());
    bodies_.pop_front();
  }
  bodies_.push_back(std::move(body));
  return !std::exchange(taking_, true);
}

platform::SharedData PendingPlaylists::take() {
  std::lock_guard lock(mutex_);
  if (bodies_.empty()) {
    taking_ = false;
    return nullptr;
  }
  auto body = std::move(bodies_.front());
  bodies_.pop_front();
  return body;
}

void PendingPlaylists::clear() {
  std::deque<platform::SharedData> dropped;  // let go outside the lock, as add() does
  std::lock_guard lock(mutex_);
  dropped.swap(bodies_);
}

}  // namespace tolvere
