#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tolvere/vast/TolvereVast.h"

namespace tolvere {

// The pool of loaded ads that are not yet played; wraps the ad at its front into a one-ad VAST 4.0
// document. A change of the pool's size is reported to the debug record. Main thread only.
class VASTManager {
 public:
  static constexpr std::string_view vastStart =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<VAST xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" version=\"4.0\" "
      "xsi:noNamespaceSchemaLocation=\"vast.xsd\">";
  static constexpr std::string_view vastEnd = "</VAST>";

  // Index 0 plays next.
  const std::vector<std::shared_ptr<TolvereVast>>& tolvereVast() const { return tolvereVast_; }
  // Stores the pool; when its size changed, sets the debug record's prefetchetAds, then
  // prefetchedAdsTime.
  void setTolvereVast(std::vector<std::shared_ptr<TolvereVast>> pool);

  // Whole seconds of the pool, saturated at the int64 bounds.
  std::int64_t calculeVastDuration() const;
  // The document for the ad at index 0 (no ad when the pool is empty).
  std::string getBestVast() const;
  // Moves the first ad not longer than `targetDuration` to the front, or the last ad when none
  // fits (the shortest, after a longest-first sort).
  void findBest(double targetDuration);

 private:
  std::vector<std::shared_ptr<TolvereVast>> tolvereVast_;
};

}  // namespace tolvere
