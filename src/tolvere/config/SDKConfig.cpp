/*
 * Decodes an SDKConfig from JSON, requiring the three identifiers as strings.
 */
#include "tolvere/config/SDKConfig.h"

#include "tolvere/config/JsonFields.h"

namespace tolvere {

SDKConfig SDKConfig::fromJson(const nlohmann::json& json) {
  const JsonFieldReader fields(json);
  // A non-string fails inside the decode step, so nested puts the key before the reason:
  // "channelId": 5 gives channelId: expected a string, got 5.
  const auto requiredText = [&fields](const char* key) {
    return fields.required(key, [](const nlohmann::json& value) {
      if (!value.is_string()) throw DecodingError(JsonFieldReader::expected("a string", value));
      return value.get<std::string>();
    });
  };
  // Constructor arguments evaluate in no fixed order, so when several fields are bad, which one
  // gets reported is not fixed.
  return SDKConfig(requiredText("channelId"), requiredText("publisherId"), requiredText("configId"),
                   fields.text("configURL"), fields.nested("adsConfig", Config::fromJson).value_or(nullptr),
                   fields.text("consentString"));
}

}  // namespace tolvere
