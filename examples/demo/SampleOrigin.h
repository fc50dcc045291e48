#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/http/HttpServer.h"

namespace demo {

// The bundled sample origin on 127.0.0.1 (an ephemeral port): an on-demand stream, a live stream
// whose window follows the main queue's clock and announces ad breaks with cue tags, the ad
// configuration document and VAST responses with several ads.
class SampleOrigin {
 public:
  // Listening once constructed; throws std::runtime_error when it cannot listen.
  SampleOrigin();

  std::string url(std::string_view pathAndQuery) const;
  std::string vodStreamUrl() const { return url("/vod/master.m3u8"); }
  std::string liveStreamUrl() const { return url("/live/index.m3u8"); }
  std::string configUrl() const { return url("/config.json"); }

  // Seconds of each live break and of the stream between two breaks.
  static constexpr int liveBreakSeconds = 24;
  static constexpr int liveBreakEvery = 60;

 private:
  std::optional<platform::HttpServerResponse> handle(const platform::HttpServerRequest& request) const;
  std::string livePlaylist() const;
  std::string configDocument() const;

  platform::HttpServer server_;
};

}  // namespace demo
