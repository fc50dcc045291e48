#include "platform/hls/HlsPlaylistParser.h"

#include <optional>
#include <string_view>

namespace platform {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view header = "#EXTM3U";

using Clock = std::chrono::steady_clock;

Clock::time_point deadlineAfter(std::chrono::nanoseconds timeLimit) {
  const auto now = Clock::now();
  if (timeLimit <= std::chrono::nanoseconds::zero()) return now;
  const auto limit = std::chrono::duration_cast<Clock::duration>(timeLimit);
  // A limit too long for the clock never runs out.
  if (limit > Clock::time_point::max() - now) return Clock::time_point::max();
  return now + limit;
}

bool namesMasterTag(const HlsTagEntry& entry) {
  return entry.name == "#EXT-X-STREAM-INF" || entry.name == "#EXT-X-I-FRAME-STREAM-INF";
}

// The text after a byte-order mark, when it begins with the "#EXTM3U" line; none otherwise.
std::optional<std::string_view> playlistText(std::span<const std::uint8_t> playlist) {
  std::string_view text(reinterpret_cast<const char*>(playlist.data()), playlist.size());
  if (text.starts_with(byteOrderMark)) text.remove_prefix(byteOrderMark.size());
  const bool headerLine = text.starts_with(header) &&
                          (text.size() == header.size() || text[header.size()] == '\n' || text[header.size()] == '\r');
  if (!headerLine) return std::nullopt;
  return text;
}

}  // namespace

bool HlsPlaylistParser::canBePlaylist(std::span<const std::uint8_t> firstBytes) {
  return playlistText(firstBytes).has_value();
}

bool HlsPlaylistParser::isMasterPlaylist(std::span<const std::uint8_t> playlist, std::chrono::nanoseconds timeLimit) {
  return HlsPlaylistParser().parse(playlist, timeLimit).isMaster();
}

HlsParseResult HlsPlaylistParser::parse(std::span<const std::uint8_t> playlist,
                                        std::chrono::nanoseconds timeLimit) const {
  const auto deadline = deadlineAfter(timeLimit);
  const auto text = playlistText(playlist);
  if (!text) return HlsParseResult::failure(HlsParseResult::Error::notAPlaylist);

  // The kind is known only once every line is read: a variant tag anywhere makes a master.
  const HlsTagEntries entries(*text);
  std::size_t count = 0;
  for (const HlsTagEntry entry : entries) {
    if (count++ % linesPerClockRead == 0 && Clock::now() >= deadline) {
      return HlsParseResult::failure(HlsParseResult::Error::timedOut);
    }
    if (namesMasterTag(entry)) return HlsParseResult::master();
  }
  return HlsParseResult::media(entries);
}

}  // namespace platform
