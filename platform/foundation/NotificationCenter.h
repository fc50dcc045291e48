#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

struct Notification {
  std::string name;
  // Identity of the poster, compared by address only; may be null.
  const void* object = nullptr;
  std::map<std::string, std::any> userInfo;
};

// Named notifications, delivered synchronously on the poster's thread to every observer of the
// name (and of the sender, when the observer names one), in the order they were added.
class NotificationCenter {
 public:
  using ObserverId = std::uint64_t;
  using Block = std::function<void(const Notification&)>;

  static NotificationCenter& defaultCenter();

  // `object` null observes every sender.
  ObserverId addObserver(std::string name, const void* object, Block block);
  void removeObserver(ObserverId id);
  void post(const Notification& notification);
  void post(std::string name, const void* object, std::map<std::string, std::any> userInfo = {});

 private:
  struct Observer {
    ObserverId id;
    std::string name;
    const void* object;
    std::shared_ptr<Block> block;
  };

  std::mutex mutex_;
  std::vector<Observer> observers_;
  ObserverId nextId_ = 1;
};

}  // namespace platform
