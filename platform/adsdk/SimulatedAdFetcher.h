#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/adsdk/AdFaults.h"
#include "platform/adsdk/AdFetcher.h"

namespace platform {

// The in-process ad engine: reads the request's inline document and answers with a
// SimulatedAdController, or with a loading failure for a document it cannot play. Answers are
// posted (or delayed by an injected latency), never given inside requestAds().
class SimulatedAdFetcher : public AdFetcher, public std::enable_shared_from_this<SimulatedAdFetcher> {
 public:
  // Chooses the faults of each request; `requestIndex` counts this fetcher's requests from 0.
  using FaultPlan = std::function<AdFaults(std::size_t requestIndex, const InlineAdRequest& request)>;

  static std::shared_ptr<SimulatedAdFetcher> create(AdEngineSettings settings = {});

  void setListener(std::weak_ptr<AdFetcherListener> listener) override;
  void requestAds(const InlineAdRequest& request) override;

  void setFaultPlan(FaultPlan plan) { faultPlan_ = std::move(plan); }
  // The ad id of every request so far, in order; empty for a document that does not play.
  const std::vector<std::string>& requestedAdIds() const { return requestedAdIds_; }

  explicit SimulatedAdFetcher(AdEngineSettings settings) : settings_(settings) {}

 private:
  AdEngineSettings settings_;
  std::weak_ptr<AdFetcherListener> listener_;
  FaultPlan faultPlan_;
  std::vector<std::string> requestedAdIds_;
  // Controllers that go on reporting after destroy() are kept alive by the engine, as a careless
  // engine keeps its ads, so that their reports do come.
  std::vector<std::shared_ptr<AdController>> carelessControllers_;
};

}  // namespace platform
