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

// RFC 3986: everything but the unreserved characters is escaped, so a name or value never holds a
// bare "&", "=", "+", "#" or blank.
std::string encodeQueryComponent(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                            byte == '~';
    if (unreserved) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

}  // namespace

// curl's own text leaves out the query of a file URL, but a request URL built over a file keeps
// it; and curl writes a query it was handed part by part with lower-case escapes. So the query is
// always carried over from the text, which curl has validated whole.
std::optional<Url> Url::parse(std::string_view text) {
  const auto handle = parseHandle(text);
  if (!handle || curl_url_set(handle.get(), CURLUPART_QUERY, nullptr, 0) != CURLUE_OK) return std::nullopt;
  auto composed = part(handle.get(), CURLUPART_URL);
  if (!composed) return std::nullopt;
  const auto query = rawQuery(text);
  return Url(query ? withQuery(std::move(*composed), *query) : std::move(*composed));
}

std::optional<std::string> Url::scheme() const { return part(parseHandle(text_).get(), CURLUPART_SCHEME); }

std::optional<std::string> Url::user() const { return part(parseHandle(text_).get(), CURLUPART_USER); }

std::optional<std::string> Url::host() const { return part(parseHandle(text_).get(), CURLUPART_HOST); }

std::optional<int> Url::port() const {
  const auto text = part(parseHandle(text_).get(), CURLUPART_PORT);
  if (!text) return std::nullopt;
  return std::stoi(*text);  // curl admits only 0 to 65535
}

std::string Url::path() const { return part(parseHandle(text_).get(), CURLUPART_PATH).value_or(""); }

std::optional<std::string> Url::query() const {
  const auto query = rawQuery(text_);
  if (!query) return std::nullopt;
  return std::string(*query);
}

std::optional<std::string> Url::fragment() const { return part(parseHandle(text_).get(), CURLUPART_FRAGMENT); }

bool Url::isFileUrl() const { return scheme() == "file"; }

std::optional<std::string> Url::filePath() const {
  if (!isFileUrl()) return std::nullopt;
  return part(parseHandle(text_).get(), CURLUPART_PATH, CURLU_URLDECODE);
}

std::optional<Url> Url::withQueryItems(const std::vector<QueryItem>& items) const {
  const auto handle = parseHandle(text_);
  if (!handle || curl_url_set(handle.get(), CURLUPART_QUERY, nullptr, 0) != CURLUE_OK) return std::nullopt;
  auto text = part(handle.get(), CURLUPART_URL);
  if (!text) return std::nullopt;
  if (items.empty()) return parse(*text);
  std::string query;
  for (const auto& item : items) {
    if (&item != &items.front()) query += '&';
    query += encodeQueryComponent(item.name);
    if (item.value) query += '=' + encodeQueryComponent(*item.value);
  }
  return parse(withQuery(std::move(*text), query));
}

std::optional<Url> Url::resolve(std::string_view reference) const {
  const auto handle = parseHandle(text_);
  const std::string copy(reference);
  // Setting a URL on a handle that holds one resolves it relative to that one.
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, copy.c_str(), kParseFlags) != CURLUE_OK) return std::nullopt;
  auto text = part(handle.get(), CURLUPART_URL);
  if (!text) return std::nullopt;
  return parse(*text);
}

}  // namespace platform
