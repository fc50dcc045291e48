#include "tolvere/vast/AdCutting.h"

#include <cstring>

#include <re2/re2.h>

namespace tolvere {

namespace {

constexpr auto npos = std::string_view::npos;
constexpr std::string_view kAdOpening = "<Ad";
constexpr std::string_view kAdClosing = "</Ad>";
constexpr std::string_view kDurationOpening = "<Duration>";
constexpr std::string_view kDurationClosing = "</Duration>";

std::size_t findBytes(std::string_view text, std::string_view needle, std::size_t from) {
  if (from >= text.size()) return npos;
  const void* at = ::memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
  return at == nullptr ? npos : static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
}

unsigned char byteAt(std::string_view text, std::size_t at) {
  return at < text.size() ? static_cast<unsigned char>(text[at]) : 0;
}

// The length in bytes of the whitespace character at `at`, 0 when there is none: the ASCII
// whitespace and U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
// The text is valid UTF-8, so a lead byte and its continuation bytes name the character exactly.
std::size_t whitespaceLength(std::string_view text, std::size_t at) {
  const unsigned char second = byteAt(text, at + 1), third = byteAt(text, at + 2);
  switch (byteAt(text, at)) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
      return 1;
    case 0xC2:
      return second == 0x85 || second == 0xA0 ? 2 : 0;
    case 0xE1:
      return second == 0x9A && third == 0x80 ? 3 : 0;
    case 0xE2:
      if (second == 0x80) {
        return (third >= 0x80 && third <= 0x8A) || third == 0xA8 || third == 0xA9 || third == 0xAF ? 3 : 0;
      }
      return second == 0x81 && third == 0x9F ? 3 : 0;
    case 0xE3:
      return second == 0x80 && third == 0x80 ? 3 : 0;
    default:
      return 0;
  }
}

// Whether a line break starts at `at`: LF, VT, FF, CR, U+0085, U+2028 or U+2029.
bool isLineBreak(std::string_view text, std::size_t at) {
  const unsigned char byte = byteAt(text, at);
  if (byte >= '\n' && byte <= '\r') return true;
  if (byte == 0xC2) return byteAt(text, at + 1) == 0x85;
  return byte == 0xE2 && byteAt(text, at + 1) == 0x80 && (byteAt(text, at + 2) & 0xFE) == 0xA8;
}

// Where the opening tags end. Starts only move forward, so one scan of a line serves every start
// on it up to the ">" or line break where that scan stopped: text full of "<Ad " stays linear.
class TagEnds {
 public:
  explicit TagEnds(std::string_view text) : text_(text) {}

  // The first ">" at or after `from` with no line break before it, or npos.
  std::size_t after(std::size_t from) {
    if (from > stop_ || stop_ == npos) {
      stop_ = from;
      while (stop_ < text_.size() && text_[stop_] != '>' && !isLineBreak(text_, stop_)) ++stop_;
      found_ = stop_ < text_.size() && text_[stop_] == '>';
    }
    return found_ ? stop_ : npos;
  }

 private:
  std::string_view text_;
  std::size_t stop_ = npos;  // where the last scan stopped: a ">", a line break or the end
  bool found_ = false;
};

re2::StringPiece piece(std::string_view text) { return {text.data(), text.size()}; }

RE2::Options quietOptions() {
  RE2::Options options;
  options.set_log_errors(false);
  return options;
}

// Never destroyed: a URL session's thread may still be cutting while the process exits.
const RE2& adRegex() {
  static const RE2& pattern = *new RE2(piece(adPattern), quietOptions());
  return pattern;
}

const RE2& durationRegex() {
  static const RE2& pattern = *new RE2(piece(durationPattern), quietOptions());
  return pattern;
}

bool isContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::vector<std::string_view> allMatches(const re2::RE2& pattern, std::string_view text, std::size_t limit) {
  std::vector<std::string_view> found;
  const re2::StringPiece input = piece(text);
  re2::StringPiece match;
  std::size_t position = 0;
  while (found.size() < limit && position <= text.size() &&
         pattern.Match(input, position, input.size(), RE2::UNANCHORED, &match, 1)) {
    found.emplace_back(match.data(), match.size());
    position = static_cast<std::size_t>(match.data() - input.data()) + match.size();
    if (match.empty()) {  // step over one character so an empty match cannot repeat forever
      ++position;
      while (position < text.size() && isContinuationByte(text[position])) ++position;
    }
  }
  return found;
}

std::vector<std::string_view> cutAds(std::string_view text, std::size_t limit) {
  std::vector<std::string_view> ads;
  TagEnds tagEnds(text);
  for (std::size_t start = findBytes(text, kAdOpening, 0); start != npos && ads.size() < limit;) {
    const std::size_t space = whitespaceLength(text, start + kAdOpening.size());
    const std::size_t tagEnd = space == 0 ? npos : tagEnds.after(start + kAdOpening.size() + space);
    if (tagEnd == npos) {
      start = findBytes(text, kAdOpening, start + 1);
      continue;
    }
    const std::size_t closing = findBytes(text, kAdClosing, tagEnd + 1);
    // Every later start would need a closing tag after this ">" as well.
    if (closing == npos) break;
    const std::size_t end = closing + kAdClosing.size();
    ads.push_back(text.substr(start, end - start));
    start = findBytes(text, kAdOpening, end);
  }
  return ads;
}

std::vector<std::string_view> cutAdsByPattern(std::string_view text, std::size_t limit) {
  return allMatches(adRegex(), text, limit);
}

std::optional<std::string_view> durationText(std::string_view ad) {
  const std::size_t opening = findBytes(ad, kDurationOpening, 0);
  if (opening == npos) return std::nullopt;
  const std::size_t from = opening + kDurationOpening.size();
  const std::size_t closing = findBytes(ad, kDurationClosing, from);
  if (closing == npos) return std::nullopt;
  return ad.substr(from, closing - from);
}

std::optional<std::string_view> durationTextByPattern(std::string_view ad) {
  re2::StringPiece captured;
  if (!RE2::PartialMatch(piece(ad), durationRegex(), &captured)) return std::nullopt;
  return std::string_view(captured.data(), captured.size());
}

}  // namespace tolvere
