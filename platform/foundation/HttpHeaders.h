#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct curl_slist;

namespace platform {

// A field of a request head, sent beside the client's own.
struct HttpRequestField {
  std::string name;
  std::string value;
};

// The fields as libcurl sends them (its list of header lines); nothing when one is not a name and
// a value of one line of text each, which would let it smuggle other fields or requests in.
using HttpRequestFieldList = std::unique_ptr<curl_slist, void (*)(curl_slist*)>;
std::optional<HttpRequestFieldList> requestFieldList(const std::vector<HttpRequestField>& fields);

// The fields of one HTTP response head: names in lower case, repeated fields combined as HTTP
// allows. Shared by the libcurl clients.
struct HttpHeaderFields {
  std::map<std::string, std::string> fields;
  bool bodyAnnounced = false;  // a Content-Length or chunked framing came

  // Takes one header line as libcurl hands it over (a status line starts a new head).
  void add(std::string_view line);
  std::optional<std::string> find(std::string_view name) const;
};

// Whether a "Content-Range" value names the whole body: "bytes 0-<N-1>/<N>", as a server answers
// "bytes=0-". False for a part, an unknown length ("/*") or anything malformed.
bool rangeIsWholeBody(std::string_view contentRange);

std::string lowercase(std::string_view text);
// The hosts never reached through an HTTP proxy: those named in the environment, plus loopback,
// where the local stream proxy and test origins live.
std::string noProxyHosts();
// Milliseconds, saturated; 0 (none) for values that are not a positive number.
long milliseconds(double seconds);

}  // namespace platform
