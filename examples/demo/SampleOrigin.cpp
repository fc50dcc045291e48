/*
 * Serves canned HTTP responses on 127.0.0.1. The constructor starts server_ with handle as its
 * callback, and handle strips the query and routes each path to a body built on demand. The live
 * playlist is rebuilt on every request from the main queue's clock, so its window and cue tags
 * advance with no stored state. The configuration document and its VAST links use the port the
 * server was given, read back through url.
 */
#include "examples/demo/SampleOrigin.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/dispatch/MainQueue.h"

namespace demo {

namespace {

// Every segment lasts this long, and livePlaylist divides the break constants by it with integer
// division: 24 / 4 = 6 and 60 / 4 = 15.
constexpr int kSegmentSeconds = 4;
constexpr int kVodSegments = 90;  // six minutes
constexpr int kLiveWindow = 6;

const char* kMpegUrl = "application/vnd.apple.mpegurl";

// One VAST inline ad of `seconds`.
std::string vastAd(const std::string& id, int seconds) {
  char duration[32];
  // Minutes and seconds of the ad: 15 gives "00:00:15" and 75 gives "00:01:15".
  std::snprintf(duration, sizeof duration, "00:%02d:%02d", seconds / 60, seconds % 60);
  return "  <Ad id=\"" + id + "\">\n    <InLine>\n      <AdSystem>Sample</AdSystem>\n      <AdTitle>" + id +
         "</AdTitle>\n      <Impression><![CDATA[http://127.0.0.1/impression]]></Impression>\n"
         "      <Creatives>\n        <Creative>\n          <Linear>\n            <Duration>" +
         duration +
         "</Duration>\n            <MediaFiles>\n              <MediaFile delivery=\"progressive\" type=\"video/mp4\" "
         "width=\"1920\" height=\"1080\"><![CDATA[http://127.0.0.1/" +
         id + ".mp4]]></MediaFile>\n            </MediaFiles>\n          </Linear>\n        </Creative>\n"
         "      </Creatives>\n    </InLine>\n  </Ad>\n";
}

std::string vast(std::initializer_list<std::pair<const char*, int>> ads) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VAST version=\"3.0\">\n";
  for (const auto& [id, seconds] : ads) text += vastAd(id, seconds);
  return text + "</VAST>\n";
}

std::string vodPlaylist() {
  std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + std::to_string(kSegmentSeconds) +
                     "\n#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-PLAYLIST-TYPE:VOD\n";
  // 90 segments of 4 s make the six minutes.
  for (int i = 0; i < kVodSegments; ++i) text += "#EXTINF:4.000,\nseg" + std::to_string(i) + ".ts\n";
  return text + "#EXT-X-ENDLIST\n";
}

platform::HttpServerResponse text(std::string body, std::string contentType) {
  return {200, platform::Data(body.begin(), body.end()), std::move(contentType)};
}

}  // namespace

SampleOrigin::SampleOrigin() : server_([this](const platform::HttpServerRequest& request) { return handle(request); }) {
  // Port 0 asks for the ephemeral port the header describes; url reads the real port back from
  // server_.
  if (!server_.start(0)) throw std::runtime_error("the sample origin cannot listen on 127.0.0.1");
}

std::string SampleOrigin::url(std::string_view pathAndQuery) const {
  return "http://127.0.0.1:" + std::to_string(server_.port()) + std::string(pathAndQuery);
}

std::string SampleOrigin::livePlaylist() const {
  // The window slides with the clock: one segment every four seconds.
  auto now = platform::MainQueue::main().now();
  // The newest segment sits six past the current four-second slot, and six segments are listed. At
  // now = 10, floor(2.5) = 2 gives newest 8 and first 3, and one more segment enters every four
  // seconds.
  long long newest = static_cast<long long>(std::floor(now / kSegmentSeconds)) + kLiveWindow;
  long long first = newest - kLiveWindow + 1;
  std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + std::to_string(kSegmentSeconds) +
                     "\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first) + "\n";
  constexpr int breakSegments = liveBreakSeconds / kSegmentSeconds;
  constexpr int cycleSegments = liveBreakEvery / kSegmentSeconds;
  for (long long sequence = first; sequence <= newest; ++sequence) {
    long long inCycle = sequence % cycleSegments;
    // With 15 segments per cycle and 6 per break, inCycle 9 opens the break, 10 to 14 report 4 to
    // 20 s elapsed, and the next 0 closes it.
    long long breakStart = cycleSegments - breakSegments;  // the break closes each cycle
    if (inCycle == breakStart) {
      text += "#EXT-X-CUE-OUT:" + std::to_string(liveBreakSeconds) + "\n";
    } else if (inCycle > breakStart) {
      text += "#EXT-X-CUE-OUT-CONT:ElapsedTime=" + std::to_string((inCycle - breakStart) * kSegmentSeconds) +
              ",Duration=" + std::to_string(liveBreakSeconds) + "\n";
    } else if (inCycle == 0 && sequence > 0) {
      // Sequence 0 has no break before it, so it gets no CUE-IN.
      text += "#EXT-X-CUE-IN\n";
    }
    text += "#EXTINF:4.000,\nseg" + std::to_string(sequence) + ".ts\n";
  }
  return text;
}

std::string SampleOrigin::configDocument() const {
  auto preroll = url("/vast/preroll.xml");
  auto midroll = url("/vast/midroll.xml");
  // The two VAST URLs are spliced between raw string pieces, so they point at this origin.
  return R"({"data": {
  "default": {
    "prerollPods": 2, "maxPrerollTime": 30,
    "midrollPods": 3, "maxMidrollTime": 40, "midrollTime": 90,
    "breakingAdsMode": "os",
    "prerollAdConfig": {"skip": true, "skipTimer": 5, "vastUrl": ")" +
         preroll + R"(", "skipDisplay": 3, "skipText": "Skip ad"},
    "midrollAdConfig": {"skip": true, "skipTimer": 6, "vastUrl": ")" +
         midroll + R"(", "skipDisplay": 2, "skipText": "Skip"},
    "stopFetchingAdsBellowXRemainingSec": 3,
    "preAdNotification": {"showTimer": true, "position": "bottom-left", "text": "Ad break in", "timerCount": 5}
  },
  "live": {"breakingAdsMode": "cue", "prerollPods": 0},
  "onDemand": {}
}})";
}

std::optional<platform::HttpServerResponse> SampleOrigin::handle(const platform::HttpServerRequest& request) const {
  // Query strings are dropped, so they never change which response is sent.
  std::string path = request.target.substr(0, request.target.find('?'));
  if (path == "/vod/master.m3u8") {
    return text("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1200000,RESOLUTION=1280x720\nlow/index.m3u8\n"
                "#EXT-X-STREAM-INF:BANDWIDTH=4500000,RESOLUTION=1920x1080\nhigh/index.m3u8\n",
                kMpegUrl);
  }
  if (path == "/vod/low/index.m3u8" || path == "/vod/high/index.m3u8") return text(vodPlaylist(), kMpegUrl);
  if (path == "/live/index.m3u8") return text(livePlaylist(), kMpegUrl);
  // Every .ts path, live or on demand, gets the same four 188-byte packets filled with the 0x47
  // sync byte.
  if (path.ends_with(".ts")) return text(std::string(188 * 4, '\x47'), "video/mp2t");
  if (path == "/config.json") return text(configDocument(), "application/json");
  if (path == "/vast/preroll.xml") return text(vast({{"preroll-a", 10}, {"preroll-b", 15}}), "application/xml");
  if (path == "/vast/midroll.xml") {
    return text(vast({{"midroll-a", 10}, {"midroll-b", 15}, {"midroll-c", 20}, {"midroll-d", 30}}), "application/xml");
  }
  // Unknown paths get an empty 404 rather than no response.
  return platform::HttpServerResponse{404, {}, "text/plain"};
}

}  // namespace demo
