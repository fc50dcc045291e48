/*
 * Answers each request in two phases. requestAds() settles the outcome at once, checking the
 * request, the document and then the faults, and copies the user context into it. The outcome is
 * then handed over on the main queue after the planned latency, but only if the fetcher and its
 * listener still exist.
 */
#include "platform/adsdk/SimulatedAdFetcher.h"

#include <utility>
#include <variant>

#include "platform/adsdk/InlineAdDocument.h"
#include "platform/adsdk/Later.h"
#include "platform/adsdk/SimulatedAdController.h"

namespace platform {

std::shared_ptr<SimulatedAdFetcher> SimulatedAdFetcher::create(AdEngineSettings settings) {
  return std::make_shared<SimulatedAdFetcher>(settings);
}

void SimulatedAdFetcher::setListener(std::weak_ptr<AdFetcherListener> listener) { listener_ = std::move(listener); }

void SimulatedAdFetcher::requestAds(const InlineAdRequest& request) {
  // The fault plan sees the index before this request is recorded, so the third request gets index
  // 2.
  AdFaults faults = faultPlan_ ? faultPlan_(requestedAdIds_.size(), request) : AdFaults{};

  std::variant<AdFetchResult, AdFetchFailure> answer;
  auto parsed = parseInlineAdDocument(request.document, settings_.maxDocumentBytes);
  // Every request is recorded, an invalid one too, so the indices the fault plan sees stay in
  // step.
  requestedAdIds_.push_back(parsed.isSuccess() ? parsed.value().id : std::string());
  // A missing surface or tracker is reported before a bad document, and an injected server error
  // only for a document that plays.
  if (!request.surface || !request.tracker) {
    answer = AdFetchFailure{AdFetchFailure::Reason::invalidRequest, "the request needs a surface and a tracker", {}};
  } else if (parsed.isFailure()) {
    answer = parsed.error();
  } else if (faults.failLoading) {
    answer = AdFetchFailure{AdFetchFailure::Reason::serverError, "the ad server failed", {}};
  } else {
    auto controller = SimulatedAdController::create(parsed.value(), request.surface, faults);
    if (faults.reportsAfterDestroy) carelessControllers_.push_back(controller);
    answer = AdFetchResult{std::move(controller), {}};
  }
  std::visit([&](auto& outcome) { outcome.userContext = request.userContext; }, answer);

  // An answer that is never handed over is released here; its controller then goes with it, unless
  // it is one of the careless ones kept by the fetcher.
  runLater(faults.loadLatencySeconds, [weakSelf = weak_from_this(), answer = std::move(answer)] {
    auto self = weakSelf.lock();
    if (!self) return;
    auto listener = self->listener_.lock();
    if (!listener) return;
    if (auto* result = std::get_if<AdFetchResult>(&answer)) {
      listener->adFetcherDidLoad(*self, *result);
    } else {
      listener->adFetcherDidFail(*self, std::get<AdFetchFailure>(answer));
    }
  });
}

}  // namespace platform
