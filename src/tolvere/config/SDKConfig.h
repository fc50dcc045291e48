#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "tolvere/config/Config.h"

namespace tolvere {

// The host's account settings and the source of its ad configuration. A value; copies share the
// `adsConfig` object.
class SDKConfig {
 public:
  SDKConfig(std::string channelId, std::string publisherId, std::string configId,
            std::optional<std::string> configURL, std::shared_ptr<Config> adsConfig,
            std::optional<std::string> consentString)
      : adsConfig(std::move(adsConfig)),
        consentString(std::move(consentString)),
        channelId_(std::move(channelId)),
        publisherId_(std::move(publisherId)),
        configId_(std::move(configId)),
        configURL_(std::move(configURL)) {}

  // The three identifiers are required texts; the other fields may be missing or null, and
  // "adsConfig" is a configuration object without the "data" envelope.
  static SDKConfig fromJson(const nlohmann::json& json);  // throws DecodingError

  const std::string& channelId() const { return channelId_; }
  const std::string& publisherId() const { return publisherId_; }
  const std::string& configId() const { return configId_; }
  const std::optional<std::string>& configURL() const { return configURL_; }

  std::shared_ptr<Config> adsConfig;           // null when absent
  std::optional<std::string> consentString;  // stored only; never sent

 private:
  std::string channelId_;
  std::string publisherId_;
  std::string configId_;
  std::optional<std::string> configURL_;
};

}  // namespace tolvere
