#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "tolvere/config/AdConfig.h"

namespace tolvere {

// One configured ad slot. Fields are fixed at construction.
class SlotConfig {
 public:
  // Out of line: inlined, GCC 12 with sanitizers reports false uninitialised strings at callers.
  SlotConfig(std::optional<std::int64_t> time, std::optional<std::int64_t> timeout,
             std::optional<std::int64_t> maxPods, std::optional<std::int64_t> maxDuration,
             std::optional<AdConfig> adConfig);

  const std::optional<std::int64_t>& time() const { return time_; }
  const std::optional<std::int64_t>& timeout() const { return timeout_; }
  const std::optional<std::int64_t>& maxPods() const { return maxPods_; }
  const std::optional<std::int64_t>& maxDuration() const { return maxDuration_; }
  const std::optional<AdConfig>& adConfig() const { return adConfig_; }

  static SlotConfig fromJson(const nlohmann::json& json);  // throws DecodingError
  nlohmann::json toJson() const;                           // throws EncodingError

 private:
  std::optional<std::int64_t> time_;
  std::optional<std::int64_t> timeout_;
  std::optional<std::int64_t> maxPods_;
  std::optional<std::int64_t> maxDuration_;
  std::optional<AdConfig> adConfig_;
};

}  // namespace tolvere
