/*
 * Tests how ManifestParser reads HLS media playlists into ad break cue points and a content total.
 * Each break is placed on a scale of content seconds after its line. An EXT-X-CUE-OUT of d seconds
 * followed by s seconds of EXTINF gives timeStart s and timeEnd s−d. An EXT-X-CUE-OUT-CONT adds
 * its elapsed time to s, and a later EXT-X-CUE-IN can raise timeEnd. setPlayListData stores every
 * body but analyses only media playlists within playlistByteLimit, keeping the last results
 * otherwise. The ManifestParsed listener hears the first analysis and afterwards only
 * updateManifest calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Data.h"
#include "tolvere/manifest/ManifestParser.h"
#include "tolvere/playback/VideoType.h"

using platform::dataFromString;
using tolvere::CuePoint;
using tolvere::ManifestParser;

namespace {

using Span = std::pair<double, double>;  // timeStart, timeEnd

std::vector<Span> spans(const ManifestParser::CuePoints& points) {
  std::vector<Span> result;
  for (const auto& point : points) {
    // Every point these tests produce must be a break start.
    EXPECT_EQ(point->type(), CuePoint::CuePointType::startAdd);
    result.emplace_back(point->timeStart, point->timeEnd);
  }
  return result;
}

// A media playlist from its lines after the header.
platform::Data media(const std::string& lines) { return dataFromString("#EXTM3U\n" + lines); }

// One analysis case: `what` names it in failure output, `starts` lists the expected spans, and
// `total` is the expected timeCounter.
struct CueCase {
  const char* what;
  std::string lines;
  std::vector<Span> starts;
  double total;
};

void PrintTo(const CueCase& param, std::ostream* out) { *out << param.what; }

class CueAnalysis : public ::testing::TestWithParam<CueCase> {};

TEST_P(CueAnalysis, FindsBreakStartsOnTheScaleOfContentAfterThem) {
  ManifestParser parser;
  parser.setPlayListData(media(GetParam().lines));
  ASSERT_TRUE(parser.cuePoints().has_value());
  EXPECT_EQ(spans(*parser.cuePoints()), GetParam().starts) << GetParam().what;
  // timeCounter is the sum of the readable, non-negative EXTINF durations.
  EXPECT_DOUBLE_EQ(parser.timeCounter(), GetParam().total) << GetParam().what;
}

// Only a number right after the colon counts. " 6" and "t6" read as 0, a negative duration adds
// nothing, and a missing comma is accepted.
INSTANTIATE_TEST_SUITE_P(
    Segments, CueAnalysis,
    ::testing::Values(CueCase{"duration and comma", "#EXTINF:6.006,\na.ts\n", {}, 6.006},
                      CueCase{"duration and title", "#EXTINF:6.006,Title 7\na.ts\n", {}, 6.006},
                      CueCase{"no comma", "#EXTINF:4\na.ts\n#EXTINF:2.5\nb.ts\n", {}, 6.5},
                      CueCase{"letters first", "#EXTINF:t6,\na.ts\n#EXTINF:6,\nb.ts\n", {}, 6},
                      CueCase{"blank before the number", "#EXTINF: 6,\na.ts\n", {}, 0},
                      CueCase{"negative counts nothing", "#EXTINF:-4,\na.ts\n#EXTINF:6,\nb.ts\n", {}, 6},
                      CueCase{"no segments", "#EXT-X-TARGETDURATION:6\n", {}, 0}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

const std::string threeSegments = "#EXTINF:6,\na.ts\n#EXTINF:6,\nb.ts\n#EXTINF:6,\nc.ts\n";

// All commas are dropped before reading, so "3,0" reads 30. "DURATION=30" and a missing value read
// as 0, giving timeEnd equal to timeStart. With no segments after the line, the start is 0 and the
// end is -10.
INSTANTIATE_TEST_SUITE_P(
    CueOut, CueAnalysis,
    ::testing::Values(CueCase{"30 s before three segments", "#EXT-X-CUE-OUT:30\n" + threeSegments, {{18, -12}}, 18},
                      CueCase{"trailing comma", "#EXT-X-CUE-OUT:30.000,\n" + threeSegments, {{18, -12}}, 18},
                      CueCase{"commas anywhere", "#EXT-X-CUE-OUT:3,0\n" + threeSegments, {{18, -12}}, 18},
                      CueCase{"DURATION= form reads 0", "#EXT-X-CUE-OUT:DURATION=30\n" + threeSegments, {{18, 18}}, 18},
                      CueCase{"no data", "#EXT-X-CUE-OUT\n" + threeSegments, {{18, 18}}, 18},
                      CueCase{"at the end", threeSegments + "#EXT-X-CUE-OUT:10\n", {{0, -10}}, 18}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// 20 seconds of content follow each running-break line.
const std::string twentySeconds = "#EXTINF:10,\na.ts\n#EXTINF:10,\nb.ts\n";

// ElapsedTime and Duration are found by name in comma-separated parts, or as the first two
// slash-separated numbers. For 10/30 with 20 s after, the start is 20+10=30 and the end is
// 30−30=0. A single comma selects the named form, and in "10/30," nothing is named, so both read
// 0. A later unreadable ElapsedTime resets it to 0.
INSTANTIATE_TEST_SUITE_P(
    CueOutCont, CueAnalysis,
    ::testing::Values(
        CueCase{"named parts", "#EXT-X-CUE-OUT-CONT:ElapsedTime=10,Duration=30\n" + twentySeconds, {{30, 0}}, 20},
        CueCase{"named parts in any order among others",
                "#EXT-X-CUE-OUT-CONT:SCTE35=/DA0,Duration=30,ElapsedTime=10\n" + twentySeconds, {{30, 0}}, 20},
        CueCase{"slash form", "#EXT-X-CUE-OUT-CONT:10/30\n" + twentySeconds, {{30, 0}}, 20},
        CueCase{"slash form ignores further parts", "#EXT-X-CUE-OUT-CONT:10/30/99\n" + twentySeconds, {{30, 0}}, 20},
        CueCase{"slash form with an unreadable duration", "#EXT-X-CUE-OUT-CONT:10/x\n" + twentySeconds, {{30, 30}}, 20},
        CueCase{"neither form", "#EXT-X-CUE-OUT-CONT:whatever\n" + twentySeconds, {{20, 20}}, 20},
        CueCase{"no data", "#EXT-X-CUE-OUT-CONT\n" + twentySeconds, {{20, 20}}, 20},
        CueCase{"a later unreadable match overwrites",
                "#EXT-X-CUE-OUT-CONT:ElapsedTime=10,ElapsedTime=x,Duration=30\n" + twentySeconds, {{20, -10}}, 20},
        CueCase{"a part naming both tests both",
                "#EXT-X-CUE-OUT-CONT:ElapsedTime=Duration=5,x\n" + twentySeconds, {{20, 20}}, 20},
        CueCase{"one comma makes the comma form", "#EXT-X-CUE-OUT-CONT:10/30,\n" + twentySeconds, {{20, 20}}, 20}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Starts are kept in the order met walking back from the end. A start in the same second as the
// last kept one is dropped, so 18 and 18 fall behind 18.5. Each start is compared only with the
// last kept start, so 30.5 survives next to 30 because 18 came between them. Starts exactly 1 s
// apart both stay.
INSTANTIATE_TEST_SUITE_P(
    StartList, CueAnalysis,
    ::testing::Values(
        CueCase{"one break's lines collapse into the last in the document",
                "#EXT-X-CUE-OUT:30\n#EXTINF:6,\na.ts\n"
                "#EXT-X-CUE-OUT-CONT:ElapsedTime=6,Duration=30\n#EXTINF:6,\nb.ts\n"
                "#EXT-X-CUE-OUT-CONT:ElapsedTime=12.5,Duration=31\n#EXTINF:6,\nc.ts\n",
                {{18.5, -12.5}},
                18},
        CueCase{"two breaks within one whole second keep the first met",
                "#EXT-X-CUE-OUT:10\n#EXT-X-CUE-OUT:20\n#EXTINF:6.5,\na.ts\n", {{6.5, -13.5}}, 6.5},
        CueCase{"only the last kept start is compared",
                "#EXT-X-CUE-OUT-CONT:ElapsedTime=24.5,Duration=30\n#EXT-X-CUE-OUT:10\n"
                "#EXT-X-CUE-OUT-CONT:ElapsedTime=12,Duration=30\n" + threeSegments,
                {{30, 0}, {18, 8}, {42.5, 12.5}},
                18},
        CueCase{"a start within the second of a kept start that is not the last is kept again",
                "#EXT-X-CUE-OUT-CONT:ElapsedTime=12.5,Duration=30\n#EXT-X-CUE-OUT:10\n"
                "#EXT-X-CUE-OUT-CONT:ElapsedTime=12,Duration=30\n" + threeSegments,
                {{30, 0}, {18, 8}, {30.5, 0.5}},
                18},
        CueCase{"breaks a second apart stay apart",
                "#EXT-X-CUE-OUT:5\n#EXTINF:1,\na.ts\n#EXT-X-CUE-OUT:5\n#EXTINF:1,\nb.ts\n", {{1, -4}, {2, -3}}, 2}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// timeEnd is raised to the position of the nearest CUE-IN at or after the start, but only when
// that position is above the computed end. For CUE-OUT:30 at 18, a CUE-IN at 6 turns −12 into 6.
// For CUE-OUT:30 at 50, a CUE-IN at 10 leaves 20. For CUE-OUT:-10 at 12, the end of 22 stays.
INSTANTIATE_TEST_SUITE_P(
    CueIn, CueAnalysis,
    ::testing::Values(
        CueCase{"12 s after a 30 s break ends it there",
                "#EXT-X-CUE-OUT:30\n#EXTINF:6,\na.ts\n#EXTINF:6,\nb.ts\n#EXT-X-CUE-IN\n#EXTINF:6,\nc.ts\n", {{18, 6}}, 18},
        CueCase{"40 s after a 30 s break leaves its end",
                "#EXT-X-CUE-OUT:30\n#EXTINF:10,\na\n#EXTINF:10,\nb\n#EXTINF:10,\nc\n#EXTINF:10,\nd\n"
                "#EXT-X-CUE-IN\n#EXTINF:10,\ne\n",
                {{50, 20}},
                50},
        CueCase{"the nearest after the start wins",
                "#EXT-X-CUE-OUT:30\n#EXTINF:6,\na\n#EXT-X-CUE-IN\n#EXTINF:6,\nb\n#EXT-X-CUE-IN\n#EXTINF:6,\nc\n",
                {{18, 12}},
                18},
        CueCase{"right at the start", "#EXT-X-CUE-OUT:30\n#EXT-X-CUE-IN\n" + threeSegments, {{18, 18}}, 18},
        CueCase{"before the start is not its end",
                "#EXT-X-CUE-IN\n#EXTINF:6,\na\n#EXT-X-CUE-OUT:30\n#EXTINF:6,\nb\n", {{6, -24}}, 12},
        CueCase{"each break its own",
                "#EXT-X-CUE-OUT:10\n#EXTINF:4,\na\n#EXT-X-CUE-IN\n#EXTINF:20,\nb\n"
                "#EXT-X-CUE-OUT:10\n#EXTINF:8,\nc\n#EXT-X-CUE-IN\n#EXTINF:2,\nd\n",
                {{10, 2}, {34, 30}},
                34},
        CueCase{"a break that ends before it starts takes no end",
                "#EXT-X-CUE-OUT:-10\n#EXTINF:6,\na\n#EXT-X-CUE-IN\n#EXTINF:6,\nb\n", {{12, 22}}, 12}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(CueAnalysis, NumbersBeyondADoubleStayOrderly) {
  ManifestParser parser;
  // The 1e999 segment makes every earlier position infinite. The second CONT then gets start inf
  // and end inf−inf, which is NaN. The first CONT repeats an infinite start and is dropped. The
  // CUE-OUT keeps its end at 6−inf.
  parser.setPlayListData(media("#EXT-X-CUE-OUT-CONT:ElapsedTime=1e999,Duration=1\n"
                               "#EXT-X-CUE-OUT-CONT:ElapsedTime=1e999,Duration=1e999\n#EXT-X-CUE-IN\n"
                               "#EXTINF:1e999,\na.ts\n#EXT-X-CUE-OUT:1e999\n#EXTINF:6,\nb.ts\n"));
  const auto points = spans(*parser.cuePoints());
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0], (Span{6, -std::numeric_limits<double>::infinity()}));
  EXPECT_TRUE(std::isinf(points[1].first));
  EXPECT_TRUE(std::isnan(points[1].second));
  EXPECT_TRUE(std::isinf(parser.timeCounter()));
}

struct Heard {
  std::vector<ManifestParser::CuePoints> lists;
  std::vector<double> totals;
};

// The returned listener holds `heard` by reference, so `heard` must outlive the parser's use of
// it.
ManifestParser::ManifestParsed recordInto(Heard& heard) {
  return [&heard](const ManifestParser::CuePoints& points, double total) {
    heard.lists.push_back(points);
    heard.totals.push_back(total);
  };
}

const std::string firstPlaylist = "#EXT-X-CUE-OUT:30\n" + threeSegments;
// The break sits before 6+18=24 s of content, so it reads as (24, 24−20=4).
const std::string secondPlaylist = "#EXT-X-CUE-OUT:20\n#EXTINF:6,\nd.ts\n" + threeSegments;

TEST(ManifestParsed, HearsTheFirstMediaPlaylistThenOnlyUpdates) {
  ManifestParser parser;
  Heard heard;
  parser.setManifestParsed(recordInto(heard));
  parser.setPlayListData(media(firstPlaylist));
  ASSERT_EQ(heard.lists.size(), 1u);
  EXPECT_EQ(spans(heard.lists[0]), (std::vector<Span>{{18, -12}}));
  EXPECT_EQ(heard.totals[0], 18);
  EXPECT_EQ(heard.lists[0], *parser.cuePoints()) << "the listener shares the analysis's point objects";

  parser.setPlayListData(media(secondPlaylist));
  // Later playlists update the results silently; only updateManifest reports them.
  EXPECT_EQ(heard.lists.size(), 1u);
  EXPECT_EQ(spans(*parser.cuePoints()), (std::vector<Span>{{24, 4}}));

  parser.updateManifest();
  ASSERT_EQ(heard.lists.size(), 2u);
  EXPECT_EQ(spans(heard.lists[1]), (std::vector<Span>{{24, 4}}));
  EXPECT_EQ(heard.totals[1], 24);
}

TEST(ManifestParsed, UpdateBeforeAnyMediaPlaylistDoesNothing) {
  ManifestParser parser;
  Heard heard;
  parser.setManifestParsed(recordInto(heard));
  parser.updateManifest();
  // A master playlist is not analysed, so there is still nothing to report.
  parser.setPlayListData(dataFromString("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n"));
  parser.updateManifest();
  EXPECT_TRUE(heard.lists.empty());
  EXPECT_FALSE(parser.cuePoints().has_value());
}

TEST(ManifestParsed, AFirstPlaylistWithoutListenerIsLearntAtTheNextUpdate) {
  ManifestParser parser;
  parser.setPlayListData(media(threeSegments));
  Heard heard;
  // Setting a listener does not report the existing analysis.
  parser.setManifestParsed(recordInto(heard));
  EXPECT_TRUE(heard.lists.empty());
  parser.updateManifest();
  ASSERT_EQ(heard.lists.size(), 1u);
  EXPECT_TRUE(heard.lists[0].empty());
  EXPECT_EQ(heard.totals[0], 18);
}

TEST(ManifestParsed, AListenerMayReplaceItselfWhileHearing) {
  auto parser = ManifestParser::create();
  int firstCalls = 0;
  int secondCalls = 0;
  parser->setManifestParsed([&](const ManifestParser::CuePoints&, double) {
    ++firstCalls;
    // Replacing the listener from inside its own call takes effect for the next report.
    parser->setManifestParsed([&](const ManifestParser::CuePoints&, double) { ++secondCalls; });
  });
  parser->setPlayListData(media(firstPlaylist));
  parser->updateManifest();
  EXPECT_EQ(firstCalls, 1);
  EXPECT_EQ(secondCalls, 1);
}

TEST(PlayListData, BodiesThatAreNoMediaPlaylistChangeNothingElse) {
  ManifestParser parser;
  parser.setPlayListData(media(firstPlaylist));
  const auto points = *parser.cuePoints();
  // A master playlist, a short binary body and an empty body are each stored as the body but leave
  // the earlier cue points and total unchanged.
  for (const auto& body : {std::string("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n"), std::string("\x47\x40\x11"),
                           std::string()}) {
    parser.setPlayListData(dataFromString(body));
    EXPECT_EQ(parser.playListData(), dataFromString(body));
    EXPECT_EQ(*parser.cuePoints(), points);
    EXPECT_EQ(parser.timeCounter(), 18);
  }
}

// `firstPlaylist` ended by the end tag, padded by a long comment to exactly `size` bytes.
platform::Data firstPlaylistOfSize(std::size_t size) {
  // The caller must give a size of at least the head, one '#', and the tail. The head ends with a
  // line break, so the '#' turns the 'x' filler into one comment line, and the tail's leading line
  // break ends it.
  const auto head = media(firstPlaylist);
  const std::string tail = "\n#EXT-X-ENDLIST\n";
  platform::Data body(size, 'x');
  std::copy(head.begin(), head.end(), body.begin());
  body[head.size()] = '#';
  std::copy(tail.begin(), tail.end(), body.end() - static_cast<std::ptrdiff_t>(tail.size()));
  return body;
}

TEST(PlayListData, ABodyOverTheSizeLimitIsNotAnalysed) {
  const auto atLimit = firstPlaylistOfSize(ManifestParser::playlistByteLimit);
  // The end tag marks the body as VOD, while a body one byte longer is not classified at all.
  EXPECT_EQ(ManifestParser::checkVideoType(atLimit), tolvere::VideoType::vod);
  ManifestParser parser;
  parser.setPlayListData(atLimit);
  EXPECT_EQ(spans(*parser.cuePoints()), (std::vector<Span>{{18, -12}}));

  const auto overLimit = firstPlaylistOfSize(ManifestParser::playlistByteLimit + 1);
  EXPECT_EQ(ManifestParser::checkVideoType(overLimit), std::nullopt);
  Heard heard;
  ManifestParser fresh;
  fresh.setManifestParsed(recordInto(heard));
  fresh.setPlayListData(overLimit);
  EXPECT_FALSE(fresh.cuePoints().has_value());
  EXPECT_TRUE(heard.lists.empty());

  parser.setPlayListData(media(secondPlaylist));
  const auto points = *parser.cuePoints();
  parser.setPlayListData(overLimit);
  EXPECT_EQ(parser.playListData(), overLimit);
  EXPECT_EQ(*parser.cuePoints(), points) << "the results of the last playlist analysed stay";
  // 24 comes from secondPlaylist, the last analysed body.
  EXPECT_EQ(parser.timeCounter(), 24);
}

TEST(PlayListData, TheSameBodyAgainIsAnalysedAgain) {
  ManifestParser parser;
  parser.setPlayListData(media(firstPlaylist));
  const auto before = *parser.cuePoints();
  parser.setPlayListData(media(firstPlaylist));
  ASSERT_EQ(parser.cuePoints()->size(), 1u);
  // Pointer inequality shows that a fresh analysis made new point objects even though the spans
  // are equal.
  EXPECT_NE(parser.cuePoints()->front(), before.front());
  EXPECT_EQ(spans(*parser.cuePoints()), spans(before));
}

// A live playlist of about 2 MB, a 30 s break every 50th segment, its lines ended by `lineEnd`:
// large enough that a line end searched for over the rest of the body would run out the limit.
std::string livePlaylistEndedBy(std::string_view lineEnd) {
  // 40000 segments with a break every 50 give 800 breaks. Each CUE-IN follows 5 segments of 6 s,
  // exactly the 30 s duration. There is no end tag, so the playlist reads as live.
  std::string text = "#EXTM3U";
  for (int segment = 0; segment < 40000; ++segment) {
    // Each line is preceded by its line end, and the final append ends the last line.
    if (segment % 50 == 0) text.append(lineEnd).append("#EXT-X-CUE-OUT:30");
    if (segment % 50 == 5) text.append(lineEnd).append("#EXT-X-CUE-IN");
    text.append(lineEnd).append("#EXTINF:6,");
    text.append(lineEnd).append("https://cdn.example.com/live/segment_" + std::to_string(segment) + ".ts");
  }
  return text.append(lineEnd);
}

class PlaylistLineEnds : public ::testing::TestWithParam<std::string_view> {};

TEST_P(PlaylistLineEnds, AreAnalysedAsTheSamePlaylistWithLF) {
  const auto withLf = dataFromString(livePlaylistEndedBy("\n"));
  const auto body = dataFromString(livePlaylistEndedBy(GetParam()));
  ManifestParser expected;
  expected.setPlayListData(withLf);
  // The LF analysis serves as the reference that the CR and CRLF bodies must match exactly.
  ASSERT_EQ(expected.cuePoints()->size(), 800u);

  EXPECT_EQ(ManifestParser::checkVideoType(body), tolvere::VideoType::live);
  ManifestParser parser;
  parser.setPlayListData(body);
  ASSERT_TRUE(parser.cuePoints().has_value());
  EXPECT_EQ(spans(*parser.cuePoints()), spans(*expected.cuePoints()));
  EXPECT_EQ(parser.timeCounter(), expected.timeCounter());
}

TEST_P(PlaylistLineEnds, LeadAMasterBackToTheProxy) {
  const std::string lines = livePlaylistEndedBy(GetParam());
  // The variant URI has no line end after it, so a last unterminated line is still rewritten.
  const std::string variant = "#EXT-X-STREAM-INF:BANDWIDTH=1" + std::string(GetParam()) + "http://origin:81/v.m3u8";
  const auto rewritten = ManifestParser::updateMasterManifest("origin:81", dataFromString(lines + variant), "localhost:8080");
  // The playlist text before the variant contains no "origin:81" and keeps its length, so
  // everything after that length is the rewritten variant.
  EXPECT_EQ(platform::stringFromData(rewritten).substr(lines.size()),
            "#EXT-X-STREAM-INF:BANDWIDTH=1" + std::string(GetParam()) + "http://localhost:8080/v.m3u8");
}

std::string lineEndName(const ::testing::TestParamInfo<std::string_view>& info) {
  // Only CRLF and CR are instantiated, so any other value is named CR.
  return info.param == "\r\n" ? "CRLF" : "CR";
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlaylistLineEnds, ::testing::Values(std::string_view("\r\n"), std::string_view("\r")),
                         lineEndName);

}  // namespace
