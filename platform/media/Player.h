#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/MainQueue.h"
#include "platform/media/MediaTime.h"

namespace platform {

// Why an item stopped before its end; carried in a notification's userInfo.
struct MediaError {
  std::string localizedDescription;
};

// What a player is playing: its playhead and the ranges the viewer can seek in.
class PlayerItem {
 public:
  // Posted on NotificationCenter::defaultCenter(), on any thread, with the item as object, when
  // the item stops before its end. userInfo may hold a MediaError under failedToPlayToEndErrorKey.
  static constexpr const char* failedToPlayToEndNotification = "PlayerItemFailedToPlayToEnd";
  static constexpr const char* failedToPlayToEndErrorKey = "PlayerItemFailedToPlayToEndError";

  virtual ~PlayerItem() = default;
  virtual MediaTime currentTime() const = 0;
  // In timeline order; empty when nothing is seekable (yet).
  virtual std::vector<TimeRange> seekableTimeRanges() const = 0;
};

// Keeps a rate observer registered while it lives.
class RateObservation {
 public:
  virtual ~RateObservation() = default;
};

// The content player. Main thread only.
class Player {
 public:
  using TimeObserverToken = std::uint64_t;
  using TimeBlock = std::function<void(MediaTime currentTime)>;
  using RateBlock = std::function<void(float oldRate, float newRate)>;

  Player();
  virtual ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // The block runs on `queue` once per `interval` of the queue's clock while the observer is
  // installed and the content moves (a device's player reports nothing while paused), with the
  // current item's time. A non-positive or invalid interval is treated as the smallest interval
  // the player supports.
  virtual TimeObserverToken addPeriodicTimeObserver(MediaTime interval, MainQueue& queue, TimeBlock block) = 0;
  // Unknown or already removed tokens are ignored.
  virtual void removeTimeObserver(TimeObserverToken token) = 0;

  virtual void play() { setRate(1.0f); }
  virtual void pause() { setRate(0.0f); }
  float rate() const { return rate_; }
  // Observers hear every change (old and new value), never the value at registration.
  void setRate(float rate);
  // Released observation: no more calls. Observers may change the rate from their block.
  [[nodiscard]] std::unique_ptr<RateObservation> observeRate(RateBlock block);

  // 0 (muted) ... 1.
  float volume() const { return volume_; }
  void setVolume(float volume) { volume_ = volume; }

  virtual std::shared_ptr<PlayerItem> currentItem() const = 0;

 protected:
  // Subclasses start or stop moving the content here; the rate is already stored.
  virtual void rateDidChange(float oldRate, float newRate);

 private:
  struct RateObservers;
  class Observation;

  float rate_ = 0.0f;
  float volume_ = 1.0f;
  std::shared_ptr<RateObservers> rateObservers_;
};

}  // namespace platform
