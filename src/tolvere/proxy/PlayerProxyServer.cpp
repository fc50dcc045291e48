#include "tolvere/proxy/PlayerProxyServer.h"

#include <strings.h>

#include <algorithm>

#include "platform/foundation/Memory.h"
#include "tolvere/proxy/Request.h"
#include "tolvere/proxy/ServerResponse.h"

namespace tolvere {

namespace {

// What one streamed body holds at most before the origin is read further: enough to keep a
// segment flowing, small enough for dozens at once on a TV device.
constexpr std::size_t kStreamBufferBytes = std::size_t{1} << 20;
// No byte from the origin for this long fails the fetch.
constexpr double kIdleTimeoutSeconds = 60;

// Anything else is another site's request (a page that rebinds a name to 127.0.0.1, say) or one
// that would loop back here.
bool isAddressedToProxy(const platform::HttpServerRequest& request) {
  if (!request.target.starts_with('/') || !request.host) return false;
  return std::any_of(PlayerProxyServer::ownAuthorities.begin(), PlayerProxyServer::ownAuthorities.end(),
                     [&](std::string_view authority) {
                       return authority.size() == request.host->size() &&
                              ::strncasecmp(authority.data(), request.host->data(), authority.size()) == 0;
                     });
}

std::shared_ptr<platform::HttpFetcher> makeFetcher() {
  platform::HttpFetcher::Settings settings;
  settings.idleTimeoutSeconds = kIdleTimeoutSeconds;
  settings.redirectLimit = PlayerProxyServer::redirectLimit;
  settings.refusedAuthorities.assign(PlayerProxyServer::ownAuthorities.begin(), PlayerProxyServer::ownAuthorities.end());
  settings.refusedLoopbackPort = PlayerProxyServer::port;
  settings.bufferBytes = kStreamBufferBytes;
  return std::make_shared<platform::HttpFetcher>(std::move(settings));
}

}  // namespace

platform::ByteBudget& PlayerProxyServer::heldPlaylists() {
  static platform::ByteBudget budget(heldPlaylistByteLimit);
  return budget;
}

PlayerProxyServer::~PlayerProxyServer() {
  if (fetcher_) fetcher_->cancel();
}

bool PlayerProxyServer::start(const std::string& proxyHost) {
  // Playlists are held whole on many connection threads: their memory must leave with them.
  platform::mapLargeAllocations();
  webServer_.reset();  // frees the port for the new server
  if (fetcher_) fetcher_->cancel();
  fetcher_ = makeFetcher();
  webServer_ = std::make_unique<platform::HttpServer>(
      [owner = weak_from_this(), proxyHost, fetcher = std::shared_ptr<const platform::HttpFetcher>(fetcher_)](
          const platform::HttpServerRequest& request) { return handle(owner, proxyHost, *fetcher, request); });
  return webServer_->start(port);
}

void PlayerProxyServer::stop() {
  webServer_.reset();
  if (fetcher_) fetcher_->cancel();
  fetcher_.reset();
  std::lock_guard lock(updateManifestDataMutex_);
  updateManifestData_ = nullptr;
}

std::optional<platform::HttpServerResponse> PlayerProxyServer::handle(const std::weak_ptr<PlayerProxyServer>& owner,
                                                                      const std::string& proxyHost,
                                                                      const platform::HttpFetcher& fetcher,
                                                                      const platform::HttpServerRequest& request) {
  if (owner.expired()) return std::nullopt;
  if (!isAddressedToProxy(request)) return platform::HttpServerResponse{403, {}, {}};
  auto fetched = Request(request, proxyHost, fetcher).run();
  if (fetched.isFailure()) {
    if (fetched.error().kind == Request::NetworkError::Case::noRoom) return platform::HttpServerResponse{503, {}, {}};
    return std::nullopt;
  }
  // An owner that went away during the fetch takes no more bodies.
  const auto updateManifestData = currentUpdateManifestData(owner);
  if (!updateManifestData) return std::nullopt;
  auto& [body, contentType, status, contentRange] = fetched.value();
  if (const auto* playlist = std::get_if<platform::SharedData>(&body); playlist && *updateManifestData) {
    (*updateManifestData)(*playlist);
  }
  return ServerResponse(std::move(body), std::move(contentType), status, std::move(contentRange)).asHttpResponse();
}

std::optional<PlayerProxyServer::UpdateManifestData> PlayerProxyServer::currentUpdateManifestData(
    const std::weak_ptr<PlayerProxyServer>& owner) {
  // Held only for the copy. Should the owner let go meanwhile, the proxy ends here on a worker,
  // which its server allows.
  const auto self = owner.lock();
  if (!self) return std::nullopt;
  std::lock_guard lock(self->updateManifestDataMutex_);
  return self->updateManifestData_;
}

}  // namespace tolvere
