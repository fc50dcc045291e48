// The example host: plays a stream with ads through the framework, with the simulated player and
// ad engine, and prints what happens as a timeline.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "examples/demo/SampleOrigin.h"
#include "examples/demo/Timeline.h"
#include "platform/dispatch/GlobalQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UrlSession.h"
#include "platform/http/HttpServer.h"
#include "platform/media/SimulatedPlayer.h"
#include "platform/ui/View.h"
#include "tolvere/player/TolvereTVAVPlayerViewController.h"
#include "tolvere/proxy/PlayerProxyServer.h"
#include "tolvere/session/TolvereSession.h"

namespace {

// These are the command-line choices. The two optional strings stay empty unless their flags are
// given, and play then falls back to the sample origin's URLs.
struct Options {
  std::optional<std::string> stream;
  std::optional<std::string> config;
  // Both numbers are replaced only by values that positiveNumber accepts.
  double seconds = 240;
  double speed = 20;
  bool live = false;
};

const char* kUsage =
    "usage: tolvere_demo [--stream URL] [--config URL-or-file] [--seconds N] [--speed X] [--live]\n"
    "  --stream URL     play this HLS stream instead of the bundled one\n"
    "  --config SOURCE  ad configuration document: a URL, or a file\n"
    "  --seconds N      stream seconds to play (default 240)\n"
    "  --speed X        stream seconds per real second (default 20)\n"
    "  --live           play the bundled live stream with cue-point breaks\n";

// Every bad argument or unusable source ends the process here with status 1, after one prefixed
// line on stderr.
[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "tolvere_demo: %s\n", message.c_str());
  std::exit(1);
}

// Only text that std::stod reads to its very end, with a value strictly between 0 and 1e9, is
// accepted. "20" gives 20, but "20x", "0", "-3" and "inf" give nothing, and any exception from
// std::stod becomes the empty result.
std::optional<double> positiveNumber(std::string_view text) {
  try {
    std::size_t used = 0;
    double value = std::stod(std::string(text), &used);
    if (used == text.size() && value > 0 && value < 1e9) return value;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// Flags are read left to right, so a repeated flag keeps its last value, and --help exits with
// status 0 as soon as it is reached.
Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view flag = argv[i];
    // This takes the next argument as the flag's value and moves i past it, so a flag in last
    // position has no value and fails.
    auto value = [&]() -> std::string_view {
      if (i + 1 >= argc) fail(std::string(flag) + " needs a value (see --help)");
      return argv[++i];
    };
    if (flag == "--help" || flag == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (flag == "--stream") {
      options.stream = std::string(value());
    } else if (flag == "--config") {
      options.config = std::string(value());
    } else if (flag == "--seconds" || flag == "--speed") {
      auto text = value();
      auto number = positiveNumber(text);
      if (!number) fail(std::string(flag) + " takes a positive number, not \"" + std::string(text) + "\"");
      (flag == "--seconds" ? options.seconds : options.speed) = *number;
    } else if (flag == "--live") {
      options.live = true;
    } else {
      fail("unknown flag " + std::string(flag) + " (see --help)");
    }
  }
  return options;
}

// A URL as given, or a file path turned into a file URL.
std::string configSource(const std::string& text) {
  // Any text containing "://" is passed on as a URL without checks. Anything else must name an
  // existing regular file, resolved against the current directory.
  if (text.find("://") != std::string::npos) return text;
  std::error_code error;
  auto path = std::filesystem::absolute(text, error);
  if (error || !std::filesystem::is_regular_file(path)) fail("no configuration file at " + text);
  auto url = platform::Url::fromFilePath(path.string());
  if (!url) fail("no file URL for " + path.string());
  return url->absoluteString();
}

// Each alternative of the session's error variant becomes one sentence for stderr, and values
// outside the listed enumerators fall back to the generic text.
std::string describe(const tolvere::TolvereSession::Error& error) {
  if (const auto* session = std::get_if<tolvere::TolvereSession::SessionError>(&error)) {
    switch (*session) {
      case tolvere::TolvereSession::SessionError::noConfigProvided: return "no configuration was provided";
      case tolvere::TolvereSession::SessionError::proxyPortUnavailable:
        return "the stream proxy cannot listen on port " + std::to_string(tolvere::PlayerProxyServer::port) +
               "; another program may be using it";
    }
    return "unknown error";
  }
  switch (std::get<tolvere::ConfigProvider::Error>(error)) {
    case tolvere::ConfigProvider::Error::fileNotFound: return "the configuration file was not found";
    case tolvere::ConfigProvider::Error::decodeFailed: return "the configuration document does not decode";
    case tolvere::ConfigProvider::Error::uknownError: return "the configuration could not be fetched";
    case tolvere::ConfigProvider::Error::httpError: return "the configuration endpoint answered with an error status";
    case tolvere::ConfigProvider::Error::urlNotFound: return "no URL could be formed";
  }
  return "unknown error";
}

// Plays the stream; the origin, the session and the player are gone when it returns.
int play(const Options& options) {
  auto& queue = platform::MainQueue::main();
  // Speed sets how many stream seconds the main queue's clock advances per real second, and the
  // loop below compares queue.now() with options.seconds.
  queue.resetRealTime(options.speed);

  std::optional<std::string> configFile;
  // A given configuration is resolved first, so a missing file ends the run before the sample
  // origin is made.
  if (options.config) configFile = configSource(*options.config);
  demo::SampleOrigin origin;
  // --stream takes precedence over --live, and with neither flag the origin's on-demand stream is
  // played.
  std::string stream = options.stream.value_or(options.live ? origin.liveStreamUrl() : origin.vodStreamUrl());
  auto streamURL = platform::Url::parse(stream);
  if (!streamURL) fail("not a URL: " + stream);
  std::string config = configFile.value_or(origin.configUrl());

  platform::Bundle::main().bundleIdentifier = "com.example.tolvere.demo";
  platform::Bundle::main().infoDictionary["CFBundleName"] = "Tolvere Demo";

  auto controller = tolvere::TolvereTVAVPlayerViewController::create();
  auto videoView = platform::View::create(platform::Rect{0, 0, 1920, 1080});
  controller->view()->addSubview(videoView);
  auto player = platform::SimulatedPlayer::create();

  tolvere::SDKConfig settings("demo-channel", "demo-publisher", "demo-config", config, nullptr, std::nullopt);
  // The session's close callback captures this pointer by reference, so it prints through
  // whichever Timeline is assigned just below.
  std::shared_ptr<demo::Timeline> timeline;
  auto session = tolvere::TolvereSession::create(settings, [&] { timeline->print("the viewer closed the ads"); });
  session->player = tolvere::TolvereAVPlayer::create(player, videoView, controller);
  timeline = std::make_shared<demo::Timeline>(session, stdout);

  int exitCode = 0;
  bool done = false;
  // Both the failure observer and the prepare callback end the run through finish, which prints a
  // non-empty message, stores the exit code and sets done for the run loop's condition.
  auto finish = [&](int code, const std::string& message) {
    if (!message.empty()) std::fprintf(stderr, "tolvere_demo: %s\n", message.c_str());
    exitCode = code;
    done = true;
  };
  // A failure to play an item to its end stops the run with status 1, and the reason is read from
  // the notification's error entry when one is present.
  auto failure = platform::NotificationCenter::defaultCenter().addObserver(
      platform::PlayerItem::failedToPlayToEndNotification, nullptr, [&](const platform::Notification& note) {
        auto error = note.userInfo.find(platform::PlayerItem::failedToPlayToEndErrorKey);
        std::string reason = error == note.userInfo.end()
                                 ? "unknown error"
                                 : std::any_cast<platform::MediaError>(error->second).localizedDescription;
        finish(1, "the stream cannot be played: " + reason);
      });

  timeline->print("stream " + stream);
  timeline->print("configuration " + config);
  // The player is given the URL that the session hands back, not the original stream, and only
  // after session->start(). On failure nothing is started.
  session->prepareURL(*streamURL, [&](platform::Result<platform::Url, tolvere::TolvereSession::Error> result) {
    if (result.isFailure()) return finish(1, "the session cannot start: " + describe(result.error()));
    timeline->print("the player plays " + result.value().absoluteString());
    session->start();
    player->replaceCurrentItem(result.value());
    player->play();
  });

  // This is a real-time cap: 240 stream seconds at speed 20 take 12 real seconds, plus 30 seconds
  // of slack, which gives 42.
  double realLimit = options.seconds / options.speed + 30;
  queue.runUntil([&] { return done || queue.now() >= options.seconds; }, realLimit);
  // Only the real-time cap can end the loop with neither condition met, and that case is reported
  // as a timeout with status 1.
  if (!done && queue.now() < options.seconds) finish(1, "timed out");
  // On every path the session is stopped and the observer removed before the last line, which
  // reads "done" only when no failure set a non-zero code.
  session->stop();
  platform::NotificationCenter::defaultCenter().removeObserver(failure);
  timeline->print(exitCode == 0 ? "done" : "stopped");
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  // parse exits by itself on --help or a bad flag, so play receives only options that passed its
  // checks.
  const int exitCode = play(parse(argc, argv));
  // No background thread may outlive main: the static objects its work uses are destroyed after
  // main returns. Fetches still under way are dropped (the proxy answers their requests with 500),
  // a VAST answer being cut is finished, and then the stopped servers wind down.
  platform::UrlSession::shared().shutdown();
  platform::GlobalQueue::utility().shutdown();
  platform::HttpServer::waitForStoppedServers();
  return exitCode;
}
