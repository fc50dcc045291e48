/*
 * Runs checkVideoType and updateMasterManifest from four threads at once, 200 rounds each, on
 * inputs shared read-only. Any result that differs from the single-threaded expectation bumps an
 * atomic counter, which the threads can increment without a data race. The media body must stay
 * vod and come back unchanged from the rewrite, and the master must classify as nullopt and
 * rewrite to exactly rewritten.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/foundation/Data.h"
#include "tolvere/manifest/ManifestParser.h"

using platform::dataFromString;
using tolvere::ManifestParser;

namespace {

// The proxy's workers classify and rewrite bodies several at once.
TEST(ManifestParserThreads, ClassifyAndRewriteSideBySide) {
  const auto media = dataFromString("#EXTM3U\n#EXTINF:6,\nhttp://origin/a.ts\n#EXT-X-ENDLIST\n");
  const auto master = dataFromString("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nhttps://origin/v.m3u8\n");
  const auto rewritten = dataFromString("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nhttp://localhost:8080/v.m3u8\n");
  std::atomic<int> wrong = 0;
  std::vector<std::thread> workers;
  for (int worker = 0; worker < 4; ++worker) {
    workers.emplace_back([&] {
      for (int round = 0; round < 200; ++round) {
        if (ManifestParser::checkVideoType(media) != tolvere::VideoType::vod) ++wrong;
        if (ManifestParser::checkVideoType(master).has_value()) ++wrong;
        if (ManifestParser::updateMasterManifest("origin", master, "localhost:8080") != rewritten) ++wrong;
        if (ManifestParser::updateMasterManifest("origin", media, "localhost:8080") != media) ++wrong;
      }
    });
  }
  // Joining every thread before the check makes all increments visible to the EXPECT.
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
