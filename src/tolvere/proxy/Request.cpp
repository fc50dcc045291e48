#include "tolvere/proxy/Request.h"

#include <future>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"
#include "tolvere/manifest/ManifestParser.h"
#include "tolvere/proxy/PlayerProxyServer.h"

namespace tolvere {

namespace {

constexpr double kIdleTimeoutSeconds = 60;
constexpr const char* kDefaultContentType = "audio/mpegurl";

struct Origin {
  std::string base;       // scheme and authority as given, without a trailing "/"
  std::string authority;  // host and, when given, port
};

// Only "http" or "https" with a host and nothing after the authority but an optional "/": the
// request's path is appended as it stands, so nothing in it may change where it goes.
std::optional<Origin> parseOrigin(std::string_view text) {
  const auto url = platform::Url::parse(text);
  if (!url) return std::nullopt;
  const auto scheme = url->scheme();
  if (scheme != "http" && scheme != "https") return std::nullopt;
  if (url->host().value_or("").empty() || url->user() || url->query() || url->fragment()) return std::nullopt;
  if (!url->path().empty() && url->path() != "/") return std::nullopt;
  const auto separator = text.find("://");
  if (separator == std::string_view::npos) return std::nullopt;
  if (text.ends_with('/')) text.remove_suffix(1);
  return Origin{std::string(text), std::string(text.substr(separator + 3))};
}

}  // namespace

platform::Result<Request::Fetched, Request::NetworkError> Request::run() const {
  using Outcome = platform::Result<Fetched, NetworkError>;
  const auto origin = parseOrigin(host_);
  // Only a path keeps the fetch on the origin; any other form of target is refused.
  if (!origin || !request_.target.starts_with('/')) return Outcome::failure({NetworkError::Case::badURL, {}});
  const auto url = platform::Url::parse(
      origin->base + platform::replacingAll(request_.target, PlayerProxyServer::authority, origin->authority));
  if (!url) return Outcome::failure({NetworkError::Case::badURL, {}});

  // The completion may still be running when this thread wakes, so it shares the promise.
  auto fetched = std::make_shared<std::promise<platform::Result<platform::HttpResponse, platform::UrlError>>>();
  auto outcome = fetched->get_future();
  platform::UrlSession::shared().dataTask(
      *url, [fetched](auto result) { fetched->set_value(std::move(result)); }, kIdleTimeoutSeconds);
  auto result = outcome.get();

  if (result.isFailure()) return Outcome::failure({NetworkError::Case::error, result.error()});
  auto& response = result.value();
  if (!response.body) return Outcome::failure({NetworkError::Case::noData, {}});
  auto contentType = response.header("Content-Type").value_or("");
  if (contentType.empty()) contentType = kDefaultContentType;
  auto body = ManifestParser::updateMasterManifest(origin->authority, std::move(*response.body),
                                                   PlayerProxyServer::authority);
  return Outcome::success({std::move(body), std::move(contentType)});
}

}  // namespace tolvere
