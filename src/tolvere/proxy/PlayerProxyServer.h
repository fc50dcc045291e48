#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/ByteBudget.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/HttpFetcher.h"
#include "platform/http/HttpServer.h"
#include "tolvere/proxy/ServerInstanse.h"

namespace tolvere {

// The local stream proxy: serves the player's GET requests on "localhost:8080" from the stream's
// origin, answers 200 with the origin's bytes whatever the origin's status (500 when the fetch
// fails before the answer began), rewrites master playlists to lead back here, and hands every
// playlist to the body callback. Only requests addressed to the proxy itself are served: a target
// that is not a path, or a Host other than the proxy's own, gets 403 and nothing is fetched.
// The player's byte range goes to the origin, and the origin's answer to it (206 or 416, with its
// "Content-Range") comes back as it was sent, streamed like a segment: byte-range streams play.
// Only a 206 that carries a whole playlist (the answer to "bytes=0-") is read as a playlist and
// answered 200 with the whole body, so that a player asking for ranges still leads to ads.
//
// Memory stays bounded: a body that can be a playlist (as its first bytes tell) is held whole up
// to ManifestParser::playlistByteLimit, and all playlists held at once up to heldPlaylistByteLimit
// (a request that finds no room in time is answered 503); anything else streams through a small
// buffer per connection, the origin read no faster than the player takes it. A stream that fails midway is
// cut, so the player sees a short body. Redirects are followed a few hops, never back here.
//
// create(), start() and stop() belong to the owner's thread. Requests run on the server's worker
// threads, several at once, each blocked on its own fetch.
class PlayerProxyServer : public ServerInstanse, public std::enable_shared_from_this<PlayerProxyServer> {
 public:
  static constexpr std::uint16_t port = 8080;
  static constexpr std::string_view authority = "localhost:8080";
  // The names under which the player reaches the proxy, compared without regard to case.
  static constexpr std::array<std::string_view, 3> ownAuthorities = {authority, "127.0.0.1:8080", "[::1]:8080"};
  // Redirect hops followed per fetch: a CDN uses one or two (a token check, a nearer edge).
  static constexpr int redirectLimit = 5;
  // The bytes of playlists held at once, across every connection and until the session has
  // analysed them. Real playlists are a few hundred kilobytes, so this serves hundreds at once,
  // and three of the largest (ManifestParser::playlistByteLimit), while bounding what many
  // clients fetching large playlists cost a TV device.
  static constexpr std::size_t heldPlaylistByteLimit = std::size_t{48} << 20;
  // How long a playlist waits for room among those held before it is answered 503: a few analyses
  // of large playlists on the main thread, well within a player's patience for a reload, and short
  // enough that requests left waiting when a burst ends do not keep feeding the main thread.
  static constexpr std::chrono::milliseconds heldPlaylistWait{500};
  // The count of playlist bytes held at once, shared by every proxy of the process.
  static platform::ByteBudget& heldPlaylists();

  // Called on a worker thread with each playlist (the one the player receives) before the player
  // is answered. The body is shared with the answer, not copied.
  using UpdateManifestData = std::function<void(const platform::SharedData& body)>;

  static std::shared_ptr<PlayerProxyServer> create(UpdateManifestData updateManifestData) {
    return std::make_shared<PlayerProxyServer>(std::move(updateManifestData));
  }

  explicit PlayerProxyServer(UpdateManifestData updateManifestData)
      : updateManifestData_(std::move(updateManifestData)) {}
  ~PlayerProxyServer() override;
  PlayerProxyServer(const PlayerProxyServer&) = delete;
  PlayerProxyServer& operator=(const PlayerProxyServer&) = delete;

  // Listens on port 8080 of the loopback interface for `proxyHost`, the origin as scheme and
  // authority; a server of an earlier start is stopped first. False when the port cannot be
  // listened on (another program holds it): then nothing here serves the player.
  bool start(const std::string& proxyHost) override;
  // Stops listening, ends the fetches in progress and drops the body callback; a request whose
  // fetch is already done may still deliver its body.
  void stop() override;

 private:
  static std::optional<platform::HttpServerResponse> handle(const std::weak_ptr<PlayerProxyServer>& owner,
                                                            const std::string& proxyHost,
                                                            const platform::HttpFetcher& fetcher,
                                                            const platform::HttpServerRequest& request);
  // The callback as it stands now; none once the proxy is gone.
  static std::optional<UpdateManifestData> currentUpdateManifestData(const std::weak_ptr<PlayerProxyServer>& owner);

  std::mutex updateManifestDataMutex_;  // workers read the callback while stop() clears it
  UpdateManifestData updateManifestData_;
  std::unique_ptr<platform::HttpServer> webServer_;
  std::shared_ptr<platform::HttpFetcher> fetcher_;  // the upstream fetches of webServer_
};

}  // namespace tolvere
