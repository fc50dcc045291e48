#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/ui/Button.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "tolvere/config/AdConfig.h"

namespace tolvere {

// The skip control: a skip button and a countdown of the seconds until skipping is allowed. While
// blocked, a press on the button does nothing.
class SkipView : public platform::View {
 public:
  // A new control from the interface file "SkipView".
  static platform::Result<std::shared_ptr<SkipView>, platform::InterfaceError> loadViewFromNib();
  using View::View;

  std::int64_t counDouwnTime() const { return counDouwnTime_; }
  // Every assignment, also of the same value, updates the subviews: 0 or less shows the button,
  // hides the countdown and releases the skip action; above 0 shows the countdown with the count.
  void setCounDouwnTime(std::int64_t value);
  // Runs when the viewer skips.
  std::function<void()> skipComplition;
  AdConfig::SkipDisplay skipDisplay = AdConfig::SkipDisplay::countDownBeforeShow;

  // Applies the display mode; the grey and countdown modes block the skip action.
  void setupView();
  // Releases the skip action; nothing visible changes.
  void unblockGreyStyle() { ignoreSkip_ = false; }
  // The button's title for the normal state.
  void setUpText(const std::string& text);

  // Read-only views of the outlets, for the overlay manager's callers and tests.
  std::shared_ptr<platform::View> contentView() const { return contentView_.lock(); }
  std::shared_ptr<platform::Button> actionButton() const { return actionButton_.lock(); }
  std::shared_ptr<platform::Label> timerLabel() const { return timerLabel_.lock(); }
  std::shared_ptr<platform::View> timerView() const { return timerView_.lock(); }

  void awakeFromNib() override;
  bool canBecomeFocused() const override { return true; }
  // The skip button alone.
  std::vector<std::shared_ptr<platform::FocusEnvironment>> preferredFocusEnvironments() const override;
  std::vector<OutletEntry> outlets() override;
  std::vector<ActionEntry> actions() override;
  std::string className() const override { return "SkipView"; }

 private:
  // The button's action ("sk:"); the sender is not read.
  void sk(platform::View& sender);

  std::weak_ptr<platform::View> contentView_;
  std::weak_ptr<platform::Button> actionButton_;
  std::weak_ptr<platform::Label> timerLabel_;
  std::weak_ptr<platform::View> timerView_;
  bool ignoreSkip_ = false;
  std::int64_t counDouwnTime_ = 0;
};

}  // namespace tolvere
