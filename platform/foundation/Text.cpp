#include "platform/foundation/Text.h"

namespace platform {

namespace {

constexpr std::string_view kSchemeEnd = "://";
constexpr std::string_view kSecureScheme = "https";

bool endsAuthority(std::string_view rest) {
  if (rest.empty()) return true;
  switch (rest.front()) {
    case '/': case ':': case '?': case '#': case '"': case '\'': case ' ': case '\t': case '\r': case '\n':
      return true;
    default:
      return false;
  }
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
                               SchemeOfReplaced scheme) {
  if (authority.empty()) return std::string(text);
  std::string result;
  result.reserve(text.size());
  std::size_t from = 0;  // text before this is in the result
  for (std::size_t at = text.find(kSchemeEnd); at != std::string_view::npos; at = text.find(kSchemeEnd, at + 1)) {
    const std::size_t start = at + kSchemeEnd.size();
    if (start < from || text.compare(start, authority.size(), authority) != 0) continue;
    if (!endsAuthority(text.substr(start + authority.size()))) continue;
    std::size_t kept = at;  // the scheme and "://" stay as written unless the scheme turns plain
    if (scheme == SchemeOfReplaced::plain && at >= from + kSecureScheme.size() &&
        text.substr(at - kSecureScheme.size(), kSecureScheme.size()) == kSecureScheme) {
      kept = at - 1;  // drops the "s"
    }
    result.append(text.substr(from, kept - from));
    result.append(kSchemeEnd);
    result.append(replacement);
    from = start + authority.size();
  }
  result.append(text.substr(from));
  return result;
}

}  // namespace platform
