#pragma once

#include <memory>
#include <utility>

#include "platform/adsdk/InlineAdDocument.h"

namespace platform {

class View;

// Where ads are shown: a container view (the video view), without companion slots.
class AdSurface {
 public:
  static std::shared_ptr<AdSurface> create(std::shared_ptr<View> container);
  explicit AdSurface(std::shared_ptr<View> container) : container_(std::move(container)) {}

  // Puts a view for `ad` on top of the container, filling it; the caller removes it when the ad
  // ends. Null without a container.
  std::shared_ptr<View> presentAd(const InlineAd& ad) const;

 private:
  std::shared_ptr<View> container_;
};

}  // namespace platform
