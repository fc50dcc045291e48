/*
 * Helpers for HTTP heads. One turns name and value pairs into libcurl's field list, refusing any
 * that could split or bend a line. One collects response header lines into a map keyed by
 * lowercase name, noting whether a body length or chunked framing was announced. The others check
 * whether a Content-Range spans a whole body, lowercase text, build the no-proxy host list, and
 * turn seconds into milliseconds.
 */
#include "platform/foundation/HttpHeaders.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace platform {

namespace {

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // A string of blanks alone trims to empty.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The digits that begin `text` as a number, taken off it; nothing when there are none or too many.
std::optional<std::uint64_t> takeNumber(std::string_view& text) {
  // `from_chars` refuses a leading sign or blank, and a value too large for 64 bits. With "12-34",
  // 12 is returned and "-34" is left.
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

// The explicit length 3 keeps the NUL in the set; the literal alone would end before it.
bool isOneLine(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

bool takeCharacter(std::string_view& text, char character) {
  if (text.empty() || text.front() != character) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

std::optional<HttpRequestFieldList> requestFieldList(const std::vector<HttpRequestField>& fields) {
  HttpRequestFieldList list(nullptr, &curl_slist_free_all);
  for (const auto& field : fields) {
    // A colon, space or semicolon in the name would change how libcurl reads the line, for example
    // the "Name;" form for an empty value.
    const bool named = !field.name.empty() && field.name.find_first_of(": ;") == std::string::npos;
    if (!named || !isOneLine(field.name) || !isOneLine(field.value)) return std::nullopt;
    // "Name;" is libcurl's way of sending a field with an empty value.
    const auto line = field.value.empty() ? field.name + ";" : field.name + ": " + field.value;
    curl_slist* longer = curl_slist_append(list.get(), line.c_str());
    if (longer == nullptr) return std::nullopt;
    // Append returns the head, which after the first field is the same pointer. Releasing before
    // `reset` keeps the list from being freed while it is still in use. On failure the old list
    // stays owned and is freed on return.
    list.release();
    list.reset(longer);
  }
  return list;
}

void HttpHeaderFields::add(std::string_view line) {
  if (line.starts_with("HTTP/")) {
    // A new response begins (after a redirect or an interim answer): only the last one counts.
    fields.clear();
    bodyAnnounced = false;
    return;
  }
  const auto colon = line.find(':');
  // A line without a colon, such as the blank end of the head, adds nothing.
  if (colon == std::string_view::npos) return;
  const auto name = lowercase(trim(line.substr(0, colon)));
  const auto value = std::string(trim(line.substr(colon + 1)));
  const bool chunked = name == "transfer-encoding" && lowercase(value).find("chunked") != std::string::npos;
  if (name == "content-length" || chunked) bodyAnnounced = true;
  auto [entry, inserted] = fields.emplace(name, value);
  // Repeated fields are joined: "Vary: a" and then "Vary: b" give "a, b".
  if (!inserted) entry->second += ", " + value;
}

std::optional<std::string> HttpHeaderFields::find(std::string_view name) const {
  const auto entry = fields.find(lowercase(name));
  if (entry == fields.end()) return std::nullopt;
  return entry->second;
}

bool rangeIsWholeBody(std::string_view contentRange) {
  constexpr std::string_view unit = "bytes ";
  auto rest = trim(contentRange);
  // The unit is matched without regard to case.
  if (rest.size() < unit.size() || lowercase(rest.substr(0, unit.size())) != unit) return false;
  rest.remove_prefix(unit.size());
  const auto first = takeNumber(rest);
  if (!first || !takeCharacter(rest, '-')) return false;
  const auto last = takeNumber(rest);
  if (!last || !takeCharacter(rest, '/')) return false;
  const auto length = takeNumber(rest);
  // "bytes 0-99/100" holds, but "bytes 0-98/100" does not. The `*last < *length` check keeps
  // `*last + 1` from overflowing.
  return length && rest.empty() && *first == 0 && *last < *length && *last + 1 == *length;
}

std::string lowercase(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

std::string noProxyHosts() {
  const char* fromEnvironment = std::getenv("no_proxy");
  if (fromEnvironment == nullptr) fromEnvironment = std::getenv("NO_PROXY");
  // Loopback always bypasses any proxy, and the environment's list is added after it.
  std::string hosts = "localhost,127.0.0.0/8,::1";
  if (fromEnvironment != nullptr && *fromEnvironment != '\0') hosts += std::string(",") + fromEnvironment;
  return hosts;
}

long milliseconds(double seconds) {
  // Zero, negative numbers and NaN give 0.
  if (!(seconds > 0)) return 0;
  constexpr double kMost = static_cast<double>(std::numeric_limits<long>::max() / 2);
  // Rounding up keeps a tiny positive timeout, such as 0.0001 s, from becoming 0 (which means
  // none): it gives 1 ms, and 1.5 s gives 1500.
  return static_cast<long>(std::min(std::ceil(seconds * 1000), kMost));
}

}  // namespace platform
