#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "platform/foundation/Data.h"
#include "platform/foundation/HttpFetcher.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/UrlSession.h"
#include "platform/http/HttpServer.h"

namespace tolvere {

// One upstream fetch for a request the player made to the proxy.
class Request {
 public:
  struct NetworkError {
    // noRoom: the playlists held at once left no room for this one in time.
    enum class Case { error, badURL, noContentType, noData, noRoom };
    Case kind;
    platform::UrlError transportError;  // what the fetch reported, for `error`
  };
  // A body that can be a playlist is held whole (a master already leads back to the proxy), also
  // when it comes as a 206 whose range is the whole body; any other body, and every answer to a
  // range that is a part of the body, is streamed to the player as it arrives.
  struct Fetched {
    using Body = std::variant<platform::SharedData, std::shared_ptr<platform::HttpServerBodyStream>>;

    Fetched(Body body, std::string contentType, int status = 200, std::optional<std::string> contentRange = {})
        : body(std::move(body)),
          contentType(std::move(contentType)),
          status(status),
          contentRange(std::move(contentRange)) {}

    Body body;
    std::string contentType;
    // The origin's own status and "Content-Range" for a streamed answer to a range (206, 416); 200
    // otherwise, a playlist read from a 206 included.
    int status;
    std::optional<std::string> contentRange;
  };

  // `host`: the origin as scheme and authority, e.g. "https://cdn.example.com:8443". `fetcher`
  // makes the upstream fetch; it outlives the call.
  Request(platform::HttpServerRequest request, std::string host, const platform::HttpFetcher& fetcher)
      : request_(std::move(request)), host_(std::move(host)), fetcher_(fetcher) {}

  // Fetches the request's path and query from the origin, with every "localhost:8080" that stands
  // as a URL's authority in them (a master's entry led back here) replaced by the origin's. Of the
  // player's header fields only the byte range ("Range", "If-Range") goes along. Blocks the
  // calling thread until the head and the first bytes are in (a playlist: until all of it is); a
  // player that goes away meanwhile, or while the body streams, ends the fetch. The origin's
  // status is examined only for an answer to a range. A playlist larger than
  // ManifestParser::playlistByteLimit (decoded) is an `error`; one for which
  // PlayerProxyServer::heldPlaylists() has no room within heldPlaylistWait is `noRoom`.
  platform::Result<Fetched, NetworkError> run() const;

 private:
  const platform::HttpServerRequest request_;
  const std::string host_;
  const platform::HttpFetcher& fetcher_;
};

}  // namespace tolvere
