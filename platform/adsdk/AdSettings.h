#pragma once

#include <cstddef>

namespace platform {

// Settings of the ad engine as a whole, given when a fetcher is made.
struct AdEngineSettings {
  // Inline documents longer than this are refused before they are parsed.
  std::size_t maxDocumentBytes = 1024 * 1024;
};

// Settings applied to each ad when its controller is initialised.
struct AdPresentationSettings {
  // An ad whose media takes longer than this to load fails with a timeout instead of loading.
  double mediaLoadTimeoutSeconds = 8.0;
};

}  // namespace platform
