#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

enum class ControlState { normal, highlighted, disabled, selected, focused };

// A control that fires its primary action on a select press while it has the focus.
class Button : public View {
 public:
  static std::shared_ptr<Button> create(Rect frame = {});
  using View::View;

  // An absent title falls back to the normal state's.
  void setTitle(std::optional<std::string> title, ControlState state);
  std::optional<std::string> title(ControlState state) const;
  // The title shown now: the disabled title while disabled, else the normal one.
  std::optional<std::string> currentTitle() const;

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }

  // The target's action named `action` runs on every primary action, with this button as sender.
  // The target is held weakly; registering the same pair twice keeps one.
  void addPrimaryActionTarget(const std::shared_ptr<View>& target, std::string action);
  // Runs the targets' actions in registration order.
  void sendPrimaryAction();

  bool canBecomeFocused() const override { return enabled_; }
  bool handleSelectPress() override;
  std::string className() const override { return "Button"; }
  std::optional<std::string> debugText() const override { return currentTitle(); }

 private:
  struct Target {
    std::weak_ptr<View> view;
    std::string action;
  };

  std::map<ControlState, std::string> titles_;
  bool enabled_ = true;
  std::vector<Target> targets_;
};

}  // namespace platform
