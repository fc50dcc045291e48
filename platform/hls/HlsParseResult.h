#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "platform/hls/HlsTagEntry.h"

namespace platform {

// What a parse found: a master playlist (one that lists variant streams), a media playlist with
// its entries in document order, or an error.
class HlsParseResult {
 public:
  enum class Error {
    notAPlaylist,  // the body does not begin with the "#EXTM3U" line
    timedOut,      // the parse did not finish within its time limit
  };

  static HlsParseResult master() { return HlsParseResult(Kind::master, {}, std::nullopt); }
  static HlsParseResult media(std::vector<HlsTagEntry> entries) {
    return HlsParseResult(Kind::media, std::move(entries), std::nullopt);
  }
  static HlsParseResult failure(Error error) { return HlsParseResult(Kind::error, {}, error); }

  bool isMaster() const { return kind_ == Kind::master; }
  bool isMedia() const { return kind_ == Kind::media; }

  // A media playlist's entries; empty for a master playlist or an error.
  const std::vector<HlsTagEntry>& entries() const { return entries_; }
  // Set exactly for an error.
  const std::optional<Error>& error() const { return error_; }

 private:
  enum class Kind { master, media, error };

  HlsParseResult(Kind kind, std::vector<HlsTagEntry> entries, std::optional<Error> error)
      : kind_(kind), entries_(std::move(entries)), error_(error) {}

  Kind kind_;
  std::vector<HlsTagEntry> entries_;
  std::optional<Error> error_;
};

}  // namespace platform
