#include "platform/foundation/Text.h"

namespace platform {

std::string replacingAll(std::string_view text, std::string_view pattern, std::string_view replacement) {
  if (pattern.empty()) return std::string(text);
  std::string result;
  result.reserve(text.size());
  for (std::size_t from = 0;;) {
    const std::size_t found = text.find(pattern, from);
    result.append(text.substr(from, found - from));
    if (found == std::string_view::npos) return result;
    result.append(replacement);
    from = found + pattern.size();
  }
}

}  // namespace platform
