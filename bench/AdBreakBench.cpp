// Main-thread cost of a cue break through a large pool whose every ad the engine refuses: each
// refusal drops the front ad and chooses the next one, so the pool's bookkeeping per ad decides
// how long the main thread is busy. Beside it, the same number of bare main-queue round trips.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/adsdk/AdFetcher.h"
#include "platform/dispatch/MainQueue.h"
#include "tolvere/ads/IMAAdsProvider.h"
#include "tolvere/config/StreamConfig.h"
#include "tolvere/log/TolvereLogs.h"
#include "tolvere/vast/TolvereVast.h"
#include "tolvere/vast/VASTManager.h"

namespace {

// Refuses every request on a later turn of the main queue, as an engine does with an ad it
// cannot play.
class RefusingFetcher : public platform::AdFetcher {
 public:
  void setListener(std::weak_ptr<platform::AdFetcherListener> listener) override { listener_ = std::move(listener); }
  void requestAds(const platform::InlineAdRequest& request) override {
    platform::MainQueue::main().async([this, context = request.userContext] {
      if (auto listener = listener_.lock()) {
        listener->adFetcherDidFail(*this, {platform::AdFetchFailure::Reason::noAd, "refused", context});
      }
    });
  }

 private:
  std::weak_ptr<platform::AdFetcherListener> listener_;
};

// Ads of 5 to 34 seconds, in no order, each a small but real element.
std::vector<std::shared_ptr<tolvere::TolvereVast>> pool(std::int64_t count) {
  std::vector<std::shared_ptr<tolvere::TolvereVast>> ads;
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t seconds = 5 + (i * 7919) % 30;
    const auto id = std::to_string(i);
    ads.push_back(tolvere::TolvereVast::create(
        "<Ad id=\"" + id + "\"><InLine><Duration>" + std::to_string(seconds) + "</Duration></InLine></Ad>", seconds));
  }
  return ads;
}

void BM_CueBreakThroughRefusedAds(benchmark::State& state) {
  auto& queue = platform::MainQueue::main();
  const auto ads = pool(state.range(0));
  tolvere::StreamConfig cue;
  cue.breakingAdsMode = tolvere::StreamConfig::Mode::cue;
  for (auto _ : state) {
    state.PauseTiming();
    queue.resetManual();
    tolvere::TolvereLogs::clearLogs();
    auto provider = tolvere::IMAAdsProvider::create(nullptr, std::make_shared<RefusingFetcher>());
    provider->setStreamConfig(cue);
    provider->setTargetDuration(20);
    provider->setMaxPods(state.range(0) + 1);
    provider->addNewVast(ads);
    state.ResumeTiming();
    provider->showAds();
    queue.drain();
    state.PauseTiming();
    if (!provider->vastManager()->tolvereVast().empty()) state.SkipWithError("the break did not go through the pool");
    provider.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The floor: one posted block per ad and nothing else.
void BM_MainQueueRoundTrips(benchmark::State& state) {
  auto& queue = platform::MainQueue::main();
  queue.resetManual();
  for (auto _ : state) {
    std::int64_t left = state.range(0);
    std::function<void()> step = [&] {
      if (--left > 0) queue.async(step);
    };
    queue.async(step);
    queue.drain();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_CueBreakThroughRefusedAds)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainQueueRoundTrips)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
