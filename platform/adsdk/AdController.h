#pragma once

#include <memory>
#include <optional>

#include "platform/adsdk/AdEvent.h"
#include "platform/adsdk/AdSettings.h"

namespace platform {

class AdController;

// Where an ad's time stands, in seconds.
struct AdProgress {
  double currentSeconds = 0;
  double totalSeconds = 0;
};

// Receives a controller's reports, always on the main queue and never inside a call to the
// controller.
class AdControllerListener {
 public:
  virtual ~AdControllerListener() = default;
  virtual void adControllerDidReport(AdController& controller, const AdEvent& event) = 0;
  virtual void adControllerDidFail(AdController& controller, const AdPlaybackError& error) = 0;
  virtual void adControllerRequestsContentPause(AdController& controller) = 0;
  virtual void adControllerRequestsContentResume(AdController& controller) = 0;
};

// Plays one loaded ad: initialise, then start once the ad reports `loaded`; destroy takes it off the
// screen and silences it for good. Main thread only.
class AdController {
 public:
  virtual ~AdController() = default;

  virtual void setListener(std::weak_ptr<AdControllerListener> listener) = 0;
  virtual void initialize(const AdPresentationSettings& settings) = 0;
  virtual void start() = 0;
  virtual void resume() = 0;
  virtual void destroy() = 0;
  // Absent until the controller is initialised.
  virtual std::optional<AdProgress> progress() const = 0;
};

}  // namespace platform
