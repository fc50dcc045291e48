#include "tolvere/config/SlotConfig.h"

#include "tolvere/config/JsonFields.h"

namespace tolvere {

SlotConfig SlotConfig::fromJson(const nlohmann::json& json) {
  const JsonFieldReader fields(json);
  // A braced list evaluates in order, so the first failing field is the one reported.
  return SlotConfig{fields.integer("time"), fields.integer("timeout"), fields.integer("maxPods"),
                    fields.integer("maxDuration"), fields.nested("adConfig", AdConfig::fromJson)};
}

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
