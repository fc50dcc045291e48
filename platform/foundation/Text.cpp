#include "platform/foundation/Text.h"

namespace platform {

namespace {

constexpr std::string_view kAuthorityStart = "//";
constexpr std::string_view kSecureScheme = "https";
constexpr std::string_view kUriAttribute = "URI=\"";

bool endsAuthority(std::string_view rest) {
  if (rest.empty()) return true;
  switch (rest.front()) {
    case '/': case ':': case '?': case '#': case '"': case '\'': case ' ': case '\t': case '\r': case '\n':
      return true;
    default:
      return false;
  }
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

std::string replacingAuthority(std::string_view text, std::string_view authority, std::string_view replacement,
                               SchemeOfReplaced scheme, NetworkPathReferences references) {
  if (authority.empty()) return std::string(text);
  std::string result;
  result.reserve(text.size());
  std::size_t from = 0;  // text before this is in the result
  for (std::size_t at = text.find(kAuthorityStart); at != std::string_view::npos;
       at = text.find(kAuthorityStart, at + 1)) {
    const std::size_t start = at + kAuthorityStart.size();
    if (at < from || text.compare(start, authority.size(), authority) != 0) continue;
    if (!endsAuthority(text.substr(start + authority.size())) || !beginsAuthority(text, at, references)) continue;
    // The scheme stays as written unless an "https" before the ":" turns plain.
    const bool turnsPlain = scheme == SchemeOfReplaced::plain && at >= from + kSecureScheme.size() + 1 &&
                            text[at - 1] == ':' &&
                            text.substr(at - 1 - kSecureScheme.size(), kSecureScheme.size()) == kSecureScheme;
    if (turnsPlain) {
      result.append(text.substr(from, at - 2 - from));  // without the "s"
      result.append(":");
    } else {
      result.append(text.substr(from, at - from));
    }
    result.append(kAuthorityStart);
    result.append(replacement);
    from = start + authority.size();
  }
  result.append(text.substr(from));
  return result;
}

}  // namespace platform
