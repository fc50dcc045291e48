#pragma once

#include <optional>

#include "platform/hls/HlsTagEntries.h"

namespace platform {

// What a parse found: a master playlist (one that lists variant streams), a media playlist with
// its entries in document order, or an error. The entries view the parsed bytes: the result must
// not outlive them.
class HlsParseResult {
 public:
  enum class Error {
    notAPlaylist,  // the body does not begin with the "#EXTM3U" line
    timedOut,      // the parse did not finish within its time limit
  };

  static HlsParseResult master() { return HlsParseResult(Kind::master, {}, std::nullopt); }
  static HlsParseResult media(HlsTagEntries entries) { return HlsParseResult(Kind::media, entries, std::nullopt); }
  static HlsParseResult failure(Error error) { return HlsParseResult(Kind::error, {}, error); }

  bool isMaster() const { return kind_ == Kind::master; }
  bool isMedia() const { return kind_ == Kind::media; }

  // A media playlist's entries; none for a master playlist or an error.
  const HlsTagEntries& entries() const { return entries_; }
  // Set exactly for an error.
  const std::optional<Error>& error() const { return error_; }

 private:
  enum class Kind { master, media, error };

  HlsParseResult(Kind kind, HlsTagEntries entries, std::optional<Error> error)
      : kind_(kind), entries_(entries), error_(error) {}

  Kind kind_;
  HlsTagEntries entries_;
  std::optional<Error> error_;
};

}  // namespace platform
