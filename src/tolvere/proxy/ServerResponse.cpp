#include "tolvere/proxy/ServerResponse.h"

namespace tolvere {

platform::HttpServerResponse ServerResponse::asHttpResponse() && {
  return platform::HttpServerResponse{200, std::move(data_), std::move(contentType_)};
}

}  // namespace tolvere
