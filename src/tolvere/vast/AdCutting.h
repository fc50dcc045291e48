#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace tolvere {

// The texts of all non-overlapping matches of `pattern` over `text`, in order, at most `limit`.
std::vector<std::string_view> allMatches(const re2::RE2& pattern, std::string_view text, std::size_t limit);

// Cutting a VAST text into its <Ad> elements and finding an ad's first <Duration> text, without
// parsing the XML. The texts are views into the given text, which must be valid UTF-8.
//
// The ads are what the pattern adPattern finds: "<Ad", one whitespace character (a line break
// counts), the rest of the opening tag up to the first ">" with no line break before it, then
// everything up to the first "</Ad>"; leftmost matches, none overlapping, at most `limit` of them.
// cutAds scans for that by hand; cutAdsByPattern runs the pattern through RE2 and is the
// reference that the scanner is tested against.
std::vector<std::string_view> cutAds(std::string_view text, std::size_t limit);
std::vector<std::string_view> cutAdsByPattern(std::string_view text, std::size_t limit);

// The text between an ad's first "<Duration>" and the first "</Duration>" after it, as the
// pattern durationPattern captures it; nothing when there is no such pair. The second is the
// reference through RE2.
std::optional<std::string_view> durationText(std::string_view ad);
std::optional<std::string_view> durationTextByPattern(std::string_view ad);

// "<Ad[\s].*?>[\s\S]*?</Ad>" as the ads were first cut with, its classes spelled out, since
// RE2's \s and . are narrower: whitespace and line breaks include the Unicode ones.
inline constexpr std::string_view adPattern =
    R"(<Ad[\t\n\v\f\r \x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}])"
    R"([^\n\v\f\r\x{85}\x{2028}\x{2029}]*?>[\s\S]*?</Ad>)";
inline constexpr std::string_view durationPattern = R"(<Duration>([\s\S]*?)</Duration>)";

}  // namespace tolvere
