/*
 * Builds the `prepare` or `start` event for a configured slot, taking the VAST URL from the slot's
 * own ad settings or the stream's midroll settings.
 */
#include "tolvere/behaviours/SlotEvent.h"

#include <optional>
#include <string>

namespace tolvere {

namespace {

std::optional<std::string> vastUrl(const std::optional<AdConfig>& adConfig) {
  return adConfig ? adConfig->vastUrl() : std::nullopt;
}

}  // namespace

TimedEvent slotEvent(TimedEvent::EventType type, const SlotConfig& slot, const StreamConfig& streamConfig,
                     double timeToNextAdd) {
  auto url = vastUrl(slot.adConfig());
  // An empty slot URL counts as missing; the midroll URL then replaces it, even when that one is
  // absent or empty too.
  if (!url || url->empty()) url = vastUrl(streamConfig.midrollAdConfig);
  return TimedEvent(type, static_cast<double>(slot.maxDuration().value_or(0)), slot.maxPods(), url,
                    timeToNextAdd);
}

}  // namespace tolvere
