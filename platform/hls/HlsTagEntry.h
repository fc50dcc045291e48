#pragma once

#include <optional>
#include <string>

namespace platform {

// One line of a media playlist. A tag ("#EXT..." line) has a name: the tag as written, with its
// "#", up to the first ":" or the end of the line. URI and comment lines have none. The data is
// everything after the first ":" of the line (empty without one) and never holds a line break.
struct HlsTagEntry {
  std::optional<std::string> name;
  std::string data;

  friend bool operator==(const HlsTagEntry&, const HlsTagEntry&) = default;
};

}  // namespace platform
