// Cutting arbitrary bytes into ads and reading their durations: no crash, no hang, and every ad
// found is a whole element from "<Ad" to "</Ad>". Seeds: tests/fixtures/vast.
//   fuzz_VastCuttingFuzz -timeout=5 CORPUS_DIR tests/fixtures/vast
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/foundation/Data.h"
#include "tolvere/vast/VASTLoader.h"

namespace {

using tolvere::VASTLoader;

void check(bool condition) {
  if (!condition) std::abort();
}

void checkOutcome(const platform::Result<VASTLoader::Loaded, VASTLoader::Error>& outcome) {
  check(outcome.isSuccess());
  for (const auto& ad : outcome.value().ads) {
    std::string_view text = ad->vast();
    check(text.size() >= 9 && text.starts_with("<Ad") && text.ends_with("</Ad>"));
  }
}

int calls = 0;

void cut(const platform::Data& body) {
  static const auto loader = VASTLoader::create([](auto outcome) {
    ++calls;
    checkOutcome(outcome);
  });
  calls = 0;
  loader->parseResponse(body, false);
  check(calls == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::Data body(data, data + size);
  cut(body);
  // The same bytes as the text of a Duration element, so the reading of durations sees them all.
  auto wrapped = platform::dataFromString("<Ad id=\"f\"><Duration>");
  wrapped.insert(wrapped.end(), body.begin(), body.end());
  auto tail = platform::dataFromString("</Duration></Ad>");
  wrapped.insert(wrapped.end(), tail.begin(), tail.end());
  cut(wrapped);
  return 0;
}
