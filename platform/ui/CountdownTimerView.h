#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/Timer.h"
#include "platform/ui/View.h"

namespace platform {

// A circular countdown of whole seconds, counting on the main queue's timers.
class CountdownTimerView : public View {
 public:
  static std::shared_ptr<CountdownTimerView> create(Rect frame = {});
  using View::View;
  ~CountdownTimerView() override;

  // Shows `seconds` (a negative count as 0) and takes one off every `interval` seconds until 0.
  // A count already running starts over. A non-positive or non-finite interval counts as 1 s.
  // Counts only while the view lives in a shared_ptr.
  void start(std::int64_t seconds, double interval);
  // Stops counting; the value stays.
  void pause();
  std::int64_t currentValue() const { return value_; }
  bool isCounting() const { return timer_ != nullptr; }

  // The look, as the interface file gives it.
  double lineWidth = 4;
  std::optional<Color> lineColor;
  std::optional<Color> textColor;
  double fontSize = 17;

  std::string className() const override { return "CountdownTimerView"; }
  std::optional<std::string> debugText() const override { return std::to_string(value_); }

 private:
  void tick();

  std::int64_t value_ = 0;
  std::shared_ptr<Timer> timer_;
};

}  // namespace platform
