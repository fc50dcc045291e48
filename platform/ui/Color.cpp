/*
 * Converts colours to and from hexadecimal text with two digits per component. On the way out,
 * components are clamped into 0...1 and rounded to the nearest byte.
 */
#include "platform/ui/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform {

namespace {

std::optional<int> hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

int toByte(double component) {
  if (!(component > 0)) return 0;  // NaN too
  // Values above 1 count as 1, and 0.5 becomes lround(127.5), which is 128.
  return static_cast<int>(std::lround(std::min(component, 1.0) * 255));
}

}  // namespace

std::optional<Color> Color::fromHex(std::string_view text) {
  if (text.size() != 7 && text.size() != 9) return std::nullopt;
  if (text[0] != '#') return std::nullopt;
  double components[4] = {0, 0, 0, 1};
  // Runs once per digit pair after the '#'. Seven characters give three passes and leave alpha at
  // 1; nine give four.
  for (std::size_t i = 0; i * 2 + 1 < text.size(); ++i) {
    auto high = hexDigit(text[1 + i * 2]);
    auto low = hexDigit(text[2 + i * 2]);
    if (!high || !low) return std::nullopt;
    components[i] = (*high * 16 + *low) / 255.0;
  }
  return Color{components[0], components[1], components[2], components[3]};
}

std::string Color::hex() const {
  // Ten bytes: the '#', eight digits and the terminating NUL.
  char text[10];
  std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", toByte(red), toByte(green), toByte(blue), toByte(alpha));
  return text;
}

}  // namespace platform
