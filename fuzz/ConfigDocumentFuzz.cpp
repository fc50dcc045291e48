// Decoding arbitrary bytes as a configuration document: no crash and no hang; what decodes
// encodes, and decoding that encoding gives the same values; merging keeps the given fields,
// fills the rest from the defaults and changes nothing when repeated. Each input is also tried
// nested inside a valid document as deep as its first byte says, and a document that decodes is
// tried again padded past the size bound: both bounds must refuse what passes them.
//   fuzz_ConfigDocumentFuzz -timeout=5 -dict=fuzz/ConfigDocumentFuzz.dict CORPUS_DIR fuzz/corpus/ConfigDocumentFuzz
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

std::shared_ptr<Config> decode(std::string_view text) {
  try {
    return ConfigData::decode(text).data();
  } catch (const DecodingError&) {
    return nullptr;
  }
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

void checkDecoded(std::string_view text, Config& config) {
  // No NUL byte ends a document early: a text holding one never decodes.
  check(text.find('\0') == std::string_view::npos);
  // Anything decoded can be encoded (it throws otherwise), and decodes back to the same values.
  const std::string first = encoded(config);
  const auto again = ConfigData::decode(R"({"data": )" + first + "}").data();
  check(encoded(*again) == first);

  const json before = config.toJson();
  config.mergeConfigs();
  const json after = config.toJson();
  check(after["default"] == before["default"]);
  checkMerged(before["live"], before["default"], after["live"]);
  checkMerged(before["onDemand"], before["default"], after["onDemand"]);
  config.mergeConfigs();
  check(encoded(config) == after.dump());

  // The same document padded with blanks to one byte past the bound.
  std::string padded(text);
  padded.resize(ConfigData::maxDocumentBytes + 1, ' ');
  check(decode(padded) == nullptr);
}

// The input as the value of an ignored key, inside `depth` arrays: the envelope and the Config
// object add two levels.
void checkNested(std::string_view text, int depth) {
  const std::string document = R"({"data": {"default": {}, "live": {}, "onDemand": {}, "ignored": )" +
                               std::string(static_cast<std::size_t>(depth), '[') + std::string(text) +
                               std::string(static_cast<std::size_t>(depth), ']') + "}}";
  const auto config = decode(document);
  if (2 + depth > ConfigData::maxNestingDepth) check(config == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto config = decode(text)) checkDecoded(text, *config);
  if (size > 0) checkNested(text.substr(1), static_cast<unsigned char>(text[0]) % (ConfigData::maxNestingDepth + 8));
  return 0;
}
