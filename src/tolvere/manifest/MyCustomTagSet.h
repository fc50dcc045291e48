#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tolvere/config/JsonCoding.h"

namespace tolvere {

// The cue tags by their names without the leading "#". Nothing registers or reads them.
enum class MyCustomTagSet { EXT_X_CUE_IN, EXT_X_CUE_OUT };

std::string rawValue(MyCustomTagSet value);
template <>
std::optional<MyCustomTagSet> fromRawValue<MyCustomTagSet>(std::string_view raw);

}  // namespace tolvere
