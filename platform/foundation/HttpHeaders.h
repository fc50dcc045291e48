#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The fields of one HTTP response head: names in lower case, repeated fields combined as HTTP
// allows. Shared by the libcurl clients.
struct HttpHeaderFields {
  std::map<std::string, std::string> fields;
  bool bodyAnnounced = false;  // a Content-Length or chunked framing came

  // Takes one header line as libcurl hands it over (a status line starts a new head).
  void add(std::string_view line);
  std::optional<std::string> find(std::string_view name) const;
};

std::string lowercase(std::string_view text);
// The hosts never reached through an HTTP proxy: those named in the environment, plus loopback,
// where the local stream proxy and test origins live.
std::string noProxyHosts();
// Milliseconds, saturated; 0 (none) for values that are not a positive number.
long milliseconds(double seconds);

}  // namespace platform
