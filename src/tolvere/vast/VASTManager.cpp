#include "tolvere/vast/VASTManager.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "tolvere/log/TolvereLogs.h"

namespace tolvere {

void VASTManager::setTolvereVast(std::vector<std::shared_ptr<TolvereVast>> pool) {
  auto oldCount = tolvereVast_.size();
  tolvereVast_ = std::move(pool);
  if (tolvereVast_.size() == oldCount) return;  // a reorder is not news
  TolvereLogs::shared()->setPrefetchetAds(static_cast<std::int64_t>(tolvereVast_.size()));
  TolvereLogs::shared()->setPrefetchedAdsTime(calculeVastDuration());
}

std::int64_t VASTManager::calculeVastDuration() const {
  std::int64_t total = 0;
  for (const auto& ad : tolvereVast_) {
    if (__builtin_add_overflow(total, ad->duration(), &total)) {
      total = ad->duration() > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
  }
  return total;
}

std::string VASTManager::getBestVast() const {
  std::string document(vastStart);
  if (!tolvereVast_.empty()) document += tolvereVast_.front()->vast();
  document += vastEnd;
  return document;
}

void VASTManager::findBest(double targetDuration) {
  if (tolvereVast_.empty()) return;
  auto fits = std::find_if(tolvereVast_.begin(), tolvereVast_.end(), [targetDuration](const auto& ad) {
    return static_cast<double>(ad->duration()) <= targetDuration;
  });
  if (fits == tolvereVast_.begin()) return;
  auto index = fits == tolvereVast_.end() ? tolvereVast_.size() - 1 : static_cast<std::size_t>(fits - tolvereVast_.begin());
  // Two changes of the pool, as the debug record sees them: the removal, then the insertion.
  auto pool = tolvereVast_;
  auto best = pool[index];
  pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(index));
  setTolvereVast(pool);
  pool.insert(pool.begin(), std::move(best));
  setTolvereVast(std::move(pool));
}

}  // namespace tolvere
