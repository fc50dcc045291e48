/*
 * Table-driven tests for the static ManifestParser functions. checkVideoType sorts a playlist body
 * into VOD, live or neither. updateMasterManifest rewrites the origin host in a master playlist's
 * absolute and scheme-relative URLs so they name localhost:8080 over plain http. Each
 * parameterised suite builds a Data from a string, compares the whole result, and prints the
 * case's description through PrintTo so a failure names the case. Two plain tests check that the
 * tag enums convert to and from their exact spellings, with the hash for ManifestParser::Tags and
 * without it for MyCustomTagSet.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "tolvere/manifest/ManifestParser.h"
#include "tolvere/manifest/MyCustomTagSet.h"

using platform::dataFromString;
using platform::stringFromData;
using tolvere::ManifestParser;
using tolvere::VideoType;

namespace {

// One classification case: a description for reports, the body, and the expected result. nullopt
// means the body is not taken as a media playlist at all: a master playlist, a body without the
// header, or an empty body.
struct VideoTypeCase {
  const char* what;
  std::string text;
  std::optional<VideoType> type;
};

// gtest finds this overload by argument-dependent lookup, so a failing case is printed by its
// description instead of as raw bytes.
void PrintTo(const VideoTypeCase& param, std::ostream* out) { *out << param.what; }

class CheckVideoType : public ::testing::TestWithParam<VideoTypeCase> {};

// Per the cases, trailing CR, LF and blank lines are ignored, and the last remaining line must
// begin with the upper-case end tag (data after a colon still counts). A URI or comment after the
// tag makes the playlist live, and a variant tag makes it nullopt even when the end tag is
// present.
TEST_P(CheckVideoType, FollowsTheLastEntry) {
  EXPECT_EQ(ManifestParser::checkVideoType(dataFromString(GetParam().text)), GetParam().type) << GetParam().what;
}

// A minimal media playlist that ends in the end tag with no newline; several cases append a suffix
// to it.
const std::string vodBody = "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6,\na.ts\n#EXT-X-ENDLIST";

// Test names are Case0, Case1 and so on, by index, because gtest accepts only letters, digits and
// underscores in names and the descriptions contain spaces.
INSTANTIATE_TEST_SUITE_P(
    Playlists, CheckVideoType,
    ::testing::Values(VideoTypeCase{"ends with the end tag", vodBody, VideoType::vod},
                      VideoTypeCase{"trailing LF", vodBody + "\n", VideoType::vod},
                      VideoTypeCase{"trailing CRLF and blank lines", vodBody + "\r\n\r\n\n", VideoType::vod},
                      VideoTypeCase{"end tag with data", vodBody + ":x", VideoType::vod},
                      VideoTypeCase{"no end tag", "#EXTM3U\n#EXTINF:6,\na.ts\n", VideoType::live},
                      VideoTypeCase{"URI after the end tag", vodBody + "\nb.ts\n", VideoType::live},
                      VideoTypeCase{"comment after the end tag", vodBody + "\n# done\n", VideoType::live},
                      VideoTypeCase{"lower-case end tag", "#EXTM3U\n#ext-x-endlist\n", VideoType::live},
                      VideoTypeCase{"header only", "#EXTM3U\n", VideoType::live},
                      VideoTypeCase{"master", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n#EXT-X-ENDLIST\n",
                                    std::nullopt},
                      VideoTypeCase{"no header", "#EXTINF:6,\na.ts\n#EXT-X-ENDLIST\n", std::nullopt},
                      VideoTypeCase{"empty body", "", std::nullopt}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// One rewrite case: the origin host given to updateMasterManifest, the input body, and the exact
// body expected back.
struct RewriteCase {
  const char* what;
  std::string host;
  std::string body;
  std::string rewritten;
};

void PrintTo(const RewriteCase& param, std::ostream* out) { *out << param.what; }

class UpdateMasterManifest : public ::testing::TestWithParam<RewriteCase> {};

// The proxy authority is always localhost:8080, so each expected body shows exactly where that
// string has replaced the origin's.
TEST_P(UpdateMasterManifest, LeadsVariantsBackToTheProxy) {
  const auto& param = GetParam();
  EXPECT_EQ(stringFromData(ManifestParser::updateMasterManifest(param.host, dataFromString(param.body), "localhost:8080")),
            param.rewritten)
      << param.what;
}

const std::string origin = "origin.example.com";
// A header plus a variant tag is enough for the body to count as a master playlist; each case
// appends the lines under test.
const std::string master = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n";

INSTANTIATE_TEST_SUITE_P(
    Bodies, UpdateMasterManifest,
    ::testing::Values(
        RewriteCase{"two authorities on one line", origin,
                    master + "http://origin.example.com/v.m3u8?o=http://origin.example.com\n",
                    master + "http://localhost:8080/v.m3u8?o=http://localhost:8080\n"},
        RewriteCase{"the host outside an authority stays", origin,
                    master + "http://origin.example.com/v.m3u8?o=origin.example.com\n",
                    master + "http://localhost:8080/v.m3u8?o=origin.example.com\n"},
        RewriteCase{"longer names that contain the host stay", origin,
                    master + "http://xorigin.example.com/v.m3u8\nhttp://origin.example.com.evil.net/w.m3u8\n",
                    master + "http://xorigin.example.com/v.m3u8\nhttp://origin.example.com.evil.net/w.m3u8\n"},
        RewriteCase{"secure scheme turns plain", origin, master + "https://origin.example.com/v.m3u8\n",
                    master + "http://localhost:8080/v.m3u8\n"},
        RewriteCase{"upper-case secure scheme turns plain", origin, master + "HTTPS://origin.example.com/v.m3u8\n",
                    master + "http://localhost:8080/v.m3u8\n"},
        RewriteCase{"the origin's default port", "127.0.0.1", master + "http://127.0.0.1:80/fx/media.m3u8\n",
                    master + "http://localhost:8080/fx/media.m3u8\n"},
        RewriteCase{"another port of the origin's host stays", origin,
                    master + "http://origin.example.com:8081/v.m3u8\n//origin.example.com:8081/w.m3u8\n",
                    master + "http://origin.example.com:8081/v.m3u8\n//origin.example.com:8081/w.m3u8\n"},
        RewriteCase{"host in an attribute", origin,
                    "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,URI=\"https://origin.example.com/a.m3u8\"\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n",
                    "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,URI=\"http://localhost:8080/a.m3u8\"\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n"},
        RewriteCase{"other hosts and schemes stay", origin,
                    master + "https://cdn.example.net/v.m3u8\nHTTPS://ORIGIN.EXAMPLE.COM/w.m3u8\n",
                    master + "https://cdn.example.net/v.m3u8\nHTTPS://ORIGIN.EXAMPLE.COM/w.m3u8\n"},
        RewriteCase{"relative variants stay", origin, master + "low/v.m3u8\n", master + "low/v.m3u8\n"},
        RewriteCase{"scheme-relative variants and attributes", origin,
                    "#EXTM3U\r\n#EXT-X-MEDIA:TYPE=AUDIO,URI=\"//origin.example.com/a.m3u8\"\r\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=1\r\n//origin.example.com/v.m3u8?o=//origin.example.com\r\n",
                    "#EXTM3U\r\n#EXT-X-MEDIA:TYPE=AUDIO,URI=\"//localhost:8080/a.m3u8\"\r\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=1\r\n//localhost:8080/v.m3u8?o=//origin.example.com\r\n"},
        RewriteCase{"scheme-relative longer names stay", origin,
                    master + "//origin.example.com.evil.net/v.m3u8\n//xorigin.example.com/w.m3u8\n",
                    master + "//origin.example.com.evil.net/v.m3u8\n//xorigin.example.com/w.m3u8\n"},
        RewriteCase{"empty host changes nothing", "", master + "https://x/v.m3u8\n", master + "https://x/v.m3u8\n"},
        RewriteCase{"media playlist stays", origin, "#EXTM3U\n#EXTINF:6,\nhttps://origin.example.com/a.ts\n",
                    "#EXTM3U\n#EXTINF:6,\nhttps://origin.example.com/a.ts\n"},
        RewriteCase{"segment stays", origin, "\x47origin.example.com", "\x47origin.example.com"},
        RewriteCase{"master not in UTF-8 stays", origin, master + "http://origin.example.com/\xFF.m3u8\n",
                    master + "http://origin.example.com/\xFF.m3u8\n"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Each listed tag must round-trip through rawValue and fromRawValue with its hash. The second loop
// shows fromRawValue matches whole strings only, so it rejects a longer tag, a missing hash, lower
// case and a trailing space.
TEST(ManifestParserTags, RawValuesAreTheTagsAsWritten) {
  using Tags = ManifestParser::Tags;
  for (const auto& [tag, raw] : {std::pair{Tags::EXT_X_CUE_OUT, "#EXT-X-CUE-OUT"}, std::pair{Tags::EXTINF, "#EXTINF"},
                                 std::pair{Tags::EXT_X_ENDLIST, "#EXT-X-ENDLIST"},
                                 std::pair{Tags::EXT_X_CUE_IN, "#EXT-X-CUE-IN"}}) {
    EXPECT_EQ(tolvere::rawValue(tag), raw);
    EXPECT_EQ(tolvere::fromRawValue<Tags>(raw), tag);
  }
  for (const auto* raw : {"#EXT-X-CUE-OUT-CONT", "EXTINF", "#extinf", "#EXTINF "}) {
    EXPECT_EQ(tolvere::fromRawValue<Tags>(raw), std::nullopt) << raw;
  }
}

// This set spells the same cue tags without the hash, so the hashed spelling is not found in it.
TEST(MyCustomTagSet, RawValuesHaveNoLeadingHash) {
  using tolvere::MyCustomTagSet;
  for (const auto& [tag, raw] :
       {std::pair{MyCustomTagSet::EXT_X_CUE_IN, "EXT-X-CUE-IN"}, std::pair{MyCustomTagSet::EXT_X_CUE_OUT, "EXT-X-CUE-OUT"}}) {
    EXPECT_EQ(tolvere::rawValue(tag), raw);
    EXPECT_EQ(tolvere::fromRawValue<MyCustomTagSet>(raw), tag);
  }
  EXPECT_EQ(tolvere::fromRawValue<MyCustomTagSet>("#EXT-X-CUE-IN"), std::nullopt);
}

}  // namespace
