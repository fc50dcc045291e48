#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Url.h"
#include "tolvere/config/SDKConfig.h"

namespace tolvere {

// The configuration request URL: the base URL with its query replaced by a cache-busting number,
// the three identifiers and the host application's identifier and name.
class TolvereConfigURL {
 public:
  // Draws `cb` and reads the main bundle now.
  TolvereConfigURL(SDKConfig config, std::string baseURL);
  TolvereConfigURL(const TolvereConfigURL&) = delete;
  TolvereConfigURL& operator=(const TolvereConfigURL&) = delete;

  // The request URL's text, the same on every call; nothing when the base URL does not parse. A base
  // that parses but names no scheme or host still gives a text, which no request can fetch.
  std::optional<std::string> build() const;

 private:
  SDKConfig config_;
  std::string baseURL_;
  std::vector<platform::Url::QueryItem> queryItems_;
};

}  // namespace tolvere
