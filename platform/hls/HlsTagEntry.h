#pragma once

#include <optional>
#include <string_view>

namespace platform {

// One line of a media playlist, viewed in the playlist's bytes (which must outlive it). A tag
// ("#EXT..." line) has a name: the tag as written, with its "#", up to the first ":" or the end of
// the line. URI and comment lines have none. The data is everything after the first ":" of the
// line (empty without one) and never holds a line break.
struct HlsTagEntry {
  std::optional<std::string_view> name;
  std::string_view data;

  // The entry of one line (which holds no line break).
  static HlsTagEntry ofLine(std::string_view line) {
    HlsTagEntry entry;
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos) entry.data = line.substr(colon + 1);
    if (line.starts_with("#EXT")) entry.name = line.substr(0, colon);
    return entry;
  }

  friend bool operator==(const HlsTagEntry&, const HlsTagEntry&) = default;
};

}  // namespace platform
