/*
 * Any view finds its focus system by walking up to its topmost superview, the only view that
 * create() marks. An update searches the environment tree and remembers the result weakly. A press
 * re-checks that view, since it may have been released or changed since the update.
 */
#include "platform/ui/FocusSystem.h"

#include "platform/ui/View.h"

namespace platform {

namespace {

// Preferred environments may point back up the tree; a search never goes deeper than this.
constexpr int maxSearchDepth = 64;

}  // namespace

void FocusEnvironment::setNeedsFocusUpdate() {
  if (auto system = focusSystem()) system->setNeedsFocusUpdate();
}

void FocusEnvironment::updateFocusIfNeeded() {
  if (auto system = focusSystem()) system->updateFocusIfNeeded();
}

std::shared_ptr<FocusSystem> View::focusSystem() const {
  const View* root = this;
  for (auto parent = superview(); parent; parent = parent->superview()) root = parent.get();
  return root->hostedFocusSystem_.lock();
}

std::shared_ptr<FocusSystem> FocusSystem::create(FocusEnvironment& root, const std::shared_ptr<View>& rootView) {
  std::shared_ptr<FocusSystem> system(new FocusSystem(root, rootView));
  if (rootView) rootView->hostedFocusSystem_ = system;
  return system;
}

void FocusSystem::detach() {
  // Once detached, updates find no root and leave no focused view.
  root_ = nullptr;
  focused_.reset();
}

void FocusSystem::updateFocusIfNeeded() {
  if (!needsUpdate_) return;
  needsUpdate_ = false;
  focused_ = root_ ? resolve(*root_, 0) : nullptr;
}

bool FocusSystem::pressSelect() {
  auto view = focused_.lock();
  // Since the update that chose it, the view may have been hidden, disabled or moved out from
  // under the root view.
  if (!view || !isFocusable(*view)) return false;
  return view->handleSelectPress();
}

bool FocusSystem::isEligible(const View& view) const {
  auto rootView = rootView_.lock();
  if (!rootView || !view.isVisible()) return false;
  return &view == rootView.get() || view.isDescendantOf(*rootView);
}

bool FocusSystem::isFocusable(const View& view) const { return view.canBecomeFocused() && isEligible(view); }

std::shared_ptr<View> FocusSystem::resolve(const FocusEnvironment& environment, int depth) const {
  // The depth counts every step, through preferred environments and subviews alike.
  if (depth > maxSearchDepth) return nullptr;
  auto* view = dynamic_cast<const View*>(&environment);
  if (view && !isEligible(*view)) return nullptr;
  auto preferred = environment.preferredFocusEnvironments();
  for (auto& next : preferred) {
    if (!next) continue;
    if (auto found = resolve(*next, depth + 1)) return found;
  }
  // An environment that is not a view, such as a view controller, contributes only its preferred
  // environments.
  if (!view) return nullptr;
  if (view->canBecomeFocused()) return std::const_pointer_cast<View>(view->weak_from_this().lock());
  // A view that names preferences limits the search to them. Its subviews are tried only when it
  // prefers nothing.
  if (!preferred.empty()) return nullptr;
  for (auto& subview : view->subviews()) {
    if (auto found = resolve(*subview, depth + 1)) return found;
  }
  return nullptr;
}

}  // namespace platform
