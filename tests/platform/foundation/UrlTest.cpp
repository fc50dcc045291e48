/*
 * Checks platform::Url through its two parsers and the methods that build a new Url from an old
 * one. Url::parse is expected to accept only absolute URLs with a scheme and an authority, and to
 * split them into optional parts. Url::parseReference also keeps texts without a scheme or host
 * exactly as written. Round trips tie the pieces together: absoluteString must parse back to an
 * equal Url, fromFilePath must give its path back through filePath, and withQueryItems and
 * withSchemeAndAuthority must change only their own parts.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Url.h"
#include "support/PrintByName.h"

using platform::Url;

namespace {

using testsupport::PrintTo;

// One absolute URL and what each accessor should return for it; std::nullopt marks an absent part,
// while path is a plain string because a URL with a host and no path is expected to read as "/".
struct Components {
  std::string text;
  std::optional<std::string> scheme, user, host;
  std::optional<int> port;
  std::string path;
  std::optional<std::string> query, fragment;
};
// Names a parameterised case by its URL text in gtest output instead of a byte dump of the struct.
void PrintTo(const Components& param, std::ostream* out) { *out << param.text; }

class UrlComponents : public ::testing::TestWithParam<Components> {};

TEST_P(UrlComponents, ParsesEachPart) {
  const auto& expected = GetParam();
  const auto url = Url::parse(expected.text);
  ASSERT_TRUE(url.has_value()) << expected.text;
  EXPECT_EQ(url->scheme(), expected.scheme);
  EXPECT_EQ(url->user(), expected.user);
  EXPECT_EQ(url->host(), expected.host);
  EXPECT_EQ(url->port(), expected.port);
  EXPECT_EQ(url->path(), expected.path);
  EXPECT_EQ(url->query(), expected.query);
  EXPECT_EQ(url->fragment(), expected.fragment);
  // Parsing the printed form again must give an equal Url, so absoluteString drops nothing that
  // equality compares.
  EXPECT_EQ(Url::parse(url->absoluteString()), url) << "the text parses back to the same URL";
}

// The cases expect the scheme lowered while the host keeps its capitals (Example.com), a bracketed
// IPv6 host kept with its brackets, percent escapes left undecoded in path and query, an empty
// path read as "/", and a file URL with no host.
INSTANTIATE_TEST_SUITE_P(
    Texts, UrlComponents,
    ::testing::Values(
        Components{"https://cdn.example.com/config/v1.json?old=1#part", "https", std::nullopt, "cdn.example.com",
                   std::nullopt, "/config/v1.json", "old=1", "part"},
        Components{"HTTP://user@Example.com:8080", "http", "user", "Example.com", 8080, "/", std::nullopt,
                   std::nullopt},
        Components{"http://[::1]:80/a%20b?x=%26", "http", std::nullopt, "[::1]", 80, "/a%20b", "x=%26",
                   std::nullopt},
        Components{"file:///tmp/config.json?cb=1&TL_CFGID=c#f", "file", std::nullopt, std::nullopt, std::nullopt,
                   "/tmp/config.json", "cb=1&TL_CFGID=c", "f"},
        Components{"tolvere://host/x", "tolvere", std::nullopt, "host", std::nullopt, "/x", std::nullopt,
                   std::nullopt}));

// Each text lacks something parse requires: a scheme, a host, a legal port (99999 is above 65535),
// an authority or path free of blanks, or a "//" authority at all, as with mailto, which only
// parseReference takes.
TEST(Url, RejectsTextsThatAreNoAbsoluteUrl) {
  for (const char* text : {"", "config.json", "example.com/config", "/tmp/config.json", "http://exa mple.com/",
                           "http://example.com/a b", "http://example.com:99999/", "mailto:someone@example.com",
                           "http:///path", "http:/path", "https://", "http://?q#f"}) {
    EXPECT_FALSE(Url::parse(text).has_value()) << text;
  }
}

// A text parseReference must keep, with its expected scheme, path, query and fragment; host, user
// and port are expected to be absent for all of these.
struct ReferenceCase {
  std::string text;
  std::optional<std::string> scheme;
  std::string path;
  std::optional<std::string> query, fragment;
};

class UrlReferences : public ::testing::TestWithParam<ReferenceCase> {};

// Kept as written, with no host, whatever curl would make of them.
TEST_P(UrlReferences, WithoutSchemeOrHostAreKeptAsWritten) {
  // Even "//example.com/c.json" must report no host and the path "/c.json" while still printing
  // back exactly as given; none of these counts as a file URL.
  const auto& expected = GetParam();
  const auto url = Url::parseReference(expected.text);
  ASSERT_TRUE(url.has_value()) << expected.text;
  EXPECT_EQ(url->absoluteString(), expected.text);
  EXPECT_EQ(url->scheme(), expected.scheme);
  EXPECT_EQ(url->host(), std::nullopt);
  EXPECT_EQ(url->user(), std::nullopt);
  EXPECT_EQ(url->port(), std::nullopt);
  EXPECT_EQ(url->path(), expected.path);
  EXPECT_EQ(url->query(), expected.query);
  EXPECT_EQ(url->fragment(), expected.fragment);
  EXPECT_FALSE(url->isFileUrl());
  // Adding items must encode the blank in "a b" as %20, give the valueless item no '=', and leave
  // path, fragment and the missing host alone.
  const auto withItems = url->withQueryItems({{"cb", "1"}, {"a b", std::nullopt}});
  ASSERT_TRUE(withItems);
  EXPECT_EQ(withItems->query(), "cb=1&a%20b");
  EXPECT_EQ(withItems->path(), expected.path);
  EXPECT_EQ(withItems->fragment(), expected.fragment);
  EXPECT_EQ(withItems->host(), std::nullopt);
}

// The first two texts are ones parse rejects (an empty or missing authority); here the scheme is
// still lowered to "http" although the text keeps "HTTP".
INSTANTIATE_TEST_SUITE_P(
    Texts, UrlReferences,
    ::testing::Values(ReferenceCase{"http:///path/c.json?x=1#f", "http", "/path/c.json", "x=1", "f"},
                      ReferenceCase{"HTTP:/path", "http", "/path", std::nullopt, std::nullopt},
                      ReferenceCase{"example.com/c.json", std::nullopt, "example.com/c.json", std::nullopt,
                                    std::nullopt},
                      ReferenceCase{"/c.json?old#part", std::nullopt, "/c.json", "old", "part"},
                      ReferenceCase{"//example.com/c.json", std::nullopt, "/c.json", std::nullopt, std::nullopt},
                      ReferenceCase{"mailto:someone@example.com", "mailto", "someone@example.com", std::nullopt,
                                    std::nullopt}));

// parseReference must equal parse wherever parse succeeds, yet still reject a blank in text or
// host, a port above 65535, a cut or non-hex percent escape, a scheme starting with a digit, a
// backslash and a tab.
TEST(Url, ReferencesTakeWhatParseTakesAndNothingThatIsNoReference) {
  EXPECT_EQ(Url::parseReference("http://example.com/c?x#f"), Url::parse("http://example.com/c?x#f"));
  EXPECT_EQ(Url::parseReference("file:///tmp/c.json"), Url::parse("file:///tmp/c.json"));
  for (const char* text : {"", "no url", "http://exa mple.com/", "http://example.com:99999/", "a%2", "%zz",
                           "1http:/x", "c.json\\x", "tab\there"}) {
    EXPECT_FALSE(Url::parseReference(text).has_value()) << text;
  }
}

TEST(Url, AFilePathBecomesAFileUrlThatNamesItAgain) {
  // Each path holds a character that is special in a URL ('%', '#', '?', a blank, a non-ASCII
  // letter); it must be escaped so filePath returns it unchanged and no query appears.
  for (const char* path : {"/tmp/my config.json", "/tmp/100%.json", "/tmp/a#b?c.json", "/tmp/caf\u00e9.json"}) {
    const auto url = Url::fromFilePath(path);
    ASSERT_TRUE(url) << path;
    EXPECT_TRUE(url->isFileUrl());
    EXPECT_EQ(url->filePath(), path);
    EXPECT_EQ(url->query(), std::nullopt) << url->absoluteString();
  }
  // Only absolute paths become file URLs; a relative one gives nothing.
  EXPECT_EQ(Url::fromFilePath("relative/c.json"), std::nullopt);
}

// filePath percent-decodes the path (%20 becomes a blank), leaves out query and fragment, and is
// nullopt for any other scheme even when the path holds escapes.
TEST(Url, FilePathIsDecodedAndOnlyForFileUrls) {
  const auto file = Url::parse("file:///tmp/my%20config.json?cb=3#f");
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->isFileUrl());
  EXPECT_EQ(file->filePath(), "/tmp/my config.json");
  const auto remote = Url::parse("http://example.com/my%20config.json");
  ASSERT_TRUE(remote);
  EXPECT_FALSE(remote->isFileUrl());
  EXPECT_EQ(remote->filePath(), std::nullopt);
}

struct QueryCase {
  std::string label;
  std::vector<Url::QueryItem> items;
  std::optional<std::string> query;
};

class UrlQueryItems : public ::testing::TestWithParam<QueryCase> {};

// Each name and value is encoded as a whole, so '&', '=', '+', '#', '/', '?' and '%' inside one
// cannot split or end the query; only letters, digits and -._~ stay as written, and an empty list
// yields no query.
TEST_P(UrlQueryItems, EncodesEachNameAndValueAsOneComponent) {
  const auto base = Url::parse("http://example.com/path");
  ASSERT_TRUE(base);
  const auto url = base->withQueryItems(GetParam().items);
  ASSERT_TRUE(url);
  EXPECT_EQ(url->query(), GetParam().query);
}

INSTANTIATE_TEST_SUITE_P(
    Items, UrlQueryItems,
    ::testing::Values(
        QueryCase{"KeepsOrder", {{"z", "1"}, {"a", "2"}, {"m", "3"}}, "z=1&a=2&m=3"},
        QueryCase{"ItemWithoutValueHasNoEqualsSign", {{"a", "1"}, {"flag", std::nullopt}, {"b", "2"}}, "a=1&flag&b=2"},
        QueryCase{"EmptyValueKeepsEqualsSign", {{"a", ""}}, "a="},
        QueryCase{"Blank", {{"a b", "c d"}}, "a%20b=c%20d"},
        QueryCase{"AmpersandAndEquals", {{"a&b=c", "d&e=f"}}, "a%26b%3Dc=d%26e%3Df"},
        QueryCase{"PlusHashSlashQuestionPercent", {{"v", "+#/?%"}}, "v=%2B%23%2F%3F%25"},
        QueryCase{"UnreservedStay", {{"AZaz09-._~", "AZaz09-._~"}}, "AZaz09-._~=AZaz09-._~"},
        QueryCase{"Utf8Bytes", {{"n", "caf\xC3\xA9"}}, "n=caf%C3%A9"},
        QueryCase{"NoItemsNoQuery", {}, std::nullopt}),
    [](const auto& info) { return info.param.label; });

// The old query is dropped, not merged, while user, port, path and fragment pass through
// unchanged.
TEST(Url, QueryItemsReplaceTheQueryAndKeepEveryOtherPart) {
  const auto base = Url::parse("https://user@example.com:8443/a/b.json?old=1&older=2#frag");
  ASSERT_TRUE(base);
  const auto url = base->withQueryItems({{"cb", "7"}});
  ASSERT_TRUE(url);
  EXPECT_EQ(url->absoluteString(), "https://user@example.com:8443/a/b.json?cb=7#frag");
}

// Only the leading scheme and authority are swapped: copies of the old host and port later in
// path, query and fragment stay, user info stays in front of the new host, and an empty path
// before a query comes out as "/".
TEST(Url, ASchemeAndAuthorityReplacedLeaveEverythingAfterThemAsWritten) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://cdn.example.com:8443/cdn.example.com:8443/v.m3u8?o=https://cdn.example.com:8443#cdn.example.com",
       "http://localhost:8080/cdn.example.com:8443/v.m3u8?o=https://cdn.example.com:8443#cdn.example.com"},
      {"https://me:pw@cdn.example.com/a%20b", "http://me:pw@localhost:8080/a%20b"},
      {"https://[::1]:8443?q", "http://localhost:8080/?q"},
  };
  for (const auto& [text, replaced] : cases) {
    const auto url = Url::parse(text);
    ASSERT_TRUE(url) << text;
    const auto result = url->withSchemeAndAuthority("http", "localhost:8080");
    ASSERT_TRUE(result) << text;
    EXPECT_EQ(result->absoluteString(), replaced);
  }
  // A file URL, a reference with no authority and a new authority holding a blank each make
  // withSchemeAndAuthority give nothing.
  EXPECT_FALSE(Url::parse("file:///tmp/v.m3u8")->withSchemeAndAuthority("http", "localhost:8080"));
  EXPECT_FALSE(Url::parseReference("v.m3u8")->withSchemeAndAuthority("http", "localhost:8080"));
  EXPECT_FALSE(Url::parse("http://a.test/v")->withSchemeAndAuthority("http", "bad host"));
}

// Items added to a file URL appear in its text before the fragment, yet filePath still yields the
// bare path.
TEST(Url, FileUrlsKeepTheirQueryInTheText) {
  const auto base = Url::parse("file:///tmp/config.json#frag");
  ASSERT_TRUE(base);
  const auto url = base->withQueryItems({{"cb", "7"}, {"TL_APPPKGNAME", std::nullopt}});
  ASSERT_TRUE(url);
  EXPECT_EQ(url->absoluteString(), "file:///tmp/config.json?cb=7&TL_APPPKGNAME#frag");
  EXPECT_EQ(url->filePath(), "/tmp/config.json");
}

}  // namespace
