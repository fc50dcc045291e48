#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/adsdk/AdEvent.h"
#include "platform/foundation/Result.h"

namespace platform {

// The one linear ad of an inline VAST document, as the simulated engine plays it.
struct InlineAd {
  std::string id;
  std::string title;
  double durationSeconds = 0;
};

// Reads the first ad of a VAST document. Only an inline ad with a linear creative and a readable
// duration plays; anything else, a wrapper included, is a loading failure without a context.
Result<InlineAd, AdFetchFailure> parseInlineAdDocument(std::string_view document, std::size_t maxBytes);

// "HH:MM:SS", "MM:SS" or "SS", the seconds optionally with a fraction; blanks around are allowed.
// Absent for anything else.
std::optional<double> parseAdDuration(std::string_view text);

}  // namespace platform
