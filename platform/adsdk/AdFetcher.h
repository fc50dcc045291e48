#pragma once

#include <any>
#include <memory>

#include "platform/adsdk/AdController.h"
#include "platform/adsdk/AdEvent.h"
#include "platform/adsdk/AdSettings.h"
#include "platform/adsdk/InlineAdRequest.h"

namespace platform {

class AdFetcher;

// A successful answer: the controller of the requested ad, with the request's context.
struct AdFetchResult {
  std::shared_ptr<AdController> controller;
  std::any userContext;
};

// Receives a fetcher's answers, always on the main queue and never inside a call to the fetcher.
class AdFetcherListener {
 public:
  virtual ~AdFetcherListener() = default;
  virtual void adFetcherDidLoad(AdFetcher& fetcher, const AdFetchResult& result) = 0;
  virtual void adFetcherDidFail(AdFetcher& fetcher, const AdFetchFailure& failure) = 0;
};

// Turns ad requests into ad controllers; each request is answered once. Main thread only.
class AdFetcher {
 public:
  // The engine in use: the in-process simulator.
  static std::shared_ptr<AdFetcher> create(const AdEngineSettings& settings);

  virtual ~AdFetcher() = default;
  // The listener is read when an answer is delivered, not when the request is made.
  virtual void setListener(std::weak_ptr<AdFetcherListener> listener) = 0;
  virtual void requestAds(const InlineAdRequest& request) = 0;
};

}  // namespace platform
