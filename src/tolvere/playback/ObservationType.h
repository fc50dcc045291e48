#pragma once

#include "platform/media/MediaTime.h"

namespace tolvere {

// The polling speed of the session's periodic playback observer.
enum class ObservationType { slow, fast };

platform::MediaTime getInterval(ObservationType type);
double getInterValSecounds(ObservationType type);

}  // namespace tolvere
