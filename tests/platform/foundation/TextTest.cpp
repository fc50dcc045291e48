#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/Text.h"

using platform::replacingAuthority;
using platform::NetworkPathReferences;
using platform::SchemeOfReplaced;

namespace {

struct AuthorityCase {
  const char* what;
  std::string text;
  std::string replaced;
  NetworkPathReferences references = NetworkPathReferences::left;
};

void PrintTo(const AuthorityCase& param, std::ostream* out) { *out << param.what; }

constexpr auto kReferences = NetworkPathReferences::replaced;

class ReplacingAuthority : public ::testing::TestWithParam<AuthorityCase> {};

TEST_P(ReplacingAuthority, ReplacesOnlyAWholeAuthority) {
  EXPECT_EQ(replacingAuthority(GetParam().text, "cdn.example.com", "localhost:8080", SchemeOfReplaced::kept,
                               GetParam().references),
            GetParam().replaced)
      << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReplacingAuthority,
    ::testing::Values(
        AuthorityCase{"followed by a path", "http://cdn.example.com/a.m3u8", "http://localhost:8080/a.m3u8"},
        AuthorityCase{"followed by a port", "https://cdn.example.com:8443/a", "https://localhost:8080:8443/a"},
        AuthorityCase{"followed by a query", "http://cdn.example.com?x=1", "http://localhost:8080?x=1"},
        AuthorityCase{"followed by a fragment", "http://cdn.example.com#f", "http://localhost:8080#f"},
        AuthorityCase{"at the end of the text", "http://cdn.example.com", "http://localhost:8080"},
        AuthorityCase{"in double quotes", "URI=\"http://cdn.example.com\"", "URI=\"http://localhost:8080\""},
        AuthorityCase{"in single quotes", "u='http://cdn.example.com'", "u='http://localhost:8080'"},
        AuthorityCase{"at a line end", "http://cdn.example.com\r\nx", "http://localhost:8080\r\nx"},
        AuthorityCase{"before a blank", "see http://cdn.example.com or", "see http://localhost:8080 or"},
        AuthorityCase{"a longer name before", "http://xcdn.example.com/a", "http://xcdn.example.com/a"},
        AuthorityCase{"a longer name after", "http://cdn.example.com.evil.net/a", "http://cdn.example.com.evil.net/a"},
        AuthorityCase{"a name with a dash after", "http://cdn.example.com-2/a", "http://cdn.example.com-2/a"},
        AuthorityCase{"not after a scheme", "/cdn.example.com/a?u=cdn.example.com", "/cdn.example.com/a?u=cdn.example.com"},
        AuthorityCase{"after user information", "http://me@cdn.example.com/a", "http://me@cdn.example.com/a"},
        AuthorityCase{"another case", "http://CDN.example.com/a", "http://CDN.example.com/a"},
        AuthorityCase{"several, in a query too", "http://cdn.example.com/a?u=https://cdn.example.com/b",
                      "http://localhost:8080/a?u=https://localhost:8080/b"},
        AuthorityCase{"scheme end alone", "://", "://"}, AuthorityCase{"empty text", "", ""},
        AuthorityCase{"scheme-relative, unless asked", "//cdn.example.com/a", "//cdn.example.com/a"},
        AuthorityCase{"scheme-relative at the start", "//cdn.example.com/a", "//localhost:8080/a", kReferences},
        AuthorityCase{"scheme-relative after LF", "#X\n//cdn.example.com/a", "#X\n//localhost:8080/a", kReferences},
        AuthorityCase{"scheme-relative after CR", "#X\r//cdn.example.com", "#X\r//localhost:8080", kReferences},
        AuthorityCase{"scheme-relative with a port", "#X\n//cdn.example.com:81/a", "#X\n//localhost:8080:81/a",
                      kReferences},
        AuthorityCase{"scheme-relative in URI=", "#X:URI=\"//cdn.example.com/k\",Y=1",
                      "#X:URI=\"//localhost:8080/k\",Y=1", kReferences},
        AuthorityCase{"scheme-relative in a later URI=", "#X:A=1,URI=\"//cdn.example.com/k\"",
                      "#X:A=1,URI=\"//localhost:8080/k\"", kReferences},
        AuthorityCase{"scheme-relative, a longer name after", "#X\n//cdn.example.com.evil.net/a",
                      "#X\n//cdn.example.com.evil.net/a", kReferences},
        AuthorityCase{"scheme-relative, a longer name before", "#X\n//xcdn.example.com/a", "#X\n//xcdn.example.com/a",
                      kReferences},
        AuthorityCase{"scheme-relative mid-line", "a.m3u8?u=//cdn.example.com/b", "a.m3u8?u=//cdn.example.com/b",
                      kReferences},
        AuthorityCase{"scheme-relative after a blank", "#X\n //cdn.example.com/a", "#X\n //cdn.example.com/a",
                      kReferences},
        AuthorityCase{"scheme-relative in another attribute", "#X:A=\"//cdn.example.com/k\",XURI=\"//cdn.example.com\"",
                      "#X:A=\"//cdn.example.com/k\",XURI=\"//cdn.example.com\"", kReferences},
        AuthorityCase{"both forms on one line", "//cdn.example.com/a?u=http://cdn.example.com/b",
                      "//localhost:8080/a?u=http://localhost:8080/b", kReferences}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(ReplacingAuthority, TurnsTheSecureSchemeOfReplacedAuthoritiesPlainOnRequest) {
  const std::string text = "https://a.test/x https://b.test/y http://a.test https://a.test.evil/z";
  EXPECT_EQ(replacingAuthority(text, "a.test", "localhost:8080", SchemeOfReplaced::plain),
            "http://localhost:8080/x https://b.test/y http://localhost:8080 https://a.test.evil/z");
  EXPECT_EQ(replacingAuthority(text, "a.test", "localhost:8080"),
            "https://localhost:8080/x https://b.test/y http://localhost:8080 https://a.test.evil/z");
}

TEST(ReplacingAuthority, EmptyAuthorityReplacesNothing) {
  EXPECT_EQ(replacingAuthority("http:///x", "", "localhost:8080"), "http:///x");
}

}  // namespace
