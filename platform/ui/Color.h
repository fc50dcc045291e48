#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// sRGB with alpha, each component 0...1.
struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;

  static Color black() { return {0, 0, 0, 1}; }
  static Color white() { return {1, 1, 1, 1}; }
  static Color clear() { return {0, 0, 0, 0}; }

  // "#RRGGBB" or "#RRGGBBAA"; anything else is no colour.
  static std::optional<Color> fromHex(std::string_view text);
  // "#RRGGBBAA".
  std::string hex() const;

  friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace platform
