#pragma once

#include <string>
#include <utility>

#include "platform/foundation/Data.h"
#include "platform/http/HttpServer.h"

namespace tolvere {

// One proxied answer: the origin's bytes under its content type, always with status 200.
class ServerResponse {
 public:
  ServerResponse(platform::Data data, std::string contentType)
      : data_(std::move(data)), contentType_(std::move(contentType)) {}

  // Moves the bytes into the server's response: segments are large and sent once.
  platform::HttpServerResponse asHttpResponse() &&;

 private:
  platform::Data data_;
  std::string contentType_;
};

}  // namespace tolvere
