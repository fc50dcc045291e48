/*
 * Keeps one title per control state and a list of weakly held targets, each a view and an action
 * name. A select press on an enabled button runs every matching action of each target that is
 * still alive.
 */
#include "platform/ui/Button.h"

namespace platform {

std::shared_ptr<Button> Button::create(Rect frame) { return std::make_shared<Button>(frame); }

void Button::setTitle(std::optional<std::string> title, ControlState state) {
  if (title) titles_[state] = std::move(*title);
  else titles_.erase(state);
}

std::optional<std::string> Button::title(ControlState state) const {
  auto found = titles_.find(state);
  // A state with no title of its own shows the normal one; with neither, there is no title.
  if (found == titles_.end()) found = titles_.find(ControlState::normal);
  if (found == titles_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> Button::currentTitle() const {
  return title(enabled_ ? ControlState::normal : ControlState::disabled);
}

void Button::addPrimaryActionTarget(const std::shared_ptr<View>& target, std::string action) {
  if (!target) return;
  for (auto& existing : targets_) {
    if (existing.view.lock() == target && existing.action == action) return;
  }
  targets_.push_back({target, std::move(action)});
}

void Button::sendPrimaryAction() {
  // A snapshot: an action may register targets or release this button's owner.
  auto self = weak_from_this().lock();
  auto targets = targets_;
  // Iterating the copy means targets added during an action first run on the next press.
  for (auto& target : targets) {
    auto view = target.view.lock();
    if (!view) continue;
    for (auto& entry : view->actions()) {
      if (entry.name == target.action) entry.run(*this);
    }
  }
}

bool Button::handleSelectPress() {
  if (!enabled_) return false;
  sendPrimaryAction();
  return true;
}

}  // namespace platform
