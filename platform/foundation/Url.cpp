#include "platform/foundation/Url.h"

#include <curl/curl.h>

#include <memory>

namespace platform {

namespace {

using Handle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// Schemes curl does not fetch still parse: a loader reports them as a failed request instead.
constexpr unsigned int kParseFlags = CURLU_NON_SUPPORT_SCHEME;

std::optional<std::string> part(CURLU* handle, CURLUPart which, unsigned int flags = 0) {
  char* value = nullptr;
  if (curl_url_get(handle, which, &value, flags) != CURLUE_OK || value == nullptr) return std::nullopt;
  std::string result(value);
  curl_free(value);
  return result;
}

Handle parseHandle(std::string_view text) {
  Handle handle(curl_url(), &curl_url_cleanup);
  const std::string copy(text);
  if (handle && curl_url_set(handle.get(), CURLUPART_URL, copy.c_str(), kParseFlags) != CURLUE_OK) handle.reset();
  return handle;
}

// The raw query of a valid URL text: after the first "?" that comes before any "#".
std::optional<std::string_view> rawQuery(std::string_view text) {
  const auto withoutFragment = text.substr(0, text.find('#'));
  const auto mark = withoutFragment.find('?');
  if (mark == std::string_view::npos) return std::nullopt;
  return withoutFragment.substr(mark + 1);
}

// Puts a query into a URL text that has none, before its fragment.
std::string withQuery(std::string text, std::string_view query) {
  const auto fragment = text.find('#');
  text.insert(fragment == std::string::npos ? text.size() : fragment, "?" + std::string(query));
  return text;
}

bool isAlpha(unsigned char byte) { return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'); }
bool isDigit(unsigned char byte) { return byte >= '0' && byte <= '9'; }
bool isHexDigit(unsigned char byte) {
  return isDigit(byte) || (byte >= 'A' && byte <= 'F') || (byte >= 'a' && byte <= 'f');
}
bool isUnreserved(unsigned char byte) {
  return isAlpha(byte) || isDigit(byte) || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

// RFC 3986: everything but the unreserved characters (and the bytes `kept`) is escaped, so a query
// name or value never holds a bare "&", "=", "+", "#" or blank.
std::string percentEncode(std::string_view text, std::string_view kept = {}) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (isUnreserved(byte) || kept.find(c) != std::string_view::npos) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

// The parts of a URI reference as RFC 3986 (appendix B) splits it; nothing of it is validated.
struct Parts {
  std::optional<std::string_view> scheme;
  std::optional<std::string_view> authority;
  std::string_view path;
  std::optional<std::string_view> fragment;
};

Parts split(std::string_view text) {
  Parts parts;
  const auto colon = text.find_first_of(":/?#");
  if (colon != std::string_view::npos && colon > 0 && text[colon] == ':') {
    parts.scheme = text.substr(0, colon);
    text.remove_prefix(colon + 1);
  }
  if (const auto hash = text.find('#'); hash != std::string_view::npos) {
    parts.fragment = text.substr(hash + 1);
    text = text.substr(0, hash);
  }
  text = text.substr(0, text.find('?'));
  if (text.starts_with("//")) {
    const auto end = text.find('/', 2);
    parts.authority = text.substr(2, end == std::string_view::npos ? std::string_view::npos : end - 2);
    text.remove_prefix(2 + parts.authority->size());
  }
  parts.path = text;
  return parts;
}

// Every character is one RFC 3986 allows in a URI, a "%" starts an escape, and a scheme, if any,
// is a letter followed by letters, digits, "+", "-" or ".".
bool isUriReference(std::string_view text) {
  constexpr std::string_view kReserved = ":/?#[]@!$&'()*+,;=";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '%') {
      if (text.size() - i < 3 || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) return false;
      i += 2;
    } else if (!isUnreserved(byte) && kReserved.find(text[i]) == std::string_view::npos) {
      return false;
    }
  }
  const auto scheme = split(text).scheme;
  if (!scheme) return true;
  if (!isAlpha(scheme->front())) return false;
  for (const char c : *scheme) {
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

std::string lowercase(std::string_view text) {
  std::string result(text);
  for (auto& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

bool isFileScheme(const std::optional<std::string_view>& scheme) { return scheme && lowercase(*scheme) == "file"; }

}  // namespace

// curl's own text leaves out the query of a file URL, but a request URL built over a file keeps
// it; and curl writes a query it was handed part by part with lower-case escapes. So the query is
// always carried over from the text, which curl has validated whole.
std::optional<Url> Url::parse(std::string_view text) {
  // curl takes the path of "http:///path" or "http:/path" for a host.
  const auto parts = split(text);
  if (!isFileScheme(parts.scheme) && (!parts.authority || parts.authority->empty())) return std::nullopt;
  const auto handle = parseHandle(text);
  if (!handle || curl_url_set(handle.get(), CURLUPART_QUERY, nullptr, 0) != CURLUE_OK) return std::nullopt;
  auto composed = part(handle.get(), CURLUPART_URL);
  if (!composed) return std::nullopt;
  const auto query = rawQuery(text);
  return Url(query ? withQuery(std::move(*composed), *query) : std::move(*composed));
}

std::optional<Url> Url::parseReference(std::string_view text) {
  if (auto url = parse(text)) return url;
  const auto parts = split(text);
  // What curl refused while it names a scheme and a host, or a file, is no URL at all.
  if (isFileScheme(parts.scheme) || (parts.scheme && parts.authority && !parts.authority->empty())) return std::nullopt;
  if (text.empty() || !isUriReference(text)) return std::nullopt;
  return Url(std::string(text), true);
}

std::optional<Url> Url::fromFilePath(std::string_view path) {
  if (!path.starts_with('/')) return std::nullopt;
  return parse("file://" + percentEncode(path, "/"));
}

std::optional<std::string> Url::scheme() const {
  if (hostless_) {
    const auto scheme = split(text_).scheme;
    return scheme ? std::optional(lowercase(*scheme)) : std::nullopt;
  }
  return part(parseHandle(text_).get(), CURLUPART_SCHEME);
}

std::optional<std::string> Url::user() const {
  if (hostless_) return std::nullopt;
  return part(parseHandle(text_).get(), CURLUPART_USER);
}

std::optional<std::string> Url::host() const {
  if (hostless_) return std::nullopt;
  return part(parseHandle(text_).get(), CURLUPART_HOST);
}

std::optional<int> Url::port() const {
  if (hostless_) return std::nullopt;
  const auto text = part(parseHandle(text_).get(), CURLUPART_PORT);
  if (!text) return std::nullopt;
  return std::stoi(*text);  // curl admits only 0 to 65535
}

std::string Url::path() const {
  if (hostless_) return std::string(split(text_).path);
  return part(parseHandle(text_).get(), CURLUPART_PATH).value_or("");
}

std::optional<std::string> Url::query() const {
  const auto query = rawQuery(text_);
  if (!query) return std::nullopt;
  return std::string(*query);
}

std::optional<std::string> Url::fragment() const {
  if (hostless_) {
    const auto fragment = split(text_).fragment;
    return fragment ? std::optional<std::string>(*fragment) : std::nullopt;
  }
  return part(parseHandle(text_).get(), CURLUPART_FRAGMENT);
}

bool Url::isFileUrl() const { return !hostless_ && scheme() == "file"; }

std::optional<std::string> Url::filePath() const {
  if (!isFileUrl()) return std::nullopt;
  return part(parseHandle(text_).get(), CURLUPART_PATH, CURLU_URLDECODE);
}

std::optional<Url> Url::withQueryItems(const std::vector<QueryItem>& items) const {
  std::optional<std::string> text;
  if (hostless_) {
    // Without its query: up to the "?", then the fragment.
    const auto query = rawQuery(text_);
    text = query ? text_.substr(0, static_cast<std::size_t>(query->data() - text_.data()) - 1) +
                       text_.substr(static_cast<std::size_t>(query->data() - text_.data()) + query->size())
                 : text_;
  } else {
    const auto handle = parseHandle(text_);
    if (!handle || curl_url_set(handle.get(), CURLUPART_QUERY, nullptr, 0) != CURLUE_OK) return std::nullopt;
    text = part(handle.get(), CURLUPART_URL);
  }
  if (!text) return std::nullopt;
  if (items.empty()) return parseReference(*text);
  std::string query;
  for (const auto& item : items) {
    if (&item != &items.front()) query += '&';
    query += percentEncode(item.name);
    if (item.value) query += '=' + percentEncode(*item.value);
  }
  return parseReference(withQuery(std::move(*text), query));
}

std::optional<Url> Url::withSchemeAndAuthority(std::string_view scheme, std::string_view hostAndPort) const {
  if (hostless_) return std::nullopt;
  const auto authority = split(text_).authority;
  if (!authority || authority->empty()) return std::nullopt;
  const auto userEnd = authority->rfind('@');
  const auto user = userEnd == std::string_view::npos ? std::string_view() : authority->substr(0, userEnd + 1);
  const auto rest = std::string_view(text_).substr(static_cast<std::size_t>(authority->data() - text_.data()) +
                                                  authority->size());
  return parse(std::string(scheme) + "://" + std::string(user) + std::string(hostAndPort) + std::string(rest));
}

std::optional<Url> Url::resolve(std::string_view reference) const {
  if (hostless_) return std::nullopt;
  const auto handle = parseHandle(text_);
  const std::string copy(reference);
  // Setting a URL on a handle that holds one resolves it relative to that one.
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, copy.c_str(), kParseFlags) != CURLUE_OK) return std::nullopt;
  auto text = part(handle.get(), CURLUPART_URL);
  if (!text) return std::nullopt;
  return parse(*text);
}

}  // namespace platform
