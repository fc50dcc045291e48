/*
 * Maps the two cue tags to their names without the leading "#", and back again. fromRawValue
 * compares the text against each name in turn, so only an exact, case-sensitive match gives a
 * value; any other text gives none.
 */
#include "tolvere/manifest/MyCustomTagSet.h"

#include <initializer_list>

namespace tolvere {

std::string rawValue(MyCustomTagSet value) {
  switch (value) {
    case MyCustomTagSet::EXT_X_CUE_IN:
      return "EXT-X-CUE-IN";
    case MyCustomTagSet::EXT_X_CUE_OUT:
      return "EXT-X-CUE-OUT";
  }
  return {};
}

template <>
std::optional<MyCustomTagSet> fromRawValue<MyCustomTagSet>(std::string_view raw) {
  for (const auto value : {MyCustomTagSet::EXT_X_CUE_IN, MyCustomTagSet::EXT_X_CUE_OUT}) {
    if (rawValue(value) == raw) return value;
  }
  return std::nullopt;
}

}  // namespace tolvere
