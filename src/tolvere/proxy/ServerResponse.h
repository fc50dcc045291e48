#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "platform/foundation/Data.h"
#include "platform/http/HttpServer.h"

namespace tolvere {

// One proxied answer: the origin's bytes under its content type, with status 200, or with the
// origin's own status and "Content-Range" when it answered a byte range (206, 416). The bytes are
// a playlist held whole (shared with the body callback, never copied) or a stream.
class ServerResponse {
 public:
  using Body = std::variant<platform::SharedData, std::shared_ptr<platform::HttpServerBodyStream>>;

  ServerResponse(Body data, std::string contentType, int status = 200, std::optional<std::string> contentRange = {})
      : data_(std::move(data)),
        contentType_(std::move(contentType)),
        status_(status),
        contentRange_(std::move(contentRange)) {}

  platform::HttpServerResponse asHttpResponse() &&;

 private:
  Body data_;
  std::string contentType_;
  int status_;
  std::optional<std::string> contentRange_;
};

}  // namespace tolvere
