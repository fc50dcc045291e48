#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace platform {

// A one-shot or repeating timer on the main queue's clock. The queue keeps a scheduled timer alive
// until it fires for the last time or is invalidated. Main thread only.
class Timer : public std::enable_shared_from_this<Timer> {
 public:
  using Block = std::function<void(Timer&)>;

  static std::shared_ptr<Timer> scheduledTimer(double interval, bool repeats, Block block);

  void invalidate();
  bool isValid() const { return key_.has_value(); }
  double timeInterval() const { return interval_; }

  Timer(double interval, bool repeats, Block block) : interval_(interval), repeats_(repeats), block_(std::move(block)) {}

 private:
  friend class MainQueue;
  void fire();

  double interval_;
  bool repeats_;
  Block block_;
  std::optional<std::pair<double, std::uint64_t>> key_;
};

}  // namespace platform
