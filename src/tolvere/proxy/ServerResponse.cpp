/*
 * Turns one proxied answer into the server's response, moving its body, content type, status and
 * range across.
 */
#include "tolvere/proxy/ServerResponse.h"

namespace tolvere {

platform::HttpServerResponse ServerResponse::asHttpResponse() && {
  // Whichever kind is held, shared bytes or a stream, is moved into the server's body, so the
  // answer is spent afterwards.
  auto body = std::visit([](auto&& held) { return platform::HttpServerResponse::Body(std::move(held)); }, std::move(data_));
  return platform::HttpServerResponse{status_, std::move(body), std::move(contentType_), std::move(contentRange_)};
}

}  // namespace tolvere
