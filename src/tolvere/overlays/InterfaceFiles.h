#pragma once

#include <optional>
#include <string_view>

namespace tolvere {

// The framework bundle's interface files (resources/interface/NAME.json), embedded at build time.
std::optional<std::string_view> interfaceFile(std::string_view name);

}  // namespace tolvere
