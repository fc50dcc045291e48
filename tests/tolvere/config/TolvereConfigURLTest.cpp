/*
 * Tests how TolvereConfigURL builds a config request URL from an SDKConfig and a base URL text.
 * build() keeps the base's scheme, host, port, path and fragment, but replaces its query with a
 * random `cb` item followed by the publisher, channel and config identifiers and the app's package
 * and display names, all percent-encoded. The fixture overwrites the process-wide main Bundle
 * before each test and restores it afterwards, because the URL object reads the bundle identifier
 * and name from it. splitQuery separates the random `cb` value from the rest so that the fixed
 * part can be compared exactly. A base that cannot be read as a URL makes build() return an empty
 * optional.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Url.h"
#include "tolvere/config/TolvereConfigURL.h"
#include "support/PrintByName.h"

using platform::Bundle;
using tolvere::SDKConfig;
using tolvere::TolvereConfigURL;

namespace {

using testsupport::PrintTo;

SDKConfig settings(std::string channelId = "chan", std::string publisherId = "pub", std::string configId = "cfg") {
  return SDKConfig(std::move(channelId), std::move(publisherId), std::move(configId), std::nullopt, nullptr,
                   "consent-secret");
}

// The query after its first item, and that first item's value (the random `cb`).
struct Query {
  // Empty unless the query begins with a well-formed cb item, so a missing or malformed cache
  // buster shows up as an empty cb.
  std::string cb;
  // Holds the whole query when cb is missing or malformed, so a comparison with an expected rest
  // fails and prints the raw text.
  std::string rest;
};

// Parsed as a reference rather than an absolute URL, so texts built from bases without a scheme
// split too. A failed parse or a missing query gives both fields empty.
Query splitQuery(const std::string& text) {
  const auto url = platform::Url::parseReference(text);
  const auto query = url ? url->query() : std::nullopt;
  if (!query) return {};
  // "cb=" with a decimal number without leading zeros (at most 19 digits), then "&" and the rest.
  const std::string& value = *query;
  const auto amp = value.find('&');
  // "cb=" counts only at offset 0. Without a following "&" nothing comes after the cb item, so the
  // whole query is returned as rest.
  if (value.rfind("cb=", 0) != 0 || amp == std::string::npos) return {"", value};
  // Offset 3 skips "cb=". For "cb=123&TL_PUBLISHERID=p", amp is 6 and this takes the 3 characters
  // "123".
  const std::string number = value.substr(3, amp - 3);
  // Rejects an empty number, more than 19 digits, any non-digit, and a leading zero unless the
  // number is exactly "0". So "007" gives an empty cb.
  const bool digits = !number.empty() && number.size() <= 19 &&
                      number.find_first_not_of("0123456789") == std::string::npos &&
                      (number == "0" || number[0] != '0');
  if (!digits) return {"", value};
  return {number, value.substr(amp + 1)};
}

// Bundle::main() is shared by every test in the process. Copying it in SetUp and assigning the
// copy back in TearDown keeps edits such as resetting bundleIdentifier out of later tests.
class TolvereConfigURLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Bundle::main();
    Bundle::main().bundleIdentifier = "com.example.tvapp";
    // The dictionary is replaced whole, so CFBundleName is its only key unless a test replaces it
    // again.
    Bundle::main().infoDictionary = {{"CFBundleName", "Example TV"}};
  }
  void TearDown() override { Bundle::main() = saved_; }

 private:
  Bundle saved_;
};

TEST_F(TolvereConfigURLTest, ReplacesTheQueryAndKeepsEveryOtherPart) {
  // The base's own "old=1&cb=2" query is dropped, not merged, so the result has neither item and
  // just one cb.
  const auto text = TolvereConfigURL(settings(), "https://cdn.example.com:8443/cfg/v1.json?old=1&cb=2#frag").build();
  ASSERT_TRUE(text);
  const auto url = platform::Url::parse(*text);
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->host(), "cdn.example.com");
  EXPECT_EQ(url->port(), 8443);
  EXPECT_EQ(url->path(), "/cfg/v1.json");
  EXPECT_EQ(url->fragment(), "frag");
  const auto query = splitQuery(*text);
  // The cb value is random, so only its well-formed presence is checked.
  EXPECT_FALSE(query.cb.empty()) << *text;
  // The items keep a fixed order: publisher, channel, config, package, name. The space in the
  // bundle name becomes %20.
  EXPECT_EQ(query.rest, "TL_PUBLISHERID=pub&TL_CHANNELID=chan&TL_CFGID=cfg&TL_APPPKGNAME=com.example.tvapp"
                        "&TL_APPNAME=Example%20TV");
  EXPECT_EQ(text->find("consent-secret"), std::string::npos);
}

struct Encoding {
  std::string label;
  SDKConfig config;
  std::string rest;  // the query after "cb"
};

// Derives from the fixture so the bundle is set and restored around every parameter.
class TolvereConfigURLEncoding : public TolvereConfigURLTest, public ::testing::WithParamInterface<Encoding> {};

TEST_P(TolvereConfigURLEncoding, KeepsEachIdentifierOneValue) {
  const auto text = TolvereConfigURL(GetParam().config, "http://example.com/c").build();
  ASSERT_TRUE(text);
  EXPECT_EQ(splitQuery(*text).rest, GetParam().rest);
}

// Each case encodes a different kind of identifier. A space becomes %20. "&" and "=" are encoded,
// so the publisher id stays one value instead of adding a second TL_CFGID item. "+", "#", "/" and
// "?" are all encoded. Empty identifiers still appear as "NAME=" items.
INSTANTIATE_TEST_SUITE_P(
    Identifiers, TolvereConfigURLEncoding,
    ::testing::Values(
        Encoding{"Blank", settings("my channel", "p", "c"),
                 "TL_PUBLISHERID=p&TL_CHANNELID=my%20channel&TL_CFGID=c&TL_APPPKGNAME=com.example.tvapp"
                 "&TL_APPNAME=Example%20TV"},
        Encoding{"AmpersandAndEquals", settings("c", "a&TL_CFGID=x", "c"),
                 "TL_PUBLISHERID=a%26TL_CFGID%3Dx&TL_CHANNELID=c&TL_CFGID=c&TL_APPPKGNAME=com.example.tvapp"
                 "&TL_APPNAME=Example%20TV"},
        Encoding{"PlusHashSlash", settings("c", "p", "+#/?"),
                 "TL_PUBLISHERID=p&TL_CHANNELID=c&TL_CFGID=%2B%23%2F%3F&TL_APPPKGNAME=com.example.tvapp"
                 "&TL_APPNAME=Example%20TV"},
        Encoding{"EmptyIdentifiers", settings("", "", ""),
                 "TL_PUBLISHERID=&TL_CHANNELID=&TL_CFGID=&TL_APPPKGNAME=com.example.tvapp&TL_APPNAME=Example%20TV"}),
    [](const auto& info) { return info.param.label; });

TEST_F(TolvereConfigURLTest, WithoutBundleIdentifierTheItemHasNoValue) {
  // Without a bundle identifier the package item is written bare, with no "=". This differs from
  // empty identifiers, which keep their "=".
  Bundle::main().bundleIdentifier.reset();
  const auto text = TolvereConfigURL(settings(), "http://example.com/c").build();
  ASSERT_TRUE(text);
  EXPECT_EQ(splitQuery(*text).rest, "TL_PUBLISHERID=pub&TL_CHANNELID=chan&TL_CFGID=cfg&TL_APPPKGNAME"
                                    "&TL_APPNAME=Example%20TV");
}

TEST_F(TolvereConfigURLTest, WithoutBundleNameTheAppNameIsTheSdks) {
  // The dictionary lacks CFBundleName, so the name falls back to "TolvereSdk". Its
  // CFBundleIdentifier key does not affect the package name, which still comes from
  // bundleIdentifier.
  Bundle::main().infoDictionary = {{"CFBundleIdentifier", "ignored"}};
  const auto text = TolvereConfigURL(settings(), "http://example.com/c").build();
  ASSERT_TRUE(text);
  EXPECT_EQ(splitQuery(*text).rest, "TL_PUBLISHERID=pub&TL_CHANNELID=chan&TL_CFGID=cfg"
                                    "&TL_APPPKGNAME=com.example.tvapp&TL_APPNAME=TolvereSdk");
}

TEST_F(TolvereConfigURLTest, TheBundleIsReadWhenTheObjectIsMade) {
  const TolvereConfigURL request(settings(), "http://example.com/c");
  // This change comes after construction, and the built text still carries the old identifier.
  Bundle::main().bundleIdentifier = "com.other";
  const auto text = request.build();
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("TL_APPPKGNAME=com.example.tvapp"), std::string::npos);
}

TEST_F(TolvereConfigURLTest, EachObjectDrawsItsOwnCacheBusterOnce) {
  const TolvereConfigURL first(settings(), "http://example.com/c");
  const TolvereConfigURL second(settings(), "http://example.com/c");
  // cb is drawn once per object: two builds of one object are equal, while two objects get
  // different values.
  EXPECT_EQ(first.build(), first.build());
  EXPECT_NE(splitQuery(*first.build()).cb, splitQuery(*second.build()).cb);
}

TEST_F(TolvereConfigURLTest, AFileUrlGainsTheQueryToo) {
  const auto text = TolvereConfigURL(settings(), "file:///tmp/config.json").build();
  ASSERT_TRUE(text);
  // With an empty host, the query is placed straight after the path, and filePath still reads the
  // original path.
  EXPECT_TRUE(text->starts_with("file:///tmp/config.json?cb="));
  EXPECT_EQ(platform::Url::parse(*text)->filePath(), "/tmp/config.json");
}

// A base that names no scheme or host still gives a text; its path never turns into a host.
TEST_F(TolvereConfigURLTest, ABaseWithoutSchemeOrHostStillGivesAText) {
  // These bases are a host-like text with no scheme, a scheme with an empty authority, and a bare
  // absolute path. None of them gains a host, and each still gets the full query.
  for (const char* base : {"example.com/c.json?old=1", "http:///c.json#f", "/c.json"}) {
    const auto text = TolvereConfigURL(settings(), base).build();
    ASSERT_TRUE(text) << base;
    const auto url = platform::Url::parseReference(*text);
    ASSERT_TRUE(url) << *text;
    EXPECT_EQ(url->host(), std::nullopt) << *text;
    EXPECT_EQ(splitQuery(*text).rest, "TL_PUBLISHERID=pub&TL_CHANNELID=chan&TL_CFGID=cfg"
                                      "&TL_APPPKGNAME=com.example.tvapp&TL_APPNAME=Example%20TV") << *text;
  }
  const auto text = TolvereConfigURL(settings(), "http:///c.json#f").build();
  EXPECT_TRUE(text->starts_with("http:///c.json?cb=")) << *text;
  EXPECT_TRUE(text->ends_with("#f")) << *text;
}

TEST_F(TolvereConfigURLTest, ABaseThatIsNoUrlGivesNothing) {
  // An empty text, a space inside the host, a port above 65535 and plain words all give an empty
  // optional instead of a URL.
  for (const char* base : {"", "http://exa mple.com/c.json", "https://example.com:70000/", "not a url"}) {
    EXPECT_EQ(TolvereConfigURL(settings(), base).build(), std::nullopt) << base;
  }
}

}  // namespace
