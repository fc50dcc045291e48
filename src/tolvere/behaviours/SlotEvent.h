#pragma once

#include "tolvere/behaviours/TimedEvent.h"
#include "tolvere/config/SlotConfig.h"
#include "tolvere/config/StreamConfig.h"

namespace tolvere {

// The `prepare` or `start` event of a configured slot's break: its `maxDuration` (0 when absent),
// its `maxPods`, and its VAST URL, or the stream's midroll URL when the slot has none or an empty one.
TimedEvent slotEvent(TimedEvent::EventType type, const SlotConfig& slot, const StreamConfig& streamConfig,
                     double timeToNextAdd);

}  // namespace tolvere
