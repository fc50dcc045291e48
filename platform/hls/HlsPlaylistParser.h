#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/foundation/Data.h"
#include "platform/hls/HlsParseResult.h"

namespace platform {

// Parses a whole HLS playlist held in memory, synchronously, on the caller's thread. Stateless:
// one parser may serve several threads at once.
//
// - A UTF-8 byte-order mark is skipped; the first line must be "#EXTM3U", else the body is an
//   error, decided from its first bytes (media segments pass through here too).
// - Lines end at LF, CRLF or CR; blank lines make no entry.
// - A media playlist's entries are views of the parsed bytes, cut as they are read (see
//   HlsTagEntries): the parse itself copies nothing and allocates nothing.
// - A "#EXT-X-STREAM-INF" or "#EXT-X-I-FRAME-STREAM-INF" tag makes the playlist a master.
// - Lines beginning with "#EXT" are tags; other lines (URIs, comments) are entries without a name.
// - The time limit is a deadline checked while parsing: a parse still running then is an error,
//   and a limit of 0 or less has always run out.
class HlsPlaylistParser {
 public:
  static constexpr std::chrono::nanoseconds defaultTimeLimit = std::chrono::seconds(1);
  // Reading the clock costs about as much as a short line; a few hundred lines between reads keep
  // a deadline within microseconds of its instant. Also for callers that read the entries on the
  // same deadline.
  static constexpr std::size_t linesPerClockRead = 256;

  // The result views `playlist`: keep the bytes alive while it is used.
  HlsParseResult parse(std::span<const std::uint8_t> playlist,
                       std::chrono::nanoseconds timeLimit = defaultTimeLimit) const;
  // A temporary body would leave the result's entries dangling.
  HlsParseResult parse(Data&& playlist, std::chrono::nanoseconds timeLimit = defaultTimeLimit) const = delete;

  // Whether a body that begins with these bytes can be a playlist: the test parse() fails a body
  // on at once. Needs only the first few bytes (a byte-order mark and the "#EXTM3U" line's end).
  static bool canBePlaylist(std::span<const std::uint8_t> firstBytes);
  // Whether parse() with the same limit finds a master playlist. One pass, no allocation; a body
  // whose scan outlasts the limit is not taken for a master.
  static bool isMasterPlaylist(std::span<const std::uint8_t> playlist,
                               std::chrono::nanoseconds timeLimit = defaultTimeLimit);
};

}  // namespace platform
