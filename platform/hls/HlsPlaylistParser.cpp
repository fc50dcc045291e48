#include "platform/hls/HlsPlaylistParser.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view header = "#EXTM3U";
constexpr std::string_view tagPrefix = "#EXT";
// Reading the clock costs about as much as a short line; a few hundred lines between reads keep
// the deadline within microseconds of its instant.
constexpr std::size_t linesPerClockRead = 256;

using Clock = std::chrono::steady_clock;

Clock::time_point deadlineAfter(std::chrono::nanoseconds timeLimit) {
  const auto now = Clock::now();
  if (timeLimit <= std::chrono::nanoseconds::zero()) return now;
  const auto limit = std::chrono::duration_cast<Clock::duration>(timeLimit);
  // A limit too long for the clock never runs out.
  if (limit > Clock::time_point::max() - now) return Clock::time_point::max();
  return now + limit;
}

bool namesMasterTag(std::string_view name) {
  return name == "#EXT-X-STREAM-INF" || name == "#EXT-X-I-FRAME-STREAM-INF";
}

// Cuts text into lines ending at LF, CRLF or CR. It remembers where the next LF and the next CR
// lie, so each byte is searched at most once for each: linear even for a body that uses only one
// kind of line end.
class LineReader {
 public:
  explicit LineReader(std::string_view text)
      : text_(text), nextLf_(find('\n', 0)), nextCr_(find('\r', 0)) {}

  bool next(std::string_view& line) {
    if (position_ >= text_.size()) return false;
    if (nextLf_ < position_) nextLf_ = find('\n', position_);
    if (nextCr_ < position_) nextCr_ = find('\r', position_);
    const std::size_t end = std::min(nextLf_, nextCr_);
    line = text_.substr(position_, end - position_);
    const bool crLf = end + 1 < text_.size() && text_[end] == '\r' && text_[end + 1] == '\n';
    position_ = end + (crLf ? 2 : 1);
    return true;
  }

 private:
  std::size_t find(char c, std::size_t from) const {
    const std::size_t found = text_.find(c, from);
    return found == std::string_view::npos ? text_.size() : found;
  }

  std::string_view text_;
  std::size_t position_ = 0;
  std::size_t nextLf_;
  std::size_t nextCr_;
};

// The text after a byte-order mark, when it begins with the "#EXTM3U" line; none otherwise.
std::optional<std::string_view> playlistText(std::span<const std::uint8_t> playlist) {
  std::string_view text(reinterpret_cast<const char*>(playlist.data()), playlist.size());
  if (text.starts_with(byteOrderMark)) text.remove_prefix(byteOrderMark.size());
  const bool headerLine = text.starts_with(header) &&
                          (text.size() == header.size() || text[header.size()] == '\n' || text[header.size()] == '\r');
  if (!headerLine) return std::nullopt;
  return text;
}

// The tag name of a line: up to the first ":", for lines that begin with "#EXT".
std::optional<std::string_view> tagName(std::string_view line) {
  if (!line.starts_with(tagPrefix)) return std::nullopt;
  return line.substr(0, line.find(':'));
}

}  // namespace

bool HlsPlaylistParser::canBePlaylist(std::span<const std::uint8_t> firstBytes) {
  return playlistText(firstBytes).has_value();
}

bool HlsPlaylistParser::isMasterPlaylist(std::span<const std::uint8_t> playlist) {
  const auto text = playlistText(playlist);
  if (!text) return false;
  LineReader lines(*text);
  std::string_view line;
  while (lines.next(line)) {
    if (const auto name = tagName(line); name && namesMasterTag(*name)) return true;
  }
  return false;
}

HlsParseResult HlsPlaylistParser::parse(std::span<const std::uint8_t> playlist,
                                        std::chrono::nanoseconds timeLimit) const {
  const auto deadline = deadlineAfter(timeLimit);
  const auto text = playlistText(playlist);
  if (!text) return HlsParseResult::failure(HlsParseResult::Error::notAPlaylist);

  std::vector<HlsTagEntry> entries;
  LineReader lines(*text);
  std::string_view line;
  for (std::size_t count = 0; lines.next(line); ++count) {
    if (count % linesPerClockRead == 0 && Clock::now() >= deadline) {
      return HlsParseResult::failure(HlsParseResult::Error::timedOut);
    }
    if (line.empty()) continue;
    const std::size_t colon = line.find(':');
    HlsTagEntry entry;
    if (colon != std::string_view::npos) entry.data.assign(line.substr(colon + 1));
    if (const auto name = tagName(line)) {
      if (namesMasterTag(*name)) return HlsParseResult::master();
      entry.name.emplace(*name);
    }
    entries.push_back(std::move(entry));
  }
  return HlsParseResult::media(std::move(entries));
}

}  // namespace platform
