#include "platform/foundation/Text.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace platform {

namespace {

constexpr std::string_view kAuthorityStart = "//";
constexpr std::string_view kPlainScheme = "http";
constexpr std::string_view kSecureScheme = "https";
constexpr std::string_view kUriAttribute = "URI=\"";
// A port is at most 65535: more digits than this name none.
constexpr std::size_t kPortDigits = 5;
constexpr long kLargestPort = 65535;
// The port an authority names when it names none, or the default of its scheme.
constexpr long kNoPort = -1;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isSchemeCharacter(char c) { return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.'; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (isAlpha(x) ? (x | 0x20) : x) == (isAlpha(y) ? (y | 0x20) : y);
         });
}

// What follows an authority's host and port.
bool endsAuthority(std::string_view rest) {
  if (rest.empty()) return true;
  switch (rest.front()) {
    case '/': case '?': case '#': case '"': case '\'': case ' ': case '\t': case '\r': case '\n':
      return true;
    default:
      return false;
  }
}

// The port that `written` (the digits after a host's ":", absent when there is no ":") names for
// `scheme`: kNoPort for none, an empty one or the scheme's default; nothing when it is no port.
std::optional<long> portNamed(std::string_view scheme, std::optional<std::string_view> written) {
  if (!written || written->empty()) return kNoPort;
  if (written->size() > kPortDigits || !std::all_of(written->begin(), written->end(), isDigit)) return std::nullopt;
  long port = 0;
  std::from_chars(written->data(), written->data() + written->size(), port);
  if (port > kLargestPort) return std::nullopt;
  const long implied = equalsIgnoringCase(scheme, kPlainScheme)    ? 80
                       : equalsIgnoringCase(scheme, kSecureScheme) ? 443
                                                                   : kNoPort;
  return port == implied ? kNoPort : port;
}

// The scheme that ends at the ":" at `colon`, read back no further than `from`; empty when none.
std::string_view schemeBefore(std::string_view text, std::size_t colon, std::size_t from) {
  std::size_t begin = colon;
  while (begin > from && isSchemeCharacter(text[begin - 1])) --begin;
  while (begin < colon && !isAlpha(text[begin])) ++begin;  // a scheme begins with a letter
  return text.substr(begin, colon - begin);
}

// Whether the "//" at `at` begins an authority: after a scheme's ":", or, for network-path
// references, at the start of a line or of a quoted URI attribute value (the attribute's name
// whole, after the tag's ":" or the list's ",").
bool beginsAuthority(std::string_view text, std::size_t at, NetworkPathReferences references) {
  if (at > 0 && text[at - 1] == ':') return true;
  if (references == NetworkPathReferences::left) return false;
  if (at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r') return true;
  if (at < kUriAttribute.size() + 1 || text.substr(at - kUriAttribute.size(), kUriAttribute.size()) != kUriAttribute) {
    return false;
  }
  const char before = text[at - kUriAttribute.size() - 1];
  return before == ':' || before == ',';
}

}  // namespace

std::string replacingAll(std::string_view text, std::string_view pattern, std::string_view replacement) {
  std::string result;
  replaceAllInto(text, pattern, replacement, result);
  return result;
}

void replaceAllInto(std::string_view text, std::string_view pattern, std::string_view replacement,
                    std::string& result) {
  result.clear();
  if (pattern.empty()) {
    result.assign(text);
    return;
  }
  result.reserve(text.size());
  for (std::size_t from = 0;;) {
    const std::size_t found = text.find(pattern, from);
    result.append(text.substr(from, found - from));
    if (found == std::string_view::npos) return;
    result.append(replacement);
    from = found + pattern.size();
  }
}

std::string replacingAuthority(std::string_view text, SchemeAndAuthority origin, std::string_view replacement,
                               SchemeOfReplaced scheme, NetworkPathReferences references) {
  if (origin.authority.empty()) return std::string(text);
  // The origin's host, and its port as a number ("[::1]" ends in no port: its last ":" is inside).
  std::string_view host = origin.authority;
  std::optional<std::string_view> writtenPort;
  if (const auto colon = host.rfind(':'); colon != std::string_view::npos &&
                                          std::all_of(host.begin() + colon + 1, host.end(), isDigit)) {
    writtenPort = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  const auto originPort = portNamed(origin.scheme, writtenPort);
  if (!originPort) return std::string(text);

  std::string result;
  result.reserve(text.size());
  std::size_t from = 0;  // text before this is in the result
  for (std::size_t at = text.find(kAuthorityStart); at != std::string_view::npos;
       at = text.find(kAuthorityStart, at + 1)) {
    const std::size_t start = at + kAuthorityStart.size();
    if (at < from || text.compare(start, host.size(), host) != 0) continue;
    // The port, when one is written: its digits, at most one more than a port has.
    std::size_t end = start + host.size();
    std::optional<std::string_view> port;
    if (end < text.size() && text[end] == ':') {
      const std::size_t digits = end + 1;
      end = digits;
      while (end < text.size() && end - digits <= kPortDigits && isDigit(text[end])) ++end;
      port = text.substr(digits, end - digits);
    }
    if (!endsAuthority(text.substr(end)) || !beginsAuthority(text, at, references)) continue;
    // A network-path reference has the scheme of the playlist it is in: the origin's.
    const bool afterScheme = at > 0 && text[at - 1] == ':';
    const auto written = afterScheme ? schemeBefore(text, at - 1, from) : origin.scheme;
    if (portNamed(written, port) != originPort) continue;
    if (afterScheme && scheme == SchemeOfReplaced::plain && equalsIgnoringCase(written, kSecureScheme)) {
      result.append(text.substr(from, static_cast<std::size_t>(written.data() - text.data()) - from));
      result.append(kPlainScheme);
      result.append(":");
    } else {
      result.append(text.substr(from, at - from));
    }
    result.append(kAuthorityStart);
    result.append(replacement);
    from = end;
  }
  result.append(text.substr(from));
  return result;
}

}  // namespace platform
