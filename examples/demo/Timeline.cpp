/*
 * Prints a line stamped with the main queue clock whenever something a viewer could notice about a
 * TolvereSession changes. A repeating timer calls sample every 0.05 s. Each sample reads the
 * session, its scheduler, the ad manager's progress, the content player and the overlays on the
 * video view, and hands each reading to change. change keeps the last value per key in seen_ and
 * prints only when that value changes. A notification observer separately prints the session's
 * debug text when it changes beyond its position lines.
 */
#include "examples/demo/Timeline.h"

#include <any>
#include <cmath>
#include <sstream>
#include <vector>

#include "platform/dispatch/MainQueue.h"
#include "tolvere/ads/IMAAdsProvider.h"
#include "tolvere/log/TolvereLogs.h"

namespace demo {

namespace {

// How often the timeline looks, in stream seconds.
constexpr double kSampleEvery = 0.05;

std::string onOff(bool value, const char* on, const char* off) { return value ? on : off; }

// A skip control's title and countdown, as the viewer reads them.
std::string visibleText(const platform::View& root) {
  // Walks depth first through visible children only, so a hidden view hides its whole subtree;
  // texts join with single spaces, and root's own text is left out.
  std::string text;
  for (const auto& child : root.subviews()) {
    if (child->isHidden()) continue;
    if (auto own = child->debugText(); own && !own->empty()) text += (text.empty() ? "" : " ") + *own;
    auto inner = visibleText(*child);
    if (!inner.empty()) text += (text.empty() ? "" : " ") + inner;
  }
  return text;
}

// The overlays on the video view: one entry per kind, with the text it shows.
std::map<std::string, std::string> overlaysOn(const platform::View& videoView) {
  std::map<std::string, std::string> found;
  // Uses an explicit stack; only visible children are pushed, so hidden subtrees are never
  // inspected.
  std::vector<const platform::View*> pending{&videoView};
  while (!pending.empty()) {
    const auto* view = pending.back();
    pending.pop_back();
    for (const auto& child : view->subviews()) {
      if (!child->isHidden()) pending.push_back(child.get());
    }
    if (view == &videoView) continue;
    auto kind = view->className();
    if (kind == "SkipView" || kind == "TLCloseView" || kind == "TLPreAdnotificationView" || kind == "AdView") {
      auto own = view->debugText().value_or("");
      auto inner = visibleText(*view);
      // The view's own text comes first, then its visible descendants' text; a second view of the
      // same kind overwrites the first in the map.
      found[kind] = own + (own.empty() || inner.empty() ? "" : " ") + inner;
    }
    // A plain black View directly on the video view counts as the cover, recorded with empty text.
    if (kind == "View" && view->superview().get() == &videoView && view->backgroundColor() == platform::Color::black()) {
      found["cover"];
    }
  }
  return found;
}

// Trailing newlines are removed and inner ones become '|': "a\nb\n" gives "a|b".
std::string oneLine(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  for (auto& c : text) {
    if (c == '\n') c = '|';
  }
  return text;
}

}  // namespace

Timeline::Timeline(std::shared_ptr<tolvere::TolvereSession> session, std::FILE* out)
    : session_(std::move(session)), out_(out) {
  debugObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      tolvere::TolvereSession::updeteDebugInfo, nullptr, [this](const platform::Notification& note) {
        auto text = note.userInfo.find(tolvere::tolvereLogsKey);
        if (text == note.userInfo.end()) return;
        // The position and the distance to the next break change on every tick; the rest tells the story.
        std::string story;
        // The value must hold a std::string, or std::any_cast throws std::bad_any_cast.
        std::istringstream lines(std::any_cast<std::string>(text->second));
        for (std::string line; std::getline(lines, line);) {
          // rfind at position 0 is a prefix test, so only lines starting with Pos or Next Ad are
          // dropped.
          if (line.rfind("Pos", 0) != 0 && line.rfind("Next Ad", 0) != 0) story += line + "\n";
        }
        if (story == lastDebugText_) return;
        lastDebugText_ = story;
        // Only the filtered story decides whether to print, but the full text, position lines
        // included, is printed.
        print("debug: " + oneLine(std::any_cast<std::string>(text->second)));
      });
  timer_ = platform::Timer::scheduledTimer(kSampleEvery, true, [this](platform::Timer&) { sample(); });
}

Timeline::~Timeline() {
  // Both callbacks capture this, so they are detached here before the object goes away.
  platform::NotificationCenter::defaultCenter().removeObserver(debugObserver_);
  timer_->invalidate();
}

void Timeline::print(const std::string& line) const {
  // A seven-wide field keeps the stamps aligned, with 12.5 giving "[  12.50]"; the flush shows
  // each line at once.
  std::fprintf(out_, "[%7.2f] %s\n", platform::MainQueue::main().now(), line.c_str());
  std::fflush(out_);
}

void Timeline::change(const std::string& key, const std::string& value, const std::string& line,
                      const std::string& resting) {
  auto found = seen_.find(key);
  bool first = found == seen_.end();
  if (!first && found->second == value) return;
  // The value is stored even when line is empty, so readings such as the ad length are kept
  // silently for later lines.
  seen_[key] = value;
  // A first look at something at rest says nothing.
  if (!line.empty() && !(first && value == resting)) print(line);
}

void Timeline::sample() {
  const auto& session = *session_;
  if (session.videoType()) {
    auto kind = *session.videoType() == tolvere::VideoType::live ? "live" : "on demand";
    change("kind", kind, std::string("stream kind: ") + kind);
  }
  auto polling = session.observationType() == tolvere::ObservationType::fast ? "fast (0.05 s)" : "slow (1 s)";
  change("polling", polling, std::string("polling ") + polling);

  if (auto scheduler = session.tolvereScheduler()) {
    // With a resting value of off, a session that starts without a preroll prints nothing for it.
    change("preroll", onOff(scheduler->isPrerollActive, "on", "off"),
           scheduler->isPrerollActive ? "preroll begins" : "preroll over", "off");
    // Preparation has begun while neither a preroll is active nor ads are in progress; leaving
    // that state has no line, so only entering it prints.
    bool prepared = scheduler->preparationStarted && !scheduler->isPrerollActive && !scheduler->adsInProgress;
    change("prepared", onOff(prepared, "yes", "no"), prepared ? "break prepared: its ads are loading" : "");
    change("showing", onOff(scheduler->adsInProgress, "yes", "no"),
           scheduler->adsInProgress ? "break started" : "break shown", "no");
    if (auto provider = scheduler->adsProvider()) {
      auto controller = provider->imaAdsManager();
      auto progress = controller ? controller->progress() : std::nullopt;
      if (progress && progress->totalSeconds > 0) {
        char text[64];
        // Rounded to whole seconds, so 14.6 gives "15 s", and stored silently for the ad line
        // below.
        std::snprintf(text, sizeof text, "%.0f s", progress->totalSeconds);
        change("ad length", text, "");
      }
    }
  }

  if (session.player) {
    const auto& content = *session.player->contentPlayer;
    change("rate", onOff(content.rate() != 0, "playing", "paused"),
           std::string("content ") + onOff(content.rate() != 0, "plays", "paused"), "paused");
    change("volume", onOff(content.volume() == 0, "muted", "on"),
           std::string("content ") + onOff(content.volume() == 0, "muted", "sound on"), "on");
    auto overlays = overlaysOn(*session.player->videoView);
    for (const char* kind : {"cover", "TLPreAdnotificationView", "AdView", "SkipView", "TLCloseView"}) {
      bool shown = overlays.count(kind) > 0;
      static const std::map<std::string, std::string> names{{"cover", "cover"},
                                                            {"TLPreAdnotificationView", "pre-ad notice"},
                                                            {"AdView", "ad"},
                                                            {"SkipView", "skip control"},
                                                            {"TLCloseView", "close control"}};
      const auto& name = names.at(kind);
      // Each ad is a new view with its own title: a change of title is the next ad.
      std::string state = shown ? "shown " + overlays[kind] : "gone";
      std::string detail;
      // seen_["ad length"] gives the last recorded length, or an empty string when none was seen
      // yet.
      if (shown && std::string(kind) == "AdView") detail = ": " + overlays[kind] + ", " + seen_["ad length"];
      // Other kinds change state only on showing and hiding; their countdown text is tracked
      // separately under its own key.
      if (std::string(kind) != "AdView") state = onOff(shown, "shown", "gone");
      change(name, state, name + (shown ? " shown" + detail : " gone"), "gone");
      // The skip and notice texts count down: show each new reading.
      if (shown && std::string(kind) != "AdView" && std::string(kind) != "cover") {
        // Called only while shown, so a control that returns with the text it had when it hid
        // still matches and prints nothing.
        change(name + " text", overlays[kind], name + ": \"" + overlays[kind] + "\"");
      }
    }
  }
}

}  // namespace demo
