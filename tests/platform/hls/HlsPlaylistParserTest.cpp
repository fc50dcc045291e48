/*
 * Checks HlsPlaylistParser on texts held in memory. A parse gives either a media result with its
 * tag entries, a master result, or an error, and the static canBePlaylist and isMasterPlaylist
 * checks must agree with it. Entries are compared forwards and backwards and must match across LF,
 * CRLF and CR line ends. Further cases cover the exact #EXTM3U header, variant tags that mark a
 * master, and time limits that are already spent or as large as the type allows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/hls/HlsPlaylistParser.h"

using namespace std::string_literals;
using namespace std::string_view_literals;

namespace platform {
// Shows an entry as its name, or "(no name)", and its data, so mismatched entries read clearly in
// failures.
void PrintTo(const HlsTagEntry& entry, std::ostream* out) {
  *out << (entry.name ? *entry.name : "(no name)") << " | " << ::testing::PrintToString(entry.data);
}
}  // namespace platform

using platform::HlsParseResult;
using platform::HlsPlaylistParser;
using platform::HlsTagEntry;

namespace {

// A parse of a text, with the bytes that its entries view.
struct Parsed {
  // Members are initialised in declaration order, so body is built before parse reads it;
  // declaring result first would hand parse an unbuilt Data.
  explicit Parsed(const std::string& text, std::chrono::nanoseconds timeLimit = HlsPlaylistParser::defaultTimeLimit)
      : body(platform::dataFromString(text)), result(HlsPlaylistParser().parse(body, timeLimit)) {}

  const platform::Data body;
  const HlsParseResult result;
};

// Shorthand for expected entries: tag gives a named one, untagged one with no name, and both
// default to empty data.
HlsTagEntry tag(std::string_view name, std::string_view data = {}) { return {name, data}; }
HlsTagEntry untagged(std::string_view data = {}) { return {std::nullopt, data}; }

struct EntriesCase {
  const char* what;
  std::string text;
  std::vector<HlsTagEntry> entries;
};

void PrintTo(const EntriesCase& param, std::ostream* out) { *out << param.what; }

class MediaEntries : public ::testing::TestWithParam<EntriesCase> {};

TEST_P(MediaEntries, ComeInDocumentOrderWithTheirNameAndData) {
  const Parsed parsed(GetParam().text);
  const auto& entries = parsed.result.entries();
  ASSERT_TRUE(parsed.result.isMedia()) << GetParam().what;
  EXPECT_EQ(std::vector<HlsTagEntry>(entries.begin(), entries.end()), GetParam().entries) << GetParam().what;
  std::vector<HlsTagEntry> backwards;
  // Steps the iterator backwards from end() and then reverses, so the backward walk must visit
  // exactly the entries of the forward walk.
  for (auto at = entries.end(); at != entries.begin();) backwards.push_back(*--at);
  std::reverse(backwards.begin(), backwards.end());
  EXPECT_EQ(backwards, GetParam().entries) << GetParam().what << ": read from the end";
  EXPECT_EQ(entries.back(), GetParam().entries.back()) << GetParam().what;
  // Every media case must also pass the quick canBePlaylist check.
  EXPECT_TRUE(HlsPlaylistParser::canBePlaylist(platform::dataFromString(GetParam().text))) << GetParam().what;
}

// The expectations set the rules: a tag's data runs from its first colon to the line end, an empty
// data is the same as none, a URI or comment line becomes an untagged entry holding the text after
// its first colon ("//origin/a.ts", " kept") or nothing, blank lines give no entry, and a leading
// byte-order mark is skipped.
INSTANTIATE_TEST_SUITE_P(
    Lines, MediaEntries,
    ::testing::Values(
        EntriesCase{"header only, no line end", "#EXTM3U", {tag("#EXTM3U")}},
        EntriesCase{"tags, URI and end",
                    "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6.006,Title\nseg1.ts\n#EXT-X-ENDLIST\n",
                    {tag("#EXTM3U"), tag("#EXT-X-TARGETDURATION", "6"), tag("#EXTINF", "6.006,Title"), untagged(),
                     tag("#EXT-X-ENDLIST")}},
        EntriesCase{"data runs from the first colon to the line end",
                    "#EXTM3U\n#EXT-X-CUE-OUT-CONT:ElapsedTime=1:2,x\n#EXT-X-CUE-IN:\n",
                    {tag("#EXTM3U"), tag("#EXT-X-CUE-OUT-CONT", "ElapsedTime=1:2,x"), tag("#EXT-X-CUE-IN")}},
        EntriesCase{"URI and comment lines have no name",
                    "#EXTM3U\nhttp://origin/a.ts\n# note: kept\n#EXTRA-TAG:1\n",
                    {tag("#EXTM3U"), untagged("//origin/a.ts"), untagged(" kept"), tag("#EXTRA-TAG", "1")}},
        EntriesCase{"tag names are case-sensitive", "#EXTM3U\n#ext-x-endlist\n", {tag("#EXTM3U"), untagged()}},
        EntriesCase{"CRLF", "#EXTM3U\r\n#EXTINF:4,\r\na.ts\r\n", {tag("#EXTM3U"), tag("#EXTINF", "4,"), untagged()}},
        EntriesCase{"CR alone", "#EXTM3U\r#EXTINF:4,\ra.ts\r", {tag("#EXTM3U"), tag("#EXTINF", "4,"), untagged()}},
        EntriesCase{"mixed line ends and blank lines",
                    "#EXTM3U\n\n#EXTINF:4,\r\r\n\r\n#EXT-X-ENDLIST:x\n\n",
                    {tag("#EXTM3U"), tag("#EXTINF", "4,"), tag("#EXT-X-ENDLIST", "x")}},
        EntriesCase{"byte-order mark", "\xEF\xBB\xBF#EXTM3U\n#EXT-X-ENDLIST", {tag("#EXTM3U"), tag("#EXT-X-ENDLIST")}},
        EntriesCase{"bytes that are not text stay in the data",
                    "#EXTM3U\n#EXTINF:\xFF\0x\n"s,
                    {tag("#EXTM3U"), tag("#EXTINF", "\xFF\0x"sv)}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// A playlist whose lines range from a few bytes to several kilobytes, joined by `lineEnd`.
std::string playlistJoinedBy(std::string_view lineEnd, std::string_view variantTag = {}) {
  std::string text = "#EXTM3U";
  // Lengths go 1, 4, 13, 40, 121, 364, 1093, 3280, each three times the last plus one, stopping
  // before 9841; each gives an #EXTINF line and a URI line of that many letters.
  for (std::size_t length = 1; length <= 5000; length = length * 3 + 1) {
    text.append(lineEnd).append("#EXTINF:4,").append(length, 't');
    text.append(lineEnd).append(length, 'u').append(".ts");
  }
  // With variantTag set, a variant tag and its URI come after all the long lines.
  if (!variantTag.empty()) text.append(lineEnd).append(variantTag).append(lineEnd).append("v.m3u8");
  return text.append(lineEnd);
}

std::vector<HlsTagEntry> entriesOf(const Parsed& parsed) {
  const auto& entries = parsed.result.entries();
  return {entries.begin(), entries.end()};
}

class LineEnds : public ::testing::TestWithParam<std::string_view> {};

// The LF text is the reference: CRLF and a lone CR must give the same entries in both directions.
TEST_P(LineEnds, GiveTheEntriesOfTheSamePlaylistWithLF) {
  const Parsed withLf(playlistJoinedBy("\n"));
  const Parsed parsed(playlistJoinedBy(GetParam()));
  ASSERT_TRUE(parsed.result.isMedia());
  EXPECT_EQ(entriesOf(parsed), entriesOf(withLf));
  std::vector<HlsTagEntry> backwards;
  const auto& entries = parsed.result.entries();
  for (auto at = entries.end(); at != entries.begin();) backwards.push_back(*--at);
  std::reverse(backwards.begin(), backwards.end());
  EXPECT_EQ(backwards, entriesOf(withLf)) << "read from the end";
}

// The variant tag follows several kilobytes of lines, so master detection must look past them,
// both in a full parse and in the static check.
TEST_P(LineEnds, FindAVariantTagAfterLongLines) {
  const auto master = platform::dataFromString(playlistJoinedBy(GetParam(), "#EXT-X-STREAM-INF:BANDWIDTH=1"));
  EXPECT_TRUE(HlsPlaylistParser().parse(master).isMaster());
  EXPECT_TRUE(HlsPlaylistParser::isMasterPlaylist(master));
}

std::string lineEndName(const ::testing::TestParamInfo<std::string_view>& info) {
  // Any line end other than LF or CRLF is named CR.
  return info.param == "\n" ? "LF" : info.param == "\r\n" ? "CRLF" : "CR";
}

INSTANTIATE_TEST_SUITE_P(Kinds, LineEnds, ::testing::Values("\n"sv, "\r\n"sv, "\r"sv), lineEndName);

struct KindCase {
  const char* what;
  std::string text;
  bool master;
};

void PrintTo(const KindCase& param, std::ostream* out) { *out << param.what; }

class PlaylistKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(PlaylistKind, IsMasterOnlyWithAVariantStreamTag) {
  const Parsed parsed(GetParam().text);
  const auto& result = parsed.result;
  EXPECT_EQ(result.isMaster(), GetParam().master) << GetParam().what;
  EXPECT_EQ(result.isMedia(), !GetParam().master) << GetParam().what;
  EXPECT_EQ(HlsPlaylistParser::isMasterPlaylist(platform::dataFromString(GetParam().text)), GetParam().master)
      << GetParam().what;
  // A master result carries no entries.
  if (GetParam().master) {
    EXPECT_TRUE(result.entries().empty());
  }
}

// The tag must be the whole name at the start of a line: #EXT-X-STREAM-INFO, a comment holding the
// name, or a URI containing it give media, while an I-frame variant alone already makes a master.
INSTANTIATE_TEST_SUITE_P(
    Tags, PlaylistKind,
    ::testing::Values(
        KindCase{"stream variant", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nlow.m3u8\n", true},
        KindCase{"I-frame variant only", "#EXTM3U\r\n#EXT-X-I-FRAME-STREAM-INF:URI=\"i.m3u8\"\r\n", true},
        KindCase{"variant after media tags", "#EXTM3U\n#EXTINF:4,\na.ts\n#EXT-X-STREAM-INF\nb.m3u8\n", true},
        KindCase{"longer tag name", "#EXTM3U\n#EXT-X-STREAM-INFO:1\n", false},
        KindCase{"in a comment", "#EXTM3U\n# #EXT-X-STREAM-INF:1\n", false},
        KindCase{"in a URI", "#EXTM3U\nx#EXT-X-STREAM-INF\n", false}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

class NotAPlaylist : public ::testing::TestWithParam<std::string> {};

// Each text must be refused by the full parse and by both quick checks.
TEST_P(NotAPlaylist, IsAnError) {
  EXPECT_EQ(Parsed(GetParam()).result.error(), HlsParseResult::Error::notAPlaylist);
  EXPECT_FALSE(HlsPlaylistParser::canBePlaylist(platform::dataFromString(GetParam())));
  EXPECT_FALSE(HlsPlaylistParser::isMasterPlaylist(platform::dataFromString(GetParam())));
}

// Only an exact #EXTM3U at the very start, after at most one whole byte-order mark and followed by
// a line end or the text's end, is taken: a longer word, a colon, a trailing blank, leading space
// or line, lower case, a doubled or partial mark, or another tag first all fail.
INSTANTIATE_TEST_SUITE_P(Headers, NotAPlaylist,
                         ::testing::Values("", "#EXTM3", "#EXTM3U8\n", "#EXTM3U:\n", "#EXTM3U \n", " #EXTM3U\n",
                                           "\n#EXTM3U\n", "#extm3u\n", "\xEF\xBB\xBF\xEF\xBB\xBF#EXTM3U\n",
                                           "\xEF\xBB#EXTM3U\n", "#EXT-X-ENDLIST\n", "\x47\x40\x00\x10"s));

TEST(HlsPlaylistParser, RejectsALargeBinarySegmentByItsFirstBytes) {
  // 4 MiB of the same non-text byte with one line end at offset 100 must be refused.
  platform::Data segment(4 << 20, 0x47);
  segment[100] = '\n';
  EXPECT_EQ(HlsPlaylistParser().parse(segment).error(), HlsParseResult::Error::notAPlaylist);
}

TEST(HlsPlaylistParser, ALimitThatHasRunOutIsATimeOut) {
  // A zero or negative limit counts as already spent: both parses return timedOut, and
  // isMasterPlaylist answers false.
  for (const auto limit : {std::chrono::nanoseconds(0), std::chrono::nanoseconds(-5)}) {
    EXPECT_EQ(Parsed("#EXTM3U\n#EXTINF:4,\na.ts\n", limit).result.error(), HlsParseResult::Error::timedOut);
    EXPECT_EQ(Parsed("#EXTM3U\n#EXT-X-STREAM-INF\nb.m3u8\n", limit).result.error(), HlsParseResult::Error::timedOut);
    EXPECT_FALSE(HlsPlaylistParser::isMasterPlaylist(platform::dataFromString("#EXTM3U\n#EXT-X-STREAM-INF\nb.m3u8\n"),
                                                     limit))
        << "a master check that runs out finds no master";
  }
}

TEST(HlsPlaylistParser, ALimitBeyondTheClockNeverRunsOut) {
  // The largest representable limit must not turn into a deadline already passed; the parse still
  // ends as media.
  EXPECT_TRUE(Parsed("#EXTM3U\n#EXTINF:4,\na.ts\n", std::chrono::nanoseconds::max()).result.isMedia());
}

}  // namespace
