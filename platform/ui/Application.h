#pragma once

namespace platform {

// The host application's life cycle, as notifications on NotificationCenter::defaultCenter().
struct Application {
  // Posted on the main thread when the application is about to come back to the foreground.
  static constexpr const char* willEnterForegroundNotification = "ApplicationWillEnterForeground";
};

}  // namespace platform
