/*
 * Declares StreamConfig, a record with public members that callers set directly, each optional or
 * nullable, along with the Mode raw-value conversions defined beside its JSON coding.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tolvere/config/AdConfig.h"
#include "tolvere/config/PreAdNotification.h"
#include "tolvere/config/SlotConfig.h"

namespace tolvere {

// The ad settings of one kind of stream. A value; copies share the PreAdNotification object.
struct StreamConfig {
  // JSON carries the text that rawValue gives for a case, never the enumerator's name.
  enum class Mode { interval, slots, cue };

  // Leaves every field empty and preAdNotification null; fromJson starts from this and assigns
  // each field it reads.
  StreamConfig() = default;
  // Out of line: inlined, GCC 12 with sanitizers reports false uninitialised strings at callers.
  StreamConfig(std::optional<std::int64_t> prerollPods, std::optional<std::int64_t> maxPrerollTime,
               std::optional<std::int64_t> midrollPods, std::optional<std::int64_t> maxMidrollTime,
               std::optional<std::int64_t> midrollTime, std::optional<Mode> breakingAdsMode,
               std::optional<AdConfig> prerollAdConfig, std::optional<AdConfig> midrollAdConfig,
               std::optional<std::string> fillerStream, std::optional<std::vector<SlotConfig>> slots,
               std::optional<std::int64_t> stopFetchingAdsBellowXRemainingSec,
               std::shared_ptr<PreAdNotification> preAdNotification);

  std::optional<std::int64_t> prerollPods;
  std::optional<std::int64_t> maxPrerollTime;
  std::optional<std::int64_t> midrollPods;
  std::optional<std::int64_t> maxMidrollTime;
  std::optional<std::int64_t> midrollTime;
  std::optional<Mode> breakingAdsMode;
  std::optional<AdConfig> prerollAdConfig;
  std::optional<AdConfig> midrollAdConfig;
  std::optional<std::string> fillerStream;
  // No "slots" key leaves this empty, while "slots": [] gives an empty vector.
  std::optional<std::vector<SlotConfig>> slots;
  std::optional<std::int64_t> stopFetchingAdsBellowXRemainingSec;
  std::shared_ptr<PreAdNotification> preAdNotification;  // null when absent

  static StreamConfig fromJson(const nlohmann::json& json);  // throws DecodingError
  nlohmann::json toJson() const;                             // throws EncodingError
};

// Inverse of fromRawValue for every case: fromRawValue<Mode>(rawValue(m)) gives m back.
std::string rawValue(StreamConfig::Mode value);
template <>
std::optional<StreamConfig::Mode> fromRawValue<StreamConfig::Mode>(std::string_view raw);

}  // namespace tolvere
