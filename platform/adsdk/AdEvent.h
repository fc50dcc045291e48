#pragma once

#include <any>
#include <string>

namespace platform {

// One step of an ad's life, reported by its controller.
struct AdEvent {
  enum class Kind { loaded, started, firstQuartile, midpoint, thirdQuartile, completed, allAdsCompleted };

  Kind kind;
  std::string adId;  // the id attribute of the ad's element, empty when it has none
};

// An error while an ad loads its media or plays; the ad does not go on.
struct AdPlaybackError {
  enum class Code { mediaTimeout, playbackFailed };

  Code code;
  std::string message;
};

// Why a request for ads produced no controller. `userContext` is the request's own.
struct AdFetchFailure {
  enum class Reason { invalidRequest, documentTooLarge, malformedDocument, noAd, wrapperAd, noLinearCreative, badDuration, serverError };

  Reason reason;
  std::string message;
  std::any userContext;
};

}  // namespace platform
