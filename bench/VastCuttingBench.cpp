// Cutting a VAST response into ads, beside a plain scan for "<Ad" over the same bytes, so the
// cut's cost shows as a ratio of the two throughputs; and the same cut through the RE2 pattern
// that the scanner follows, as ads were cut before.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "platform/foundation/Data.h"
#include "tolvere/vast/AdCutting.h"
#include "tolvere/vast/VASTLoader.h"

namespace {

// The largest answer the loader keeps: as many ads as it keeps, in as many bytes as it accepts.
constexpr std::size_t adCount = 1000;
constexpr std::size_t bodySize = 4 * 1024 * 1024 - 4096;

// One InLine ad of about bodySize / adCount bytes, with the children a real response carries.
std::string ad(std::size_t index) {
  std::string text = "<Ad id=\"ad-" + std::to_string(index) + "\" sequence=\"1\">\n  <InLine>\n" +
                     "    <AdSystem version=\"1.0\">Bench</AdSystem>\n    <AdTitle>Ad " + std::to_string(index) +
                     "</AdTitle>\n    <Impression><![CDATA[https://track.example/imp?ad=" + std::to_string(index) +
                     "]]></Impression>\n    <Creatives><Creative><Linear>\n      <Duration>00:00:" +
                     std::to_string(10 + index % 50) + ".000</Duration>\n      <TrackingEvents>\n";
  std::size_t target = bodySize / adCount - 120;
  for (int event = 0; text.size() < target; ++event) {
    text += "        <Tracking event=\"progress\" offset=\"00:00:0" + std::to_string(event % 10) +
            "\"><![CDATA[https://track.example/p?e=" + std::to_string(event) + "]]></Tracking>\n";
  }
  return text + "      </TrackingEvents>\n    </Linear></Creative></Creatives>\n  </InLine>\n</Ad>\n";
}

const platform::Data& body() {
  static const platform::Data data = [] {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VAST version=\"4.0\">\n";
    for (std::size_t i = 0; i < adCount; ++i) text += ad(i);
    return platform::dataFromString(text + "</VAST>\n");
  }();
  return data;
}

// The same bytes with every closing tag broken: a response cut short everywhere, no ad found.
const platform::Data& unclosedBody() {
  static const platform::Data data = [] {
    std::string text = platform::stringFromData(body());
    for (auto at = text.find("</Ad>"); at != std::string::npos; at = text.find("</Ad>", at)) text[at + 2] = 'X';
    return platform::dataFromString(text);
  }();
  return data;
}

void cutting(benchmark::State& state, const platform::Data& data, std::size_t expected) {
  std::size_t found = 0;
  auto loader = tolvere::VASTLoader::create([&found](auto outcome) { found = outcome.value().ads.size(); });
  for (auto _ : state) {
    loader->parseResponse(data, false);
    benchmark::DoNotOptimize(found);
  }
  if (found != expected) state.SkipWithError("unexpected number of ads");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void BM_CutResponse(benchmark::State& state) { cutting(state, body(), adCount); }

void BM_CutResponseByPattern(benchmark::State& state) {
  const auto text = platform::stringFromData(body());
  std::size_t found = 0;
  for (auto _ : state) {
    found = tolvere::cutAdsByPattern(text, adCount).size();
    benchmark::DoNotOptimize(found);
  }
  if (found != adCount) state.SkipWithError("unexpected number of ads");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
void BM_CutUnclosedResponse(benchmark::State& state) { cutting(state, unclosedBody(), 0); }

void BM_MemchrScanForAdOpenings(benchmark::State& state) {
  const auto& data = body();
  const auto* bytes = reinterpret_cast<const char*>(data.data());
  std::size_t found = 0;
  for (auto _ : state) {
    found = 0;
    const char* end = bytes + data.size();
    for (const char* at = bytes; (at = static_cast<const char*>(std::memchr(at, '<', end - at))) != nullptr; ++at) {
      if (end - at >= 4 && at[1] == 'A' && at[2] == 'd' && at[3] == ' ') ++found;
    }
    benchmark::DoNotOptimize(found);
  }
  if (found != adCount) state.SkipWithError("unexpected number of ads");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

BENCHMARK(BM_CutResponse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutResponseByPattern)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutUnclosedResponse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrScanForAdOpenings)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
