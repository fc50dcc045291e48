#pragma once

#include <any>
#include <memory>
#include <string>

namespace platform {

class AdSurface;
class ContentTracker;

// A request for the ad of an inline VAST document, shown on `surface` over the content that
// `tracker` follows. `userContext` comes back unchanged with the answer.
struct InlineAdRequest {
  std::string document;
  std::shared_ptr<AdSurface> surface;
  std::shared_ptr<ContentTracker> tracker;
  std::any userContext;
};

}  // namespace platform
