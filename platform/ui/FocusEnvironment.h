#pragma once

#include <memory>
#include <vector>

namespace platform {

class FocusSystem;

// Something that has a say in where the focus goes: a view or a view controller.
class FocusEnvironment {
 public:
  virtual ~FocusEnvironment() = default;

  // Where the focus should go when this environment is asked, most preferred first.
  virtual std::vector<std::shared_ptr<FocusEnvironment>> preferredFocusEnvironments() const { return {}; }
  // The focus system this environment is attached to; null while detached.
  virtual std::shared_ptr<FocusSystem> focusSystem() const = 0;

  // Ask the focus system to re-evaluate the focus at its next update.
  void setNeedsFocusUpdate();
  // Run a requested update now.
  void updateFocusIfNeeded();
};

}  // namespace platform
