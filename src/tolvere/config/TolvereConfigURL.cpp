/*
 * Builds the configuration request URL from an SDKConfig and a base URL. At construction it draws
 * a random cache-busting number and reads the main bundle once; build then attaches these query
 * items to the parsed base.
 */
#include "tolvere/config/TolvereConfigURL.h"

#include <cstdint>
#include <limits>
#include <random>
#include <utility>

#include "platform/foundation/Bundle.h"

namespace tolvere {

namespace {

// Uniform over [0, the largest signed 64-bit integer), from the system's random source.
std::string cacheBuster() {
  std::random_device source;
  // The upper bound is max minus one because uniform_int_distribution includes both of its ends.
  std::uniform_int_distribution<std::int64_t> draw(0, std::numeric_limits<std::int64_t>::max() - 1);
  return std::to_string(draw(source));
}

}  // namespace

TolvereConfigURL::TolvereConfigURL(SDKConfig config, std::string baseURL)
    : config_(std::move(config)), baseURL_(std::move(baseURL)) {
  const auto& bundle = platform::Bundle::main();
  // When the info dictionary has no CFBundleName, TL_APPNAME falls back to "TolvereSdk".
  const auto name = bundle.infoDictionary.find("CFBundleName");
  queryItems_ = {
      {"cb", cacheBuster()},
      {"TL_PUBLISHERID", config_.publisherId()},
      {"TL_CHANNELID", config_.channelId()},
      {"TL_CFGID", config_.configId()},
      {"TL_APPPKGNAME", bundle.bundleIdentifier},
      {"TL_APPNAME", name != bundle.infoDictionary.end() ? name->second : "TolvereSdk"},
  };
}

std::optional<std::string> TolvereConfigURL::build() const {
  const auto base = platform::Url::parseReference(baseURL_);
  // Either step failing gives nothing rather than a partial URL.
  if (!base) return std::nullopt;
  const auto url = base->withQueryItems(queryItems_);
  if (!url) return std::nullopt;
  return url->absoluteString();
}

}  // namespace tolvere
