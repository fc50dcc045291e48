#include "tolvere/config/Config.h"

#include "tolvere/config/JsonFields.h"

#include <nlohmann/json.hpp>

namespace tolvere {

std::shared_ptr<Config> Config::fromJson(const nlohmann::json& json) {
  const JsonFieldReader fields(json);
  auto defaults = fields.required("default", StreamConfig::fromJson);
  auto live = fields.required("live", StreamConfig::fromJson);
  auto onDemand = fields.required("onDemand", StreamConfig::fromJson);
  return std::make_shared<Config>(std::move(defaults), std::move(live), std::move(onDemand));
}

nlohmann::json Config::toJson() const {
  return {{"default", default__.toJson()}, {"live", live.toJson()}, {"onDemand", onDemand.toJson()}};
}

void Config::mergeConfigs() {
  if (auto merged = merge(live)) live = std::move(*merged);
  if (auto merged = merge(onDemand)) onDemand = std::move(*merged);
}

std::optional<StreamConfig> Config::merge(const std::optional<StreamConfig>& config) const {
  if (!config) return std::nullopt;
  try {
    // Through the JSON form: the given keys win, the defaults fill the keys that are missing, one
    // level deep (objects and arrays are taken whole), and decoding makes a fresh notice object.
    nlohmann::json merged = config->toJson();
    const nlohmann::json defaults = default__.toJson();
    for (const auto& [key, value] : defaults.items()) merged.emplace(key, value);
    return StreamConfig::fromJson(merged);
  } catch (const EncodingError&) {
    return std::nullopt;
  } catch (const DecodingError&) {
    return std::nullopt;
  }
}

ConfigData ConfigData::fromJson(const nlohmann::json& json) {
  const JsonFieldReader fields(json);
  return ConfigData(fields.required("data", Config::fromJson));
}

ConfigData ConfigData::decode(std::string_view text) {
  if (text.size() > maxDocumentBytes) throw DecodingError("the document is longer than its limit");
  // A NUL is never part of a JSON text, but the parser would take it for the end of the input and
  // ignore whatever follows it.
  if (text.find('\0') != std::string_view::npos) throw DecodingError("not a JSON text: a NUL byte");
  const auto limitDepth = [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                       event == nlohmann::json::parse_event_t::array_start;
    // `depth` counts the containers that hold the one that opens.
    if (opens && depth >= maxNestingDepth) throw DecodingError("the document nests deeper than its limit");
    return true;
  };
  nlohmann::json json;
  try {
    json = nlohmann::json::parse(text.begin(), text.end(), limitDepth);
  } catch (const nlohmann::json::exception& error) {
    throw DecodingError(std::string("not a JSON text: ") + error.what());
  }
  return fromJson(json);
}

}  // namespace tolvere
