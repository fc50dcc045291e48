#pragma once

#include <string>
#include <string_view>

namespace platform {

// `text` with every occurrence of `pattern` replaced by `replacement`, left to right, in one pass
// (a replacement is never searched again). An empty pattern replaces nothing.
std::string replacingAll(std::string_view text, std::string_view pattern, std::string_view replacement);

}  // namespace platform
