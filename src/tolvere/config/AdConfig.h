/*
 * Declares the ad settings of one break as a record of optional fields, each read through a const
 * getter. fromJson() and toJson() convert the whole record. The free functions at the end map
 * SkipDisplay to and from the integers the JSON carries.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "tolvere/config/JsonCoding.h"

namespace tolvere {

// How the ads of one break are fetched and shown. Fields are fixed at construction.
class AdConfig {
 public:
  // In JSON these are 1, 2 and 3 in declaration order, not the enumerators' own values 0 to 2.
  enum class SkipDisplay { hideBeforeShow, greyBeforeShow, countDownBeforeShow };

  // Out of line: inlined, GCC 12 with sanitizers reports false uninitialised strings at callers.
  AdConfig(std::optional<bool> skip, std::optional<float> skipTimer, std::optional<bool> soundButton,
           std::optional<bool> pauseButton, std::optional<bool> clickThrough, std::optional<std::int64_t> errorLimit,
           std::optional<std::string> vastUrl, std::optional<SkipDisplay> skipDisplay,
           std::optional<std::string> skipText);

  const std::optional<bool>& skip() const { return skip_; }
  const std::optional<float>& skipTimer() const { return skipTimer_; }
  const std::optional<bool>& soundButton() const { return soundButton_; }
  const std::optional<bool>& pauseButton() const { return pauseButton_; }
  const std::optional<bool>& clickThrough() const { return clickThrough_; }
  const std::optional<std::int64_t>& errorLimit() const { return errorLimit_; }
  // May be present but empty; slotEvent() then falls back to the stream's midroll URL.
  const std::optional<std::string>& vastUrl() const { return vastUrl_; }
  const std::optional<SkipDisplay>& skipDisplay() const { return skipDisplay_; }
  const std::optional<std::string>& skipText() const { return skipText_; }

  static AdConfig fromJson(const nlohmann::json& json);  // throws DecodingError
  nlohmann::json toJson() const;                         // throws EncodingError

 private:
  std::optional<bool> skip_;
  std::optional<float> skipTimer_;
  std::optional<bool> soundButton_;
  std::optional<bool> pauseButton_;
  std::optional<bool> clickThrough_;
  std::optional<std::int64_t> errorLimit_;
  std::optional<std::string> vastUrl_;
  std::optional<SkipDisplay> skipDisplay_;
  std::optional<std::string> skipText_;
};

std::int64_t rawValue(AdConfig::SkipDisplay value);
// This explicit specialisation must be declared before any use of fromRawValue<SkipDisplay>.
// Otherwise that use would instantiate the primary template instead.
template <>
std::optional<AdConfig::SkipDisplay> fromRawValue<AdConfig::SkipDisplay>(std::int64_t raw);

}  // namespace tolvere
