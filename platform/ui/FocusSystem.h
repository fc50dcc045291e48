#pragma once

#include <memory>

#include "platform/ui/FocusEnvironment.h"

namespace platform {

class View;

// Decides which view has the focus under one root environment (a view controller) and its root
// view. The focus moves only when an update is requested and run; it then goes to the first
// view found by following preferred environments from the root, depth first. A view counts
// only while it is attached under the root view and visible; a focusable view whose preferred
// environments yield nothing takes the focus itself, and a view that is not focusable and prefers
// nothing offers its subviews in order. Main thread only.
class FocusSystem : public std::enable_shared_from_this<FocusSystem> {
 public:
  // Makes `rootView` (and everything under it) report this system as theirs. `root` must outlive
  // the system or call detach() first.
  static std::shared_ptr<FocusSystem> create(FocusEnvironment& root, const std::shared_ptr<View>& rootView);
  void detach();

  void setNeedsFocusUpdate() { needsUpdate_ = true; }
  void updateFocusIfNeeded();
  // The view that took the focus at the last update; null when none did.
  std::shared_ptr<View> focusedView() const { return focused_.lock(); }
  // The select button of the remote: the focused view handles it, if it can still be focused.
  // False when nothing handled it.
  bool pressSelect();
  // Focusable now: can become focused, visible, attached under the root view.
  bool isFocusable(const View& view) const;

 private:
  FocusSystem(FocusEnvironment& root, const std::shared_ptr<View>& rootView) : root_(&root), rootView_(rootView) {}
  bool isEligible(const View& view) const;
  std::shared_ptr<View> resolve(const FocusEnvironment& environment, int depth) const;

  FocusEnvironment* root_;
  std::weak_ptr<View> rootView_;
  std::weak_ptr<View> focused_;
  // A fresh system has never placed the focus.
  bool needsUpdate_ = true;
};

}  // namespace platform
