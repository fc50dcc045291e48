// Cutting arbitrary bytes into ads and reading their durations: no crash, no hang, every ad found
// is a whole element from "<Ad" to "</Ad>", and no duration is negative. The same bytes are also
// read as the text of a Duration element, and some inputs that hold ads are repeated past the
// bound on ads kept: exactly the first ones stay, in order.
//   fuzz_VastCuttingFuzz -timeout=5 -dict=fuzz/VastCuttingFuzz.dict CORPUS_DIR fuzz/corpus/VastCuttingFuzz
#include <algorithm>
#include <cstddef>
#include <limits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Data.h"
#include "tolvere/vast/AdCutting.h"
#include "tolvere/vast/VASTLoader.h"

namespace {

using tolvere::VASTLoader;

void check(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::shared_ptr<tolvere::TolvereVast>> cut(const platform::Data& body) {
  std::vector<std::shared_ptr<tolvere::TolvereVast>> ads;
  int calls = 0;
  const auto loader = VASTLoader::create([&](auto outcome) {
    ++calls;
    check(outcome.isSuccess());
    ads = outcome.value().ads;
  });
  loader->parseResponse(body, false);
  check(calls == 1);
  for (const auto& ad : ads) {
    std::string_view text = ad->vast();
    check(text.size() >= 9 && text.starts_with("<Ad") && text.ends_with("</Ad>"));
    check(ad->duration() >= 0);
  }
  return ads;
}

// The input again and again, until the copies hold more ads than are kept: the first ones stay.
void checkManyAds(const platform::Data& body, std::size_t adsInOne) {
  const std::size_t copies = VASTLoader::maxAdsPerResponse / adsInOne + 2;
  if (copies * body.size() > VASTLoader::maxResponseBytes) return;
  platform::Data repeated;
  for (std::size_t i = 0; i < copies; ++i) repeated.insert(repeated.end(), body.begin(), body.end());
  const auto ads = cut(repeated);
  const auto text = platform::stringFromData(repeated);
  const auto all = tolvere::cutAds(text, std::numeric_limits<std::size_t>::max());
  check(ads.size() == std::min(all.size(), VASTLoader::maxAdsPerResponse));
  for (std::size_t i = 0; i < ads.size(); ++i) check(ads[i]->vast() == all[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::Data body(data, data + size);
  const auto ads = cut(body);
  // Making a thousand records is slow next to the rest, so only some inputs are repeated.
  if (!ads.empty() && size % 8 == 0) checkManyAds(body, ads.size());
  // The same bytes as the text of a Duration element, so the reading of durations sees them all.
  auto wrapped = platform::dataFromString("<Ad id=\"f\"><Duration>");
  wrapped.insert(wrapped.end(), body.begin(), body.end());
  auto tail = platform::dataFromString("</Duration></Ad>");
  wrapped.insert(wrapped.end(), tail.begin(), tail.end());
  cut(wrapped);
  return 0;
}
