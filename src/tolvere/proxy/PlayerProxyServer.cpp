#include "tolvere/proxy/PlayerProxyServer.h"

#include <strings.h>

#include <algorithm>
#include <array>

#include "tolvere/proxy/Request.h"
#include "tolvere/proxy/ServerResponse.h"

namespace tolvere {

namespace {

// The names the player may use for the proxy. Anything else is another site's request (a page
// that rebinds a name to 127.0.0.1, say) or one that would loop back here.
bool isAddressedToProxy(const platform::HttpServerRequest& request) {
  static const std::array<std::string, 3> ownAuthorities = {
      std::string(PlayerProxyServer::authority), "127.0.0.1:" + std::to_string(PlayerProxyServer::port),
      "[::1]:" + std::to_string(PlayerProxyServer::port)};
  if (!request.target.starts_with('/') || !request.host) return false;
  return std::any_of(ownAuthorities.begin(), ownAuthorities.end(), [&](const std::string& authority) {
    return ::strcasecmp(authority.c_str(), request.host->c_str()) == 0;
  });
}

}  // namespace

bool PlayerProxyServer::start(const std::string& proxyHost) {
  webServer_.reset();  // frees the port for the new server
  webServer_ = std::make_unique<platform::HttpServer>(
      [owner = weak_from_this(), proxyHost](const platform::HttpServerRequest& request) {
        return handle(owner, proxyHost, request);
      });
  return webServer_->start(port);
}

void PlayerProxyServer::stop() {
  webServer_.reset();
  std::lock_guard lock(updateManifestDataMutex_);
  updateManifestData_ = nullptr;
}

std::optional<platform::HttpServerResponse> PlayerProxyServer::handle(const std::weak_ptr<PlayerProxyServer>& owner,
                                                                      const std::string& proxyHost,
                                                                      const platform::HttpServerRequest& request) {
  if (owner.expired()) return std::nullopt;
  if (!isAddressedToProxy(request)) return platform::HttpServerResponse{403, {}, {}};
  auto fetched = Request(request, proxyHost).run();
  if (fetched.isFailure()) return std::nullopt;
  // An owner that went away during the fetch takes no more bodies.
  const auto updateManifestData = currentUpdateManifestData(owner);
  if (!updateManifestData) return std::nullopt;
  auto& [body, contentType] = fetched.value();
  const auto shared = std::make_shared<const platform::Data>(std::move(body));
  if (*updateManifestData) (*updateManifestData)(shared);
  return ServerResponse(*shared, std::move(contentType)).asHttpResponse();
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
