/*
 * Plays a script against a scheduling behaviour one step at a time: each step is a single tick, a
 * run of ticks or a direct call, and the event texts the behaviour reported during that step must
 * equal the step's expected list. The behaviour's callback writes into a shared Recorder, which
 * can also end each break from inside a start event. The helpers print events with every field
 * that is present and build the ad, slot and stream configurations the scripts use.
 */
#include "BehaviourScript.h"

#include <cmath>
#include <cstdio>

namespace behaviours_test {

namespace {

// Nine significant digits: 58.95 prints as "58.95" and the int64 maximum as "9.22337204e+18".
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

// Used only for the SCOPED_TRACE text of a step.
std::string describe(const Input& input) {
  if (const auto* one = std::get_if<Tick>(&input)) {
    return "tick " + number(one->position) + " (delay " + number(one->pollingDelay) + ")";
  }
  if (const auto* run = std::get_if<Ticks>(&input)) {
    return "ticks " + number(run->from) + " to " + number(run->to) + " (delay " + number(run->pollingDelay) + ")";
  }
  switch (std::get<Call>(input)) {
    case Call::adFinished: return "adFinished()";
    case Call::ignoreEvents: return "ignoreEvents()";
    case Call::endBreaksInsideStart: return "end breaks inside start";
  }
  return {};
}

// The callback owns the Recorder through a shared_ptr, while the Recorder holds the behaviour
// weakly, so the behaviour is not kept alive by its own callback.
struct Recorder {
  std::vector<std::string> events;
  bool endBreaksInsideStart = false;
  std::weak_ptr<TolvereSchedulerBehaivour> behaviour;
};

}  // namespace

std::string describe(const TimedEvent& event) {
  // Indexed by the event type's integer value, so the order must match the order of TimedEvent's
  // types.
  static const char* const names[] = {"prepare", "start", "wait", "stopAd"};
  std::string text = names[static_cast<int>(event.type())];
  if (event.duration()) text += " d=" + number(*event.duration());
  if (event.maxPods()) text += " pods=" + std::to_string(*event.maxPods());
  if (event.vastURL()) text += " url=" + *event.vastURL();
  if (event.timeToNextAdd()) text += " t=" + number(*event.timeToNextAdd());
  return text;
}

void play(const Factory& create, const StreamConfig& config, const Script& script) {
  const auto recorder = std::make_shared<Recorder>();
  const auto behaviour = create(config, [recorder](const TimedEvent& event) {
    recorder->events.push_back(describe(event));
    // Only with endBreaksInsideStart set, and only for a start event, is adFinished called
    // re-entrantly from inside the callback.
    if (!recorder->endBreaksInsideStart || event.type() != TimedEvent::EventType::start) return;
    if (const auto held = recorder->behaviour.lock()) held->adFinished();
  });
  // Set after creation, so events reported while the behaviour is being created cannot end a
  // break.
  recorder->behaviour = behaviour;
  for (std::size_t index = 0; index < script.size(); ++index) {
    const Step& step = script[index];
    SCOPED_TRACE("step " + std::to_string(index + 1) + ": " + describe(step.input));
    recorder->events.clear();
    if (const auto* one = std::get_if<Tick>(&step.input)) {
      behaviour->calculeteTimings(tolvere::PlaybackProgress(one->position, one->pollingDelay));
    } else if (const auto* run = std::get_if<Ticks>(&step.input)) {
      // Rounding avoids losing the last tick to floating error; ticks(2, 45) with a delay of 1
      // gives 43, so 44 ticks at 2, 3, ..., 45.
      const auto count = std::llround((run->to - run->from) / run->pollingDelay);
      for (long long k = 0; k <= count; ++k) {
        // Cleared before every tick, so only the last tick's events are compared with the step.
        recorder->events.clear();
        behaviour->calculeteTimings(
            tolvere::PlaybackProgress(run->from + static_cast<double>(k) * run->pollingDelay, run->pollingDelay));
      }
    } else {
      switch (std::get<Call>(step.input)) {
        case Call::adFinished: behaviour->adFinished(); break;
        case Call::ignoreEvents: behaviour->ignoreEvents(); break;
        case Call::endBreaksInsideStart: recorder->endBreaksInsideStart = true; break;
      }
    }
    EXPECT_EQ(recorder->events, step.events);
  }
}

AdConfig adConfig(std::optional<std::string> vastUrl) {
  // Only the VAST URL, the seventh argument, is set.
  return AdConfig(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                  std::move(vastUrl), std::nullopt, std::nullopt);
}

SlotConfig slot(std::optional<std::int64_t> time, std::optional<std::int64_t> maxDuration,
                std::optional<std::int64_t> maxPods, std::optional<AdConfig> adConfig) {
  // SlotConfig takes the pod limit before the maximum duration, so the two are passed in swapped
  // order and its second argument is left unset.
  return SlotConfig(time, std::nullopt, maxPods, maxDuration, std::move(adConfig));
}

StreamConfig withSlots(std::optional<std::vector<SlotConfig>> slots) {
  StreamConfig config;
  config.midrollAdConfig = adConfig("http://mid");
  config.slots = std::move(slots);
  return config;
}

}  // namespace behaviours_test
