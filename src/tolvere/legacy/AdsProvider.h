#pragma once

namespace tolvere {

// An earlier ads-provider protocol; nothing in the framework adopts or calls it.
class AdsProvider {
 public:
  virtual ~AdsProvider() = default;
  virtual void requestAds() = 0;
};

enum class AdsProviderError { invalidPlayer };

}  // namespace tolvere
