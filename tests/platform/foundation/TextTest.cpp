/*
 * Tests platform::replacingAuthority, which rewrites occurrences of an origin's authority in a
 * text to a replacement authority, here localhost:8080. One parameterized suite fixes what counts
 * as a whole authority: where it may start, what may follow it, which ports count as the origin's,
 * and when references starting with // are included. Two further tests cover turning https into
 * http for replaced URLs and an origin with an empty authority.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/Text.h"

using platform::replacingAuthority;
using platform::NetworkPathReferences;
using platform::SchemeAndAuthority;
using platform::SchemeOfReplaced;

namespace {

// The origin most cases use; a case may name another through its origin field.
constexpr SchemeAndAuthority kOrigin = {"http", "cdn.example.com"};

struct AuthorityCase {
  const char* what;
  std::string text;
  std::string replaced;
  // left keeps references that start with // unchanged; the cases that pass kReferences turn them
  // on.
  NetworkPathReferences references = NetworkPathReferences::left;
  SchemeAndAuthority origin = kOrigin;
};

// Lets googletest print a failing parameter by its label instead of its raw bytes.
void PrintTo(const AuthorityCase& param, std::ostream* out) { *out << param.what; }

// Short name for replacing network-path references in the cases below.
constexpr auto kReferences = NetworkPathReferences::replaced;

class ReplacingAuthority : public ::testing::TestWithParam<AuthorityCase> {};

TEST_P(ReplacingAuthority, ReplacesOnlyAWholeAuthority) {
  EXPECT_EQ(replacingAuthority(GetParam().text, GetParam().origin, "localhost:8080", SchemeOfReplaced::kept,
                               GetParam().references),
            GetParam().replaced)
      << GetParam().what;
}

// A match starts right after ://, or, with references replaced, after // at the text start, after
// CR or LF, or opening a URI= value; it does not start mid-line or after a blank. The name must
// match exactly, case included, and end at the text end, /, ?, #, a quote, a blank, a line end or
// a port. The port must be empty or the scheme's default, 80 for http and 443 for https, so 0080
// matches but 0000080, 65616, 8443 and 80:80 do not. After an unknown scheme, only a missing port
// matches.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReplacingAuthority,
    ::testing::Values(
        AuthorityCase{"followed by a path", "http://cdn.example.com/a.m3u8", "http://localhost:8080/a.m3u8"},
        // Another port is another origin: once it became "localhost:8080:8443".
        AuthorityCase{"followed by another port", "https://cdn.example.com:8443/a", "https://cdn.example.com:8443/a"},
        AuthorityCase{"followed by another port, no path", "http://cdn.example.com:8081",
                      "http://cdn.example.com:8081"},
        AuthorityCase{"followed by its default port", "http://cdn.example.com:80/a", "http://localhost:8080/a"},
        AuthorityCase{"followed by its default port, written long", "http://cdn.example.com:0080/a",
                      "http://localhost:8080/a"},
        AuthorityCase{"followed by an empty port", "http://cdn.example.com:/a", "http://localhost:8080/a"},
        AuthorityCase{"the default port of https", "https://cdn.example.com:443/a", "https://localhost:8080/a"},
        AuthorityCase{"the default port of an upper-case scheme", "HTTP://cdn.example.com:80", "HTTP://localhost:8080"},
        AuthorityCase{"https's port after http", "http://cdn.example.com:443/a", "http://cdn.example.com:443/a"},
        AuthorityCase{"http's port after https", "https://cdn.example.com:80/a", "https://cdn.example.com:80/a"},
        AuthorityCase{"a port after an unknown scheme", "rtsp://cdn.example.com:80/a", "rtsp://cdn.example.com:80/a"},
        AuthorityCase{"no port after an unknown scheme", "rtsp://cdn.example.com/a", "rtsp://localhost:8080/a"},
        AuthorityCase{"a port too large", "http://cdn.example.com:65616/a", "http://cdn.example.com:65616/a"},
        AuthorityCase{"a port of too many digits", "http://cdn.example.com:0000080/a",
                      "http://cdn.example.com:0000080/a"},
        AuthorityCase{"two ports", "http://cdn.example.com:80:80/a", "http://cdn.example.com:80:80/a"},
        AuthorityCase{"a port that is not a number", "http://cdn.example.com:8o/a", "http://cdn.example.com:8o/a"},
        AuthorityCase{"an origin with a port, named so", "http://cdn.example.com:8443/a", "http://localhost:8080/a",
                      NetworkPathReferences::left, {"http", "cdn.example.com:8443"}},
        AuthorityCase{"an origin with a port, named without", "http://cdn.example.com/a", "http://cdn.example.com/a",
                      NetworkPathReferences::left, {"http", "cdn.example.com:8443"}},
        AuthorityCase{"an origin with its default port", "http://127.0.0.1/a?b=http://127.0.0.1:80/c",
                      "http://localhost:8080/a?b=http://localhost:8080/c", NetworkPathReferences::left,
                      {"http", "127.0.0.1:80"}},
        AuthorityCase{"an origin on IPv6", "http://[::1]:8081/a http://[::1]/b",
                      "http://localhost:8080/a http://[::1]/b",
                      NetworkPathReferences::left, {"http", "[::1]:8081"}},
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
        // Once "//localhost:8080:81/a".
        AuthorityCase{"scheme-relative with another port", "#X\n//cdn.example.com:81/a", "#X\n//cdn.example.com:81/a",
                      kReferences},
        AuthorityCase{"scheme-relative with the origin's default port", "#X\n//cdn.example.com:80/a",
                      "#X\n//localhost:8080/a", kReferences},
        AuthorityCase{"scheme-relative with the default port of another scheme", "#X\n//cdn.example.com:443/a",
                      "#X\n//cdn.example.com:443/a", kReferences},
        AuthorityCase{"scheme-relative in an https master", "#X\n//cdn.example.com:443/a", "#X\n//localhost:8080/a",
                      kReferences, {"https", "cdn.example.com"}},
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

// The origin's scheme is http, yet https URLs of a.test are replaced too, so the scheme in the
// text need not match. With plain, a replaced https in any case becomes http, and :443 drops as
// the https default. xhttps stays as written, while b.test and the longer a.test name are not
// replaced.
TEST(ReplacingAuthority, TurnsTheSecureSchemeOfReplacedAuthoritiesPlainOnRequest) {
  const std::string text =
      "https://a.test/x https://b.test/y http://a.test https://a.test.evil/z HTTPS://a.test/u Https://a.test:443/v "
      "xhttps://a.test/w";
  EXPECT_EQ(replacingAuthority(text, {"http", "a.test"}, "localhost:8080", SchemeOfReplaced::plain),
            "http://localhost:8080/x https://b.test/y http://localhost:8080 https://a.test.evil/z "
            "http://localhost:8080/u http://localhost:8080/v xhttps://localhost:8080/w");
  // Without the fourth argument, schemes keep their case and the secure s, as with
  // SchemeOfReplaced::kept.
  EXPECT_EQ(replacingAuthority(text, {"http", "a.test"}, "localhost:8080"),
            "https://localhost:8080/x https://b.test/y http://localhost:8080 https://a.test.evil/z "
            "HTTPS://localhost:8080/u Https://localhost:8080/v xhttps://localhost:8080/w");
}

TEST(ReplacingAuthority, EmptyAuthorityReplacesNothing) {
  EXPECT_EQ(replacingAuthority("http:///x", {"http", ""}, "localhost:8080"), "http:///x");
}

}  // namespace
