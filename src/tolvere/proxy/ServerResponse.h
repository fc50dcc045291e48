#pragma once

#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "platform/foundation/Data.h"
#include "platform/http/HttpServer.h"

namespace tolvere {

// One proxied answer: the origin's bytes under its content type, always with status 200. The
// bytes are a playlist held whole (shared with the body callback, never copied) or a stream.
class ServerResponse {
 public:
  using Body = std::variant<platform::SharedData, std::shared_ptr<platform::HttpServerBodyStream>>;

  ServerResponse(Body data, std::string contentType) : data_(std::move(data)), contentType_(std::move(contentType)) {}

  platform::HttpServerResponse asHttpResponse() &&;

 private:
  Body data_;
  std::string contentType_;
};

}  // namespace tolvere
