#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "tolvere/config/JsonCoding.h"

namespace tolvere {

// The settings of the notice shown before a break. A reference object: every StreamConfig copy
// shares it.
class PreAdNotification {
 public:
  enum class Position { top_left, top_right, bottom_right, bottom_left };

  static std::shared_ptr<PreAdNotification> create() { return std::make_shared<PreAdNotification>(); }

  std::optional<bool> showTimer;
  std::optional<Position> position;
  std::optional<std::string> text;
  std::optional<std::int64_t> timerCount;

  // Always a new object.
  static std::shared_ptr<PreAdNotification> fromJson(const nlohmann::json& json);  // throws DecodingError
  nlohmann::json toJson() const;
};

std::string rawValue(PreAdNotification::Position value);
template <>
std::optional<PreAdNotification::Position> fromRawValue<PreAdNotification::Position>(std::string_view raw);

}  // namespace tolvere
