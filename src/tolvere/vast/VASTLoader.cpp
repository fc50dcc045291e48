#include "tolvere/vast/VASTLoader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <iostream>
#include <optional>
#include <utility>

#include <re2/re2.h>

#include "platform/foundation/Utf8.h"

namespace tolvere {

namespace {

// "<Ad", one whitespace character, the rest of the opening tag on the same line, then everything
// up to the first "</Ad>". The classes spell out the whitespace and line breaks of the pattern
// "<Ad[\s].*?>[\s\S]*?</Ad>" as the ads were first cut with, since RE2's \s and . are narrower.
constexpr std::string_view adPattern =
    R"(<Ad[\t\n\v\f\r \x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}])"
    R"([^\n\v\f\r\x{85}\x{2028}\x{2029}]*?>[\s\S]*?</Ad>)";

constexpr std::int64_t durationWhenAbsent = 3;

RE2::Options patternOptions() {
  RE2::Options options;
  options.set_log_errors(false);  // the only console line is ours
  return options;
}

const RE2& durationPattern() {
  static const RE2 pattern(R"(<Duration>([\s\S]*?)</Duration>)", patternOptions());
  return pattern;
}

bool isContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

re2::StringPiece piece(std::string_view text) { return {text.data(), text.size()}; }

std::vector<std::string> allMatches(const RE2& pattern, std::string_view text) {
  std::vector<std::string> found;
  re2::StringPiece input = piece(text);
  re2::StringPiece match;
  std::size_t position = 0;
  while (position <= text.size() && pattern.Match(input, position, input.size(), RE2::UNANCHORED, &match, 1)) {
    found.emplace_back(match.data(), match.size());
    position = static_cast<std::size_t>(match.data() - input.data()) + match.size();
    if (match.empty()) {  // step over one character so an empty match cannot repeat forever
      ++position;
      while (position < text.size() && isContinuationByte(text[position])) ++position;
    }
  }
  return found;
}

bool isDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An optional sign and digits; with `fraction`, also a point and digits after them, dropped.
std::optional<std::int64_t> readPiece(std::string_view text, bool fraction) {
  if (auto point = text.find('.'); fraction && point != std::string_view::npos) {
    if (!isDigits(text.substr(point + 1))) return std::nullopt;
    text = text.substr(0, point);
  }
  bool plus = !text.empty() && text.front() == '+';
  bool minus = !text.empty() && text.front() == '-';
  if (!isDigits(text.substr(plus || minus ? 1 : 0))) return std::nullopt;
  if (plus) text.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Whole seconds of "[[HH:]MM:]SS[.mmm]": pieces from the right weigh 1, 60 and 3600; a piece that
// does not read, or whose share would overflow, counts 0.
std::int64_t wholeSeconds(std::string_view text) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0; start <= text.size();) {
    auto colon = std::min(text.find(':', start), text.size());
    if (colon > start) pieces.push_back(text.substr(start, colon - start));
    start = colon + 1;
  }
  constexpr std::array<std::int64_t, 3> weights{1, 60, 3600};
  std::int64_t total = 0;
  for (std::size_t i = 0; i < weights.size() && i < pieces.size(); ++i) {
    auto value = readPiece(pieces[pieces.size() - 1 - i], i == 0);
    std::int64_t weighted = 0, sum = 0;
    if (!value || __builtin_mul_overflow(*value, weights[i], &weighted) ||
        __builtin_add_overflow(total, weighted, &sum)) {
      continue;
    }
    total = sum;
  }
  return total;
}

std::int64_t durationOf(std::string_view ad) {
  re2::StringPiece captured;
  if (!RE2::PartialMatch(piece(ad), durationPattern(), &captured)) return durationWhenAbsent;
  return wholeSeconds({captured.data(), captured.size()});
}

}  // namespace

std::shared_ptr<VASTLoader> VASTLoader::create(Completion completion, platform::UrlSession& session) {
  return std::make_shared<VASTLoader>(Private{}, std::move(completion), session);
}

VASTLoader::VASTLoader(Private, Completion completion, platform::UrlSession& session)
    : completion_(std::move(completion)), session_(session) {}

void VASTLoader::requestVAST(std::string_view url, bool reserveRequest) {
  auto parsed = platform::Url::parse(url);
  if (!parsed) return fail(Error::uknownError);
  session_.dataTask(*parsed, [self = shared_from_this(), reserveRequest](auto result) {
    if (result.isFailure()) return self->fail(Error::uknownError);  // the transport error itself is not looked at
    const auto& response = result.value();
    if (response.statusCode < 200 || response.statusCode > 299) return self->fail(Error::httpError);
    if (!response.body) return self->fail(Error::decodeFailed);
    self->parseResponse(*response.body, reserveRequest);
  });
}

std::vector<std::string> VASTLoader::matches(std::string_view regex, std::string_view text) const {
  RE2 pattern(piece(regex), patternOptions());
  if (!pattern.ok()) {
    std::cout << "invalid regex: " << pattern.error() << std::endl;
    return {};
  }
  return allMatches(pattern, text);
}

void VASTLoader::fail(Error error) const {
  if (completion_) completion_(platform::Result<Loaded, Error>::failure(error));
}

void VASTLoader::parseResponse(const platform::Data& data, bool reserveRequest) const {
  std::string_view body(reinterpret_cast<const char*>(data.data()), data.size());
  if (!platform::isValidUtf8(body)) body = {};
  Loaded loaded{{}, reserveRequest};
  for (auto& ad : matches(adPattern, body)) {
    auto duration = durationOf(ad);
    loaded.ads.push_back(TolvereVast::create(std::move(ad), duration));
  }
  if (completion_) completion_(platform::Result<Loaded, Error>::success(std::move(loaded)));
}

}  // namespace tolvere
