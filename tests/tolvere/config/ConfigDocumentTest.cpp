/*
 * Checks the gate ConfigData::decode puts on config text. Anything not JSON, or JSON without a
 * data object holding default, live and onDemand objects, throws DecodingError. So do nul bytes,
 * trailing garbage, and texts past maxDocumentBytes or maxNestingDepth. Accepted documents keep
 * the three settings exactly as written, with unknown keys ignored, and the error text names the
 * path at which decoding failed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "tolvere/config/Config.h"

using nlohmann::json;
using tolvere::ConfigData;
using tolvere::DecodingError;

namespace {

class RejectedDocument : public ::testing::TestWithParam<const char*> {};

TEST_P(RejectedDocument, IsADecodingError) { EXPECT_THROW(ConfigData::decode(GetParam()), DecodingError); }

// Among the non-JSON texts, 1e400 overflows a double and the byte 0xff is not valid UTF-8. Among
// the rest, keys are case-sensitive and each of the three settings must be an object, not null or
// a string.
INSTANTIATE_TEST_SUITE_P(
    Texts, RejectedDocument,
    ::testing::Values(
        // Not JSON at all.
        "", "{", "nul", R"({"data": {}} trailing)", R"({"data": {"default": {}, "live": {}, "onDemand": {},}})",
        "[1e400]", "\"\xff\"",
        // JSON, but not the document.
        "null", "[]", "{}", R"({"Data": {"default": {}, "live": {}, "onDemand": {}}})", R"({"data": null})",
        R"({"data": []})", R"({"data": {"live": {}, "onDemand": {}}})", R"({"data": {"default": {}, "onDemand": {}}})",
        R"({"data": {"default": {}, "live": {}}})", R"({"data": {"default": {}, "live": null, "onDemand": {}}})",
        R"({"data": {"default": "{}", "live": {}, "onDemand": {}}})"));

// A minimal document with `extra` as the value of an ignored key, followed by `after`.
std::string documentWith(const std::string& extra, const std::string& after = "") {
  // The closing brace appended here ends the document's outer object, so documentWith("0") is the
  // minimal document plus "extra": 0.
  return R"({"data": {"default": {}, "live": {}, "onDemand": {}}, "extra": )" + extra + "}" + after;
}

// `depth` arrays and objects nested in one another, the document's own object included.
std::string nestedDocument(int depth) {
  // Even levels open an array and odd ones an object under key a, level 1 being the document
  // itself; nestedDocument(4) puts [{"a": [0]}] under extra.
  std::string extra;
  for (int level = 2; level <= depth; ++level) extra += level % 2 == 0 ? "[" : R"({"a": )";
  extra += "0";
  for (int level = depth; level >= 2; --level) extra += level % 2 == 0 ? "]" : "}";
  return documentWith(extra);
}

struct BoundCase {
  const char* name;
  std::string text;
  bool decodes;
};

class DocumentBounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(DocumentBounds, RefuseWhatPassesThem) {
  if (GetParam().decodes) {
    EXPECT_NO_THROW(ConfigData::decode(GetParam().text));
  } else {
    EXPECT_THROW(ConfigData::decode(GetParam().text), DecodingError);
  }
}

// Pads with trailing spaces, which decoding accepts, so only the byte count separates the two size
// cases.
std::string paddedTo(std::size_t size) {
  auto text = documentWith("0");
  text.resize(size, ' ');
  return text;
}

// The nul cases show a nul byte is refused at the end of the text, before further text and inside
// a string alike.
INSTANTIATE_TEST_SUITE_P(
    ConfigDocument, DocumentBounds,
    ::testing::Values(BoundCase{"TrailingWhitespace", documentWith("0", " \t\r\n"), true},
                      BoundCase{"TrailingNul", documentWith("0", std::string(1, '\0')), false},
                      BoundCase{"NulThenGarbage", documentWith("0", std::string("\0{\"x\": 1}", 9)), false},
                      BoundCase{"NulInsideAString", documentWith(std::string("\"a\0b\"", 5)), false},
                      BoundCase{"TrailingGarbage", documentWith("0", " x"), false},
                      BoundCase{"AtTheSizeBound", paddedTo(ConfigData::maxDocumentBytes), true},
                      BoundCase{"PastTheSizeBound", paddedTo(ConfigData::maxDocumentBytes + 1), false},
                      BoundCase{"AtTheDepthBound", nestedDocument(ConfigData::maxNestingDepth), true},
                      BoundCase{"PastTheDepthBound", nestedDocument(ConfigData::maxNestingDepth + 1), false},
                      BoundCase{"TenMegabytesOfBrackets", std::string(10u << 20, '['), false},
                      BoundCase{"DeepButSmall", std::string(100'000, '[') + std::string(100'000, ']'), false}),
    [](const auto& info) { return std::string(info.param.name); });

// The version key and the extra key inside data are never read, so "not read" where a number would
// go still passes. live keeps only what it wrote instead of gaining the defaults.
TEST(ConfigDocument, DecodesTheThreeSettingsAsWrittenWithoutMerging) {
  const ConfigData document = ConfigData::decode(R"({
    "version": 3,
    "data": {"default": {"prerollPods": 2, "midrollTime": 300}, "live": {"midrollTime": 600},
             "onDemand": {}, "extra": {"prerollPods": "not read"}}})");
  const auto& config = *document.data();
  EXPECT_EQ(config.default_().toJson(), json::parse(R"({"prerollPods": 2, "midrollTime": 300})"));
  EXPECT_EQ(config.live.toJson(), json::parse(R"({"midrollTime": 600})"));
  EXPECT_EQ(config.onDemand.toJson(), json::object());
}

TEST(ConfigDocument, EncodesTheThreeKeys) {
  const ConfigData document = ConfigData::decode(
      R"({"data": {"default": {"breakingAdsMode": "cue"}, "live": {"slots": []}, "onDemand": {}}})");
  EXPECT_EQ(document.data()->toJson(),
            json::parse(R"({"default": {"breakingAdsMode": "cue"}, "live": {"slots": []}, "onDemand": {}})"));
}

// The path joins keys with dots and array indexes in brackets, followed by the reason after a
// colon.
TEST(ConfigDocument, TheErrorSaysWhereTheDocumentFailed) {
  try {
    ConfigData::decode(R"({"data": {"default": {}, "live": {"slots": [{}, {"adConfig": {"skipDisplay": 0}}]},
                                     "onDemand": {}}})");
    FAIL();
  } catch (const DecodingError& error) {
    EXPECT_EQ(std::string(error.what()), "data.live.slots[1].adConfig.skipDisplay: no raw value: 0");
  }
  try {
    ConfigData::decode(R"({"data": {"default": {}, "onDemand": {}}})");
    FAIL();
  } catch (const DecodingError& error) {
    EXPECT_EQ(std::string(error.what()), "data.live: missing");
  }
}

// The round trip wraps the encoded settings in a data key again, since decode takes the whole
// document, not the settings alone.
TEST(ConfigDocument, AFullDocumentEncodesToWhatDecodesToTheSameValues) {
  std::ifstream file(TOLVERE_FIXTURES_DIR "/config/full-document.json");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto config = ConfigData::decode(text).data();
  const std::string encoded = config->toJson().dump();
  EXPECT_EQ(ConfigData::decode(R"({"data": )" + encoded + "}").data()->toJson().dump(), encoded);
  EXPECT_EQ(config->live.toJson(), json::parse(R"({"breakingAdsMode": "cue", "slots": []})"));
}

}  // namespace
