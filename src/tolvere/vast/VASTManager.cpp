/*
 * Keeps the pool of unplayed ads together with an exact running total of their seconds and a note
 * of how far the pool is already sorted, so that adding, removing, sorting and picking the best ad
 * avoid summing or sorting the whole pool again. Each path that changes the pool's size ends by
 * reporting the count and total to the shared debug record through reportSize. findBest leaves a
 * longest-first pool out of order only at its front, which removeFirst or sortLongestFirst then
 * repairs cheaply.
 */
#include "tolvere/vast/VASTManager.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "tolvere/log/TolvereLogs.h"

namespace tolvere {

namespace {

// A negative duration counts as zero, so adding it leaves the total as it is: -5 adds nothing.
std::uint64_t counted(std::int64_t duration) { return duration > 0 ? static_cast<std::uint64_t>(duration) : 0; }

bool longer(const std::shared_ptr<TolvereVast>& a, const std::shared_ptr<TolvereVast>& b) {
  return a->duration() > b->duration();
}

}  // namespace

void VASTManager::Total::add(std::int64_t duration) {
  const auto seconds = counted(duration);
  low += seconds;
  // Two-word addition: when low wraps, its new value is smaller than what was added, so one
  // carries into high; low at UINT64_MAX plus 1 gives low 0, which is below 1, so high becomes 1.
  if (low < seconds) ++high;
}

void VASTManager::Total::remove(std::int64_t duration) {
  const auto seconds = counted(duration);
  // Borrow: when low is smaller than the amount taken, the unsigned subtraction wraps and high
  // gives up one; the duration must have been added before.
  if (low < seconds) --high;
  low -= seconds;
}

std::int64_t VASTManager::Total::saturated() const {
  constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // Any carry, or a low word past the int64 maximum, means the exact sum does not fit, so the
  // result clamps to the maximum.
  return high > 0 || low > most ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(low);
}

void VASTManager::reportSize(std::size_t count, std::int64_t seconds) const {
  TolvereLogs::shared()->setPrefetchetAds(static_cast<std::int64_t>(count));
  TolvereLogs::shared()->setPrefetchedAdsTime(seconds);
}

void VASTManager::setTolvereVast(Pool pool) {
  const auto oldCount = tolvereVast_.size();
  tolvereVast_ = std::move(pool);
  // The pool is replaced whole, so the total is rebuilt from nothing rather than adjusted.
  total_ = {};
  for (const auto& ad : tolvereVast_) total_.add(ad->duration());
  // An empty pool counts as sorted; the order of any other stored pool is not known.
  order_ = tolvereVast_.empty() ? Order::longestFirst : Order::unknown;
  if (tolvereVast_.size() == oldCount) return;  // a reorder is not news
  reportSize(tolvereVast_.size(), calculeVastDuration());
}

void VASTManager::appendVast(const std::vector<std::shared_ptr<TolvereVast>>& ads) {
  if (ads.empty()) return;
  for (const auto& ad : ads) {
    tolvereVast_.push_back(ad);
    total_.add(ad->duration());
  }
  order_ = Order::unknown;
  reportSize(tolvereVast_.size(), calculeVastDuration());
}

void VASTManager::removeFirst() {
  if (tolvereVast_.empty()) return;
  total_.remove(tolvereVast_.front()->duration());
  tolvereVast_.pop_front();
  // The only ad out of place has gone, so the rest is longest first as it stands.
  if (order_ == Order::longestFirstBehindFront) order_ = Order::longestFirst;
  reportSize(tolvereVast_.size(), calculeVastDuration());
}

void VASTManager::sortLongestFirst() {
  if (order_ == Order::longestFirstBehindFront) {
    // Only the front ad is out of place: it goes behind the ads longer than itself, before the
    // others, which is where a stable sort puts it.
    const auto rest = tolvereVast_.begin() + 1;
    // The ads behind the front are longest first, so the ones longer than the front form a prefix;
    // for durations 10, 30, 20, 10, 5 the place is the second 10, and the rotation gives 30, 20,
    // 10, 10, 5 with the old front ahead of the equal one.
    const auto place = std::partition_point(rest, tolvereVast_.end(),
                                            [&](const auto& ad) { return longer(ad, tolvereVast_.front()); });
    std::rotate(tolvereVast_.begin(), rest, place);
  } else if (order_ == Order::unknown) {
    // Stable, so ads of equal length keep their pool order.
    std::stable_sort(tolvereVast_.begin(), tolvereVast_.end(), longer);
  }
  order_ = Order::longestFirst;
}

std::int64_t VASTManager::calculeVastDuration() const { return total_.saturated(); }

std::string VASTManager::getBestVast() const {
  std::string document(vastStart);
  if (!tolvereVast_.empty()) document += tolvereVast_.front()->vast();
  document += vastEnd;
  return document;
}

void VASTManager::findBest(double targetDuration) {
  if (tolvereVast_.empty()) return;
  // Written as a negated comparison so that a NaN target makes every ad too long and the last ad
  // is chosen.
  const auto tooLong = [targetDuration](const auto& ad) {
    return !(static_cast<double>(ad->duration()) <= targetDuration);
  };
  // Longest first, the ads that do not fit come first, so the first that fits is found by halving.
  const auto fits = order_ == Order::longestFirst
                        ? std::partition_point(tolvereVast_.begin(), tolvereVast_.end(), tooLong)
                        : std::find_if_not(tolvereVast_.begin(), tolvereVast_.end(), tooLong);
  // The front ad already fits, so nothing moves and nothing is reported.
  if (fits == tolvereVast_.begin()) return;
  // No ad fits, so the last one is taken: durations 30, 20, 15 with a target of 10 pick the 15 at
  // index 2.
  const auto index = fits == tolvereVast_.end() ? tolvereVast_.size() - 1
                                                : static_cast<std::size_t>(fits - tolvereVast_.begin());
  auto best = std::move(tolvereVast_[index]);
  // Two changes of the pool, as the debug record sees them: the removal, then the insertion.
  tolvereVast_.erase(tolvereVast_.begin() + static_cast<std::ptrdiff_t>(index));
  // The stored total still includes the moved ad, so a copy without it gives the seconds for the
  // moment between removal and insertion.
  auto rest = total_;
  rest.remove(best->duration());
  reportSize(tolvereVast_.size(), rest.saturated());
  tolvereVast_.push_front(std::move(best));
  // Taking one ad out of a longest-first pool and putting it at the front leaves every other ad in
  // order.
  order_ = order_ == Order::longestFirst ? Order::longestFirstBehindFront : Order::unknown;
  reportSize(tolvereVast_.size(), calculeVastDuration());
}

}  // namespace tolvere
