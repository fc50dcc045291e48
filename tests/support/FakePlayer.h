#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/dispatch/Timer.h"
#include "platform/media/Player.h"

namespace testsupport {

// A player item whose playhead and seekable ranges the test sets.
class FakePlayerItem : public platform::PlayerItem {
 public:
  static std::shared_ptr<FakePlayerItem> create() { return std::make_shared<FakePlayerItem>(); }

  platform::MediaTime currentTime() const override { return currentTime_; }
  std::vector<platform::TimeRange> seekableTimeRanges() const override { return seekableTimeRanges_; }

  void setCurrentTime(platform::MediaTime time) { currentTime_ = time; }
  void setCurrentSeconds(double seconds) { currentTime_ = platform::MediaTime::fromSeconds(seconds, 600); }
  void setSeekableTimeRanges(std::vector<platform::TimeRange> ranges) { seekableTimeRanges_ = std::move(ranges); }
  // One range, in seconds.
  void setSeekableSeconds(double start, double duration);

  // Posts the failed-to-play-to-end notification for this item, with `error` when given.
  void postFailedToPlayToEnd(std::optional<platform::MediaError> error) const;

 private:
  platform::MediaTime currentTime_ = platform::MediaTime::zero();
  std::vector<platform::TimeRange> seekableTimeRanges_;
};

// A scriptable content player for tests. Periodic observers run on the main queue's timers in
// virtual time, every interval from when they were added; the playhead moves only when the test
// moves it. Counts the calls the framework makes.
class FakePlayer : public platform::Player {
 public:
  static std::shared_ptr<FakePlayer> create() { return std::make_shared<FakePlayer>(); }
  ~FakePlayer() override;

  TimeObserverToken addPeriodicTimeObserver(platform::MediaTime interval, platform::MainQueue& queue,
                                            TimeBlock block) override;
  void removeTimeObserver(TimeObserverToken token) override;
  std::shared_ptr<platform::PlayerItem> currentItem() const override { return item_; }

  // The item starts as a fresh FakePlayerItem; null means no item.
  const std::shared_ptr<FakePlayerItem>& item() const { return item_; }
  void setItem(std::shared_ptr<FakePlayerItem> item) { item_ = std::move(item); }

  // Runs every installed observer's block now, as one tick would.
  void fireTimeObservers();
  std::size_t timeObserverCount() const { return observers_.size(); }
  // Interval of each installed observer in seconds, in the order they were added.
  std::vector<double> timeObserverIntervals() const;

  void play() override;
  void pause() override;
  // Calls of play() and pause(), also those that changed nothing.
  int playCount() const { return playCount_; }
  int pauseCount() const { return pauseCount_; }

 private:
  struct Observer {
    double interval;
    std::shared_ptr<TimeBlock> block;
    std::shared_ptr<platform::Timer> timer;
  };

  std::shared_ptr<FakePlayerItem> item_ = FakePlayerItem::create();
  std::map<TimeObserverToken, Observer> observers_;
  TimeObserverToken nextToken_ = 1;
  int playCount_ = 0;
  int pauseCount_ = 0;
};

}  // namespace testsupport
