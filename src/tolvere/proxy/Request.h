#pragma once

#include <string>
#include <utility>

#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/UrlSession.h"
#include "platform/http/HttpServer.h"

namespace tolvere {

// One upstream fetch for a request the player made to the proxy.
class Request {
 public:
  struct NetworkError {
    enum class Case { error, badURL, noContentType, noData };
    Case kind;
    platform::UrlError transportError;  // what the URL session reported, for `error`
  };
  // The body (a master playlist already leading back to the proxy) and its content type.
  using Fetched = std::pair<platform::Data, std::string>;

  // `host`: the origin as scheme and authority, e.g. "https://cdn.example.com:8443".
  Request(platform::HttpServerRequest request, std::string host)
      : request_(std::move(request)), host_(std::move(host)) {}

  // Fetches the request's path and query from the origin, with every "localhost:8080" in them
  // replaced by the origin's authority. Blocks the calling thread until the fetch ends; it must
  // not be the URL session's own thread. The origin's status is not examined.
  platform::Result<Fetched, NetworkError> run() const;

 private:
  const platform::HttpServerRequest request_;
  const std::string host_;
};

}  // namespace tolvere
