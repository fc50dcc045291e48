/*
 * Decodes and encodes a SlotConfig, made of four optional whole numbers and an optional nested
 * AdConfig; decoding is strict, and encoding leaves absent fields out.
 */
#include "tolvere/config/SlotConfig.h"

#include "tolvere/config/JsonFields.h"

namespace tolvere {

SlotConfig::SlotConfig(std::optional<std::int64_t> time, std::optional<std::int64_t> timeout,
                       std::optional<std::int64_t> maxPods, std::optional<std::int64_t> maxDuration,
                       std::optional<AdConfig> adConfig)
    : time_(time), timeout_(timeout), maxPods_(maxPods), maxDuration_(maxDuration), adConfig_(std::move(adConfig)) {}

// A float with a whole value is accepted, so 5.0 reads as 5, but 2.5 fails with time: expected a
// whole number within 64 bits, got 2.5.
SlotConfig SlotConfig::fromJson(const nlohmann::json& json) {
  const JsonFieldReader fields(json);
  // A braced list evaluates in order, so the first failing field is the one reported.
  return SlotConfig{fields.integer("time"), fields.integer("timeout"), fields.integer("maxPods"),
                    fields.integer("maxDuration"), fields.nested("adConfig", AdConfig::fromJson)};
}

// Whole numbers are written as integers, so {"time": 5.0} comes back as {"time": 5}; any exception
// from AdConfig::toJson passes through.
nlohmann::json SlotConfig::toJson() const {
  JsonFieldWriter fields;
  fields.put("time", time_);
  fields.put("timeout", timeout_);
  fields.put("maxPods", maxPods_);
  fields.put("maxDuration", maxDuration_);
  fields.put("adConfig", adConfig_, [](const AdConfig& config) { return config.toJson(); });
  return fields.take();
}

}  // namespace tolvere
