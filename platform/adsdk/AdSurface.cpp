#include "platform/adsdk/AdSurface.h"

#include <utility>

#include "platform/ui/View.h"

namespace platform {

namespace {

// The simulated ad's picture: a black view that names its ad in the debug description.
class AdView : public View {
 public:
  AdView(Rect frame, std::string title) : View(frame), title_(std::move(title)) {}
  std::string className() const override { return "AdView"; }
  std::optional<std::string> debugText() const override { return title_; }

 private:
  std::string title_;
};

}  // namespace

std::shared_ptr<AdSurface> AdSurface::create(std::shared_ptr<View> container) {
  return std::make_shared<AdSurface>(std::move(container));
}

std::shared_ptr<View> AdSurface::presentAd(const InlineAd& ad) const {
  if (!container_) return nullptr;
  auto view = std::make_shared<AdView>(container_->bounds(), ad.title);
  view->setBackgroundColor(Color::black());
  container_->addSubview(view);
  return view;
}

}  // namespace platform
