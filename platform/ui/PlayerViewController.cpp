#include "platform/ui/PlayerViewController.h"

namespace platform {

PlayerViewController::PlayerViewController()
    : view_(View::create({0, 0, 1920, 1080})), focusSystem_(FocusSystem::create(*this, view_)) {}

PlayerViewController::~PlayerViewController() {
  // Views may still reach the system after the controller is gone.
  focusSystem_->detach();
}

}  // namespace platform
