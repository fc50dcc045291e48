/*
 * The factory always builds the in-process simulated fetcher from the given engine settings.
 */
#include "platform/adsdk/AdFetcher.h"

#include "platform/adsdk/SimulatedAdFetcher.h"

namespace platform {

std::shared_ptr<AdFetcher> AdFetcher::create(const AdEngineSettings& settings) {
  return SimulatedAdFetcher::create(settings);
}

}  // namespace platform
