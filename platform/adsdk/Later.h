#pragma once

#include <functional>
#include <memory>

#include "platform/dispatch/Timer.h"

namespace platform {

// Runs `work` on the main queue after `seconds`, never inline: posted when there is nothing to wait
// for (the timer is then null), else on a one-shot timer that invalidating cancels.
std::shared_ptr<Timer> runLater(double seconds, std::function<void()> work);

}  // namespace platform
