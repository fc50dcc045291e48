#pragma once

#include <cstdint>
#include <utility>

#include "tolvere/config/AdConfig.h"

namespace tolvere {

// An ad's settings with its duration and ad count. Public, but nothing in the framework uses it.
class AdAsset {
 public:
  AdAsset(AdConfig config, double duration, std::int64_t podsCount)
      : config_(std::move(config)), duration_(duration), podsCount_(podsCount) {}

  const AdConfig& config() const { return config_; }
  double duration() const { return duration_; }
  std::int64_t podsCount() const { return podsCount_; }

 private:
  AdConfig config_;
  double duration_;
  std::int64_t podsCount_;
};

}  // namespace tolvere
