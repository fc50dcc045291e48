// Decoding arbitrary bytes as a configuration document: no crash and no hang; what decodes
// encodes, and decoding that encoding gives the same values; merging keeps the given fields,
// fills the rest from the defaults and changes nothing when repeated. Seeds: tests/fixtures/config.
//   fuzz_ConfigDocumentFuzz -timeout=5 -dict=fuzz/ConfigDocumentFuzz.dict CORPUS_DIR tests/fixtures/config
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tolvere/config/Config.h"

namespace {

using nlohmann::json;
using tolvere::Config;
using tolvere::ConfigData;
using tolvere::DecodingError;

void check(bool condition) {
  if (!condition) std::abort();
}

// Encodings are compared as dumped text: integers and floats, and every float bit, show there.
std::string encoded(const Config& config) { return config.toJson().dump(); }

void checkMerged(const json& given, const json& defaults, const json& merged) {
  for (const auto& [key, value] : merged.items()) {
    check(given.contains(key) ? given[key] == value : defaults.contains(key) && defaults[key] == value);
  }
  for (const auto& [key, value] : given.items()) check(merged.contains(key));
  for (const auto& [key, value] : defaults.items()) check(merged.contains(key));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::shared_ptr<Config> config;
  try {
    config = ConfigData::decode(std::string_view(reinterpret_cast<const char*>(data), size)).data();
  } catch (const DecodingError&) {
    return 0;
  }
  // Anything decoded can be encoded (it throws otherwise), and decodes back to the same values.
  const std::string first = encoded(*config);
  const auto again = ConfigData::decode(R"({"data": )" + first + "}").data();
  check(encoded(*again) == first);

  const json before = config->toJson();
  config->mergeConfigs();
  const json after = config->toJson();
  check(after["default"] == before["default"]);
  checkMerged(before["live"], before["default"], after["live"]);
  checkMerged(before["onDemand"], before["default"], after["onDemand"]);
  config->mergeConfigs();
  check(encoded(*config) == after.dump());
  return 0;
}
