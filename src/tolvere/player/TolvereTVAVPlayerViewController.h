#pragma once

#include <memory>
#include <vector>

#include "platform/ui/PlayerViewController.h"
#include "platform/ui/View.h"

namespace tolvere {

// The host's player view controller. While a skip control is named in `skipView` the focus goes
// there and nowhere else; without one the controller prefers nothing.
class TolvereTVAVPlayerViewController : public platform::PlayerViewController {
 public:
  static std::shared_ptr<TolvereTVAVPlayerViewController> create() {
    return std::make_shared<TolvereTVAVPlayerViewController>();
  }

  // Naming a view does not move the focus; updateFocus() does.
  std::shared_ptr<platform::View> skipView;

  std::vector<std::shared_ptr<platform::FocusEnvironment>> preferredFocusEnvironments() const override {
    if (skipView) return {skipView};
    return {};
  }

  // Re-evaluates the focus at once.
  void updateFocus() {
    setNeedsFocusUpdate();
    updateFocusIfNeeded();
  }
};

}  // namespace tolvere
