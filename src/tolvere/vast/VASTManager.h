#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tolvere/vast/TolvereVast.h"

namespace tolvere {

// The pool of loaded ads that are not yet played; wraps the ad at its front into a one-ad VAST 4.0
// document. A change of the pool's size is reported to the debug record. Main thread only.
//
// A break goes through its pool one ad at a time, so each step costs at most one pass over the
// pool, and none copies it: the total is kept as ads come and go, and the pool remembers whether
// it is already longest first.
class VASTManager {
 public:
  using Pool = std::deque<std::shared_ptr<TolvereVast>>;

  static constexpr std::string_view vastStart =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<VAST xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" version=\"4.0\" "
      "xsi:noNamespaceSchemaLocation=\"vast.xsd\">";
  static constexpr std::string_view vastEnd = "</VAST>";

  // Index 0 plays next.
  const Pool& tolvereVast() const { return tolvereVast_; }
  // Stores the pool; when its size changed, sets the debug record's prefetchetAds, then
  // prefetchedAdsTime.
  void setTolvereVast(Pool pool);
  // Changes in place, each one change of the pool as setTolvereVast reports it.
  void appendVast(const std::vector<std::shared_ptr<TolvereVast>>& ads);
  void removeFirst();  // nothing when the pool is empty
  // Orders the pool longest first; ads of equal length keep their order. A reorder is no change
  // of size, so the debug record is not touched.
  void sortLongestFirst();

  // Whole seconds of the pool: a negative duration counts 0, and the sum stops at the int64
  // maximum, whatever the order of the ads.
  std::int64_t calculeVastDuration() const;
  // The document for the ad at index 0 (no ad when the pool is empty).
  std::string getBestVast() const;
  // Moves the first ad not longer than `targetDuration` to the front, or the last ad when none
  // fits (the shortest, after a longest-first sort).
  void findBest(double targetDuration);

 private:
  enum class Order { longestFirst, longestFirstBehindFront, unknown };

  // The sum of the durations counted, exactly: two 64-bit words, so it never wraps.
  struct Total {
    std::uint64_t low = 0, high = 0;
    void add(std::int64_t duration);
    void remove(std::int64_t duration);
    std::int64_t saturated() const;
  };

  void reportSize(std::size_t count, std::int64_t seconds) const;

  Pool tolvereVast_;
  Total total_;
  Order order_ = Order::longestFirst;
};

}  // namespace tolvere
