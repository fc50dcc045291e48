/*
 * Tests HttpFetcher against a LocalOrigin run inside the test. open returns a fetch whose status,
 * announced length, headers and first bytes can be read at once. fill pulls from the origin only
 * until the configured buffer is full, and read drains the body until it returns zero. The other
 * cases check three things: a coded body passes through undecoded, cancel on the fetcher ends an
 * open that is waiting and fails a later one, and request fields reach every redirect hop while
 * malformed ones are refused before anything is sent.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/HttpFetcher.h"
#include "support/LocalOrigin.h"

using platform::HttpFetcher;
using testsupport::LocalOrigin;

TEST(HttpFetcher, ReadsTheOriginNoFurtherThanItsBufferAhead) {
  // 8 << 20 is 8,388,608 bytes, 128 times the 64 KiB buffer. Byte i holds i * 31 + i / 4093 cut to
  // a char, so a piece dropped, repeated or misplaced would break the final comparison.
  std::string body(8 << 20, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 31 + i / 4093);
  LocalOrigin origin;
  origin.route("/segment.ts", {200, "video/mp2t", body});
  HttpFetcher::Settings settings;
  settings.bufferBytes = 64 * 1024;
  const HttpFetcher fetcher(settings);

  auto opened = fetcher.open(*platform::Url::parse(origin.url("/segment.ts")), 16);
  ASSERT_TRUE(opened.isSuccess()) << opened.error().message;
  auto& fetch = *opened.value();
  EXPECT_EQ(fetch.statusCode(), 200);
  EXPECT_EQ(fetch.announcedLength(), body.size());
  fetch.fill(body.size());  // asks for all of it: gets no more than the buffer and one piece of libcurl's
  // With bufferBytes at 65,536, the pending bytes must lie between 65,536 and 327,680, which is
  // the buffer plus 256 KiB.
  EXPECT_GE(fetch.pending().size(), settings.bufferBytes);
  EXPECT_LE(fetch.pending().size(), settings.bufferBytes + 256 * 1024);

  std::string received;
  std::vector<std::uint8_t> piece(100000);
  // Only about a buffer's worth was fetched up front, so reads must keep pulling from the origin
  // as they drain it; a count of zero marks the end of the body.
  for (;;) {
    const auto count = fetch.read(piece);
    ASSERT_TRUE(count.isSuccess()) << count.error().message;
    if (count.value() == 0) break;
    received.append(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(count.value()));
  }
  // Using EXPECT_TRUE instead of EXPECT_EQ keeps a failure from printing two 8 MiB strings.
  EXPECT_TRUE(received == body);
}

// The origin labels a body that is not gzip as gzip; getting back the exact bytes shows that no
// decoding was attempted.
TEST(HttpFetcher, AsksForNoCompressionAndPassesACodedBodyAsSent) {
  LocalOrigin origin;
  LocalOrigin::Route coded(200, "video/mp2t", "not really gzip");
  coded.headers["Content-Encoding"] = "gzip";
  origin.route("/coded", coded);
  const HttpFetcher fetcher({});
  auto opened = fetcher.open(*platform::Url::parse(origin.url("/coded")), 64);
  ASSERT_TRUE(opened.isSuccess()) << opened.error().message;
  EXPECT_EQ(opened.value()->header("content-encoding"), "gzip");
  const auto pending = opened.value()->pending();
  EXPECT_EQ(std::string(pending.begin(), pending.end()), "not really gzip");
  ASSERT_EQ(origin.requests().size(), 1u);
  // The recorded header names are lower-case, as the at("range") lookups elsewhere rely on, so a
  // missing accept-encoding key means the request carried no such field.
  EXPECT_EQ(origin.requests()[0].headers.count("accept-encoding"), 0u);
}

TEST(HttpFetcher, CancelEndsAFetchInProgressAndRefusesLaterOnes) {
  LocalOrigin origin;
  LocalOrigin::Route slow(200, "text/plain", "late");
  slow.delaySeconds = 60;  // cut short when the origin ends
  origin.route("/slow", slow);
  HttpFetcher fetcher({});
  const auto url = *platform::Url::parse(origin.url("/slow"));
  // The failure's message; none when the fetch came through.
  auto pending = std::async(std::launch::async, [&]() -> std::optional<std::string> {
    const auto outcome = fetcher.open(url, 1);
    if (outcome.isSuccess()) return std::nullopt;
    return outcome.error().message;
  });
  // Polls up to 1000 times at 10 ms, about 10 s in all, until the origin has recorded the request.
  // This way cancel lands while open is waiting on the 60 s delay, and not before the request goes
  // out.
  for (int tries = 0; tries < 1000 && origin.requests().empty(); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(origin.requests().size(), 1u);
  fetcher.cancel();
  ASSERT_EQ(pending.wait_for(std::chrono::seconds(20)), std::future_status::ready);  // long before the origin answers
  EXPECT_EQ(pending.get(), "the fetch was cancelled");
  // Cancellation stays on the fetcher: a new open fails as well.
  EXPECT_TRUE(fetcher.open(url, 1).isFailure());
}

TEST(HttpFetcher, SendsTheRequestFieldsOnEveryHopAndRefusesOnesThatAreNotOneLine) {
  LocalOrigin origin;
  LocalOrigin::Route moved(302, "text/plain", "");
  moved.headers["Location"] = origin.url("/there");
  origin.route("/here", moved);
  origin.route("/there", {200, "text/plain", "arrived"});
  HttpFetcher::Settings settings;
  // A limit of one redirect is just enough for /here to /there, and the fields must appear on both
  // requests.
  settings.redirectLimit = 1;
  const HttpFetcher fetcher(settings);
  const auto url = *platform::Url::parse(origin.url("/here"));
  auto opened = fetcher.open(url, 16, {{"Range", "bytes=1-2"}, {"If-Range", "\"v1\""}});
  ASSERT_TRUE(opened.isSuccess()) << opened.error().message;
  const auto requests = origin.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.headers.at("range"), "bytes=1-2") << request.path;
    EXPECT_EQ(request.headers.at("if-range"), "\"v1\"") << request.path;
  }

  // Each field would break the one-line form of a header: a CR LF in the value, an LF in the name,
  // an empty name, or a colon inside the name.
  for (const auto& field : std::vector<HttpFetcher::RequestField>{
           {"Range", "bytes=1-2\r\nX-Injected: 1"}, {"Range\nX", "1"}, {"", "1"}, {"Ran:ge", "1"}}) {
    EXPECT_TRUE(fetcher.open(url, 16, {field}).isFailure()) << field.name << ": " << field.value;
  }
  EXPECT_EQ(origin.requests().size(), 2u) << "nothing sent";
}
