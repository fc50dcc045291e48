/*
 * Keeps observers in a mutex-guarded list under increasing ids. post copies the matching blocks'
 * shared pointers under the lock and calls them only after releasing it, so a block removed
 * meanwhile still runs once for that post.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <memory>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter center;
  return center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(std::string name, const void* object, Block block) {
  std::lock_guard lock(mutex_);
  ObserverId id = nextId_++;
  // The block is held by shared_ptr so that post's snapshot keeps it alive even after
  // removeObserver erases its entry.
  observers_.push_back({id, std::move(name), object, std::make_shared<Block>(std::move(block))});
  return id;
}

void NotificationCenter::removeObserver(ObserverId id) {
  std::lock_guard lock(mutex_);
  // An unknown or already removed id erases nothing.
  std::erase_if(observers_, [id](const Observer& observer) { return observer.id == id; });
}

void NotificationCenter::post(const Notification& notification) {
  std::vector<std::shared_ptr<Block>> blocks;
  {
    std::lock_guard lock(mutex_);
    for (const auto& observer : observers_) {
      if (observer.name == notification.name && (!observer.object || observer.object == notification.object)) {
        blocks.push_back(observer.block);
      }
    }
  }
  // Delivered outside the lock: observers may post, add or remove observers.
  for (const auto& block : blocks) (*block)(notification);
}

void NotificationCenter::post(std::string name, const void* object, std::map<std::string, std::any> userInfo) {
  post(Notification{std::move(name), object, std::move(userInfo)});
}

}  // namespace platform
