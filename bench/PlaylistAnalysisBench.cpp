// The playlist analysis on live playlists with ad cues (parse, backward walk, pairing), beside a
// plain memchr line count over the same bytes (the limit for anything that reads every line); the
// longest main-thread call for bodies at the size limit and beyond it; the same 4 MB playlist with
// LF, CRLF and CR line ends, each beside a memchr count of its line ends; and the rejection of a
// binary segment, which every body the proxy fetches goes through.
//   --benchmark_repetitions=5: compare the best of the five repetitions of each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/hls/HlsPlaylistParser.h"
#include "tolvere/manifest/ManifestParser.h"

namespace {

constexpr std::size_t segmentsPerBreak = 50;

// A live playlist of `segments` segments of 6.25 s with a program date on each, or of as many as
// fit in `byteBudget`; every 50th segment opens a 30 s break, continued on the next four segments
// and closed after the fifth. Durations that are exact in binary keep each break's lines on one
// start.
platform::Data livePlaylist(std::size_t segments, std::size_t byteBudget = SIZE_MAX) {
  std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:7\n#EXT-X-MEDIA-SEQUENCE:1000\n";
  std::string lines;
  for (std::size_t i = 0; i < segments; ++i) {
    lines.clear();
    const std::size_t inBreak = i % segmentsPerBreak;
    if (inBreak == 0) lines += "#EXT-X-CUE-OUT:30\n";
    if (inBreak >= 1 && inBreak <= 4) {
      constexpr const char* elapsed[] = {"", "6.250", "12.500", "18.750", "25.000"};
      lines += std::string("#EXT-X-CUE-OUT-CONT:ElapsedTime=") + elapsed[inBreak] + ",Duration=30.000\n";
    }
    if (inBreak == 5) lines += "#EXT-X-CUE-IN\n";
    lines += "#EXT-X-PROGRAM-DATE-TIME:2024-05-01T12:" + std::to_string(10 + i / 600 % 50) + ":00.000Z\n";
    lines += "#EXTINF:6.250,\nhttps://cdn.example.com/live/1080p/segment_" + std::to_string(1000 + i) + ".ts\n";
    if (text.size() + lines.size() > byteBudget) break;
    text += lines;
  }
  return platform::dataFromString(text);
}

const platform::Data& playlist(std::size_t segments) {
  static const platform::Data small = livePlaylist(1000);
  static const platform::Data large = livePlaylist(10000);
  return segments == 1000 ? small : large;
}

void setBytes(benchmark::State& state, std::size_t size) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// What the session does with each media playlist; the copy of the body into the analysis is part
// of the cost.
void BM_GetAdsRange(benchmark::State& state) {
  const auto& data = playlist(static_cast<std::size_t>(state.range(0)));
  tolvere::ManifestParser parser;
  for (auto _ : state) {
    parser.setPlayListData(data);
    benchmark::DoNotOptimize(parser.timeCounter());
  }
  if (parser.cuePoints()->size() != static_cast<std::size_t>(state.range(0)) / segmentsPerBreak) {
    state.SkipWithError("unexpected number of cue points");
  }
  setBytes(state, data.size());
}

void BM_ParseOnly(benchmark::State& state) {
  const auto& data = playlist(static_cast<std::size_t>(state.range(0)));
  const platform::HlsPlaylistParser parser;
  for (auto _ : state) benchmark::DoNotOptimize(parser.parse(data));
  setBytes(state, data.size());
}

void BM_CheckVideoType(benchmark::State& state) {
  const auto& data = playlist(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(tolvere::ManifestParser::checkVideoType(data));
  setBytes(state, data.size());
}

// Counts the lines of `data` by their last byte with memchr: the reference.
void countLineEnds(benchmark::State& state, const platform::Data& data, char lineEnd) {
  const auto* bytes = reinterpret_cast<const char*>(data.data());
  const char* const end = bytes + data.size();
  for (auto _ : state) {
    std::size_t lines = 0;
    for (const char* at = bytes; (at = static_cast<const char*>(std::memchr(at, lineEnd, end - at))) != nullptr; ++at) {
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
  setBytes(state, data.size());
}

void BM_MemchrLineCount(benchmark::State& state) {
  countLineEnds(state, playlist(static_cast<std::size_t>(state.range(0))), '\n');
}

// Bodies as large as the analysis takes, and larger.
enum class LargeBody { liveAtLimit, denseCuesAtLimit, liveOf50MB };

const platform::SharedData& largeBody(LargeBody kind) {
  constexpr std::size_t limit = tolvere::ManifestParser::playlistByteLimit;
  static const auto liveAtLimit = std::make_shared<const platform::Data>(livePlaylist(SIZE_MAX, limit));
  // One break a second: the most cue points a body at the limit can make.
  static const auto denseCuesAtLimit = [] {
    std::string text = "#EXTM3U\n";
    constexpr std::string_view unit = "#EXT-X-CUE-OUT:1\n#EXTINF:1,\n";
    while (text.size() + unit.size() <= limit) text += unit;
    return std::make_shared<const platform::Data>(platform::dataFromString(text));
  }();
  static const auto liveOf50MB = std::make_shared<const platform::Data>(livePlaylist(SIZE_MAX, std::size_t{50} << 20));
  switch (kind) {
    case LargeBody::liveAtLimit:
      return liveAtLimit;
    case LargeBody::denseCuesAtLimit:
      return denseCuesAtLimit;
    case LargeBody::liveOf50MB:
      return liveOf50MB;
  }
  return liveOf50MB;
}

// What the session does on the main thread with a body while the stream kind is undecided: the
// kind check, then the analysis (which frees the previous body's cue points). Reports the longest
// single call.
void BM_BodyArrives(benchmark::State& state) {
  const auto& body = largeBody(static_cast<LargeBody>(state.range(0)));
  tolvere::ManifestParser parser;
  parser.setPlayListData(body);
  using Clock = std::chrono::steady_clock;
  Clock::duration worst{};
  for (auto _ : state) {
    const auto started = Clock::now();
    benchmark::DoNotOptimize(tolvere::ManifestParser::checkVideoType(*body));
    const auto checked = Clock::now();
    parser.setPlayListData(body);
    const auto analysed = Clock::now();
    worst = std::max({worst, checked - started, analysed - checked});
  }
  state.counters["worstCallMs"] = std::chrono::duration<double, std::milli>(worst).count();
  state.counters["cuePoints"] = static_cast<double>(parser.cuePoints() ? parser.cuePoints()->size() : 0);
  state.counters["MB"] = static_cast<double>(body->size()) / (1 << 20);
  setBytes(state, body->size());
}

// The line ends a playlist may be written with, in the order of playlistWithLineEnds().
enum class LineEnd { lf, crlf, cr };

// A 4 MB live playlist written with the given line ends.
const platform::Data& playlistWithLineEnds(LineEnd lineEnd) {
  static const std::array<platform::Data, 3> bodies = [] {
    const platform::Data lf = livePlaylist(SIZE_MAX, std::size_t{4} << 20);
    const auto rewritten = [&lf](std::string_view end) {
      platform::Data bytes;
      bytes.reserve(lf.size() * 2);
      for (const std::uint8_t byte : lf) {
        if (byte == '\n') {
          bytes.insert(bytes.end(), end.begin(), end.end());
        } else {
          bytes.push_back(byte);
        }
      }
      return bytes;
    };
    return std::array<platform::Data, 3>{lf, rewritten("\r\n"), rewritten("\r")};
  }();
  return bodies[static_cast<std::size_t>(lineEnd)];
}

// What a playlist costs the proxy's worker (the master check of the rewrite) and the main thread
// (the kind check and the analysis), whatever its line ends.
void BM_CheckedAndAnalysed(benchmark::State& state) {
  const auto& data = playlistWithLineEnds(static_cast<LineEnd>(state.range(0)));
  tolvere::ManifestParser parser;
  for (auto _ : state) {
    benchmark::DoNotOptimize(platform::HlsPlaylistParser::isMasterPlaylist(data));
    benchmark::DoNotOptimize(tolvere::ManifestParser::checkVideoType(data));
    parser.setPlayListData(data);
  }
  if (!parser.cuePoints() || parser.cuePoints()->empty()) state.SkipWithError("the playlist was not analysed");
  setBytes(state, data.size());
}

void BM_MemchrLineEndCount(benchmark::State& state) {
  const auto lineEnd = static_cast<LineEnd>(state.range(0));
  countLineEnds(state, playlistWithLineEnds(lineEnd), lineEnd == LineEnd::cr ? '\r' : '\n');
}

// A 4 MB MPEG transport stream segment (sync byte every 188 bytes), as the proxy hands it over.
const platform::Data& segment() {
  static const platform::Data data = [] {
    platform::Data bytes(4 << 20);
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      noise = noise * 1664525u + 1013904223u;
      bytes[i] = i % 188 == 0 ? 0x47 : static_cast<std::uint8_t>(noise >> 24);
    }
    return bytes;
  }();
  return data;
}

void BM_RejectSegment(benchmark::State& state) {
  const platform::HlsPlaylistParser parser;
  for (auto _ : state) benchmark::DoNotOptimize(parser.parse(segment()));
}

void BM_CheckVideoTypeOfSegment(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tolvere::ManifestParser::checkVideoType(segment()));
}

// The analysis and the memchr line count of the same bytes side by side.
BENCHMARK(BM_GetAdsRange)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemchrLineCount)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetAdsRange)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemchrLineCount)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseOnly)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckVideoType)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BodyArrives)
    ->ArgName("body")
    ->Arg(static_cast<int>(LargeBody::liveAtLimit))
    ->Arg(static_cast<int>(LargeBody::denseCuesAtLimit))
    ->Arg(static_cast<int>(LargeBody::liveOf50MB))
    ->Unit(benchmark::kMillisecond);
// Each kind of line end beside its memchr count.
BENCHMARK(BM_CheckedAndAnalysed)->ArgName("lineEnd")->Arg(static_cast<int>(LineEnd::lf))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrLineEndCount)->ArgName("lineEnd")->Arg(static_cast<int>(LineEnd::lf))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckedAndAnalysed)->ArgName("lineEnd")->Arg(static_cast<int>(LineEnd::crlf))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrLineEndCount)->ArgName("lineEnd")->Arg(static_cast<int>(LineEnd::crlf))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckedAndAnalysed)->ArgName("lineEnd")->Arg(static_cast<int>(LineEnd::cr))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrLineEndCount)->ArgName("lineEnd")->Arg(static_cast<int>(LineEnd::cr))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RejectSegment)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_CheckVideoTypeOfSegment)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
