#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// A parsed absolute URL (parsing and composing through libcurl's URL API).
class Url {
 public:
  struct QueryItem {
    std::string name;
    std::optional<std::string> value;  // absent: the item is written without "="
  };

  // Nothing when the text does not form an absolute URL. A URL other than a file URL must name a
  // host: "http:///path" gives nothing rather than a host "path".
  static std::optional<Url> parse(std::string_view text);
  // Any URI reference (RFC 3986). One that parse() accepts comes out as parse() gives it; one that
  // names no scheme or no host ("example.com/c.json", "http:///c.json") is kept as written, with
  // no host: it names nothing that can be fetched. Nothing for a text that is no URI reference.
  static std::optional<Url> parseReference(std::string_view text);
  // The file URL of an absolute local path, every byte but the unreserved ones and "/"
  // percent-encoded; nothing for a relative path.
  static std::optional<Url> fromFilePath(std::string_view path);

  // The text as parsed: scheme in lower case, "/" for an empty path, everything else as written.
  const std::string& absoluteString() const { return text_; }
  std::optional<std::string> scheme() const;
  std::optional<std::string> user() const;
  std::optional<std::string> host() const;
  std::optional<int> port() const;
  std::string path() const;                  // as written, percent-encoded; "" when none
  std::optional<std::string> query() const;  // raw, without "?"
  std::optional<std::string> fragment() const;
  bool isFileUrl() const;
  // The local path of a file URL, percent-decoded.
  std::optional<std::string> filePath() const;

  // A copy with the query replaced by the items, each name and value percent-encoded (RFC 3986
  // unreserved characters stay) so "&", "=" and blanks never split an item; no items drops it.
  std::optional<Url> withQueryItems(const std::vector<QueryItem>& items) const;

  // A copy with the scheme and the host and port replaced, the rest (user information included)
  // kept as written: nothing in the path, query or fragment changes. Nothing for a URL without a
  // host, or when the result is no URL.
  std::optional<Url> withSchemeAndAuthority(std::string_view scheme, std::string_view hostAndPort) const;

  // The reference (absolute, or relative to this URL as a base) as an absolute URL.
  std::optional<Url> resolve(std::string_view reference) const;

  friend bool operator==(const Url& a, const Url& b) { return a.text_ == b.text_; }

 private:
  explicit Url(std::string text, bool hostless = false) : text_(std::move(text)), hostless_(hostless) {}
  std::string text_;
  bool hostless_;  // a reference without scheme or host, kept as written
};

}  // namespace platform
