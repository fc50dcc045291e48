/*
 * Checks Url::resolve with relative, root-relative, parent and absolute references against a base
 * URL, comparing the absoluteString of each result.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Url.h"

struct ResolveCase {
  const char* base;
  const char* reference;
  const char* expected;
};
// Names a failing case by its reference.
void PrintTo(const ResolveCase& param, std::ostream* out) { *out << param.reference; }

class UrlResolve : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(UrlResolve, GivesTheAbsoluteUrlOfAReference) {
  auto base = platform::Url::parse(GetParam().base);
  ASSERT_TRUE(base);
  auto resolved = base->resolve(GetParam().reference);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->absoluteString(), GetParam().expected);
}

// The base's last segment and query drop out, so index.m3u8?t=1 with seg1.ts gives /v/seg1.ts. ../
// climbs from /v/ to the root, an absolute reference replaces scheme and host, and the base's port
// is kept.
INSTANTIATE_TEST_SUITE_P(
    References, UrlResolve,
    ::testing::Values(ResolveCase{"http://a.example/v/master.m3u8", "low/index.m3u8", "http://a.example/v/low/index.m3u8"},
                      ResolveCase{"http://a.example/v/index.m3u8?t=1", "seg1.ts", "http://a.example/v/seg1.ts"},
                      ResolveCase{"http://a.example/v/index.m3u8", "/root.ts?x=1", "http://a.example/root.ts?x=1"},
                      ResolveCase{"http://a.example/v/index.m3u8", "../up.ts", "http://a.example/up.ts"},
                      ResolveCase{"http://a.example/v/index.m3u8", "https://b.example/s.ts", "https://b.example/s.ts"},
                      ResolveCase{"http://localhost:8080/v/index.m3u8", "s.ts", "http://localhost:8080/v/s.ts"}));
