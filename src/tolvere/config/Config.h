#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "tolvere/config/StreamConfig.h"

namespace tolvere {

// The ad configuration: base settings and the settings of each stream kind. Made only by decoding.
class Config {
 public:
  static std::shared_ptr<Config> fromJson(const nlohmann::json& json);  // throws DecodingError
  nlohmann::json toJson() const;                                        // throws EncodingError

  const StreamConfig& default_() const { return default__; }
  StreamConfig live;
  StreamConfig onDemand;

  // Lays `live` and `onDemand` over `default_`, each independently; a field that fails keeps its value.
  void mergeConfigs();
  // The given settings laid over `default_`, or nothing when any step fails.
  std::optional<StreamConfig> merge(const std::optional<StreamConfig>& config) const;

  Config(StreamConfig defaults, StreamConfig live, StreamConfig onDemand)
      : live(std::move(live)), onDemand(std::move(onDemand)), default__(std::move(defaults)) {}

 private:
  StreamConfig default__;
};

// The configuration document's envelope: {"data": {...}}.
class ConfigData {
 public:
  explicit ConfigData(std::shared_ptr<Config> data) : data_(std::move(data)) {}
  const std::shared_ptr<Config>& data() const { return data_; }

  // Real documents are a few kilobytes; the bound keeps a hostile one from filling the device's
  // memory while it is read and parsed.
  static constexpr std::size_t maxDocumentBytes = 1u << 20;
  // The most arrays and objects nested in one another. Real documents nest four deep; the bound
  // keeps a text of brackets from building a tower of values that costs memory and time out of all
  // proportion to its size.
  static constexpr int maxNestingDepth = 64;

  static ConfigData fromJson(const nlohmann::json& json);  // throws DecodingError
  // Parses and decodes a whole document; a text that is not JSON (a NUL byte anywhere, anything but
  // whitespace after the value), that is longer than maxDocumentBytes or that nests deeper than
  // maxNestingDepth is a DecodingError too.
  static ConfigData decode(std::string_view text);

 private:
  std::shared_ptr<Config> data_;
};

}  // namespace tolvere
