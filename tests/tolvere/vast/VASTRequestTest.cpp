/*
 * Drives VASTLoader::requestVAST against a local HTTP origin and checks each outcome. It covers
 * statuses; missing, empty and oversized bodies; unusable URLs; queries; the reserve flag; the
 * loader's lifetime; and the request deadline. The fixture's completion counts its calls at once
 * and hands each outcome to the main queue. Tests then run that queue until the outcomes they
 * expect have been kept. The deadline tests move the main queue's clock with advance rather than
 * waiting in real time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VastFixture.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/UrlSession.h"
#include "support/LocalOrigin.h"
#include "tolvere/vast/VASTLoader.h"
#include "support/PrintByName.h"

using platform::MainQueue;
using testsupport::LocalOrigin;
using tolvere::VASTLoader;
using vasttest::fixture;
using vasttest::Outcome;

namespace {

using testsupport::PrintTo;

// The real-time limit given to runUntil and waitForRequests.
constexpr double bound = 20;  // real seconds, only reached when something is broken

// A loader whose outcomes, like the scheduler's, are handed to the main queue before they are kept.
class VASTRequest : public ::testing::Test {
 protected:
  // Waiting for the shared session to come to rest keeps transfers from finishing after the
  // fixture is gone, since the completion captures its members.
  void TearDown() override { platform::UrlSession::shared().waitUntilIdle(); }

  std::shared_ptr<VASTLoader> makeLoader() {
    // calls counts on whatever thread the completion runs. outcomes grows only when the main queue
    // runs the posted block, which holds its own copy of the outcome.
    return VASTLoader::create([this](Outcome outcome) {
      ++calls;
      MainQueue::main().async([this, outcome] { outcomes.push_back(outcome); });
    });
  }

  // Runs the main queue until `count` outcomes have arrived.
  const std::vector<Outcome>& awaitOutcomes(std::size_t count = 1) {
    // EXPECT, not ASSERT: a timeout is recorded and whatever arrived is returned, and callers then
    // assert on the size.
    EXPECT_TRUE(MainQueue::main().runUntil([&] { return outcomes.size() >= count; }, bound));
    return outcomes;
  }

  LocalOrigin origin;
  std::shared_ptr<VASTLoader> loader = makeLoader();
  // Atomic because the completion may bump it off the test's thread while the test reads it.
  std::atomic<int> calls = 0;
  std::vector<Outcome> outcomes;
  // The shared two-ad fixture, as text for routes.
  const std::string twoAds = platform::stringFromData(fixture("two-ads.xml"));
};

// One answer from the origin and the outcome expected: a set error means a failure of that kind,
// otherwise success with the given number of ads.
struct AnswerCase {
  const char* name;
  int status;
  std::optional<std::string> body;  // none: headers alone
  std::optional<VASTLoader::Error> error;
  std::size_t ads;
};

class VASTRequestAnswers : public VASTRequest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(VASTRequestAnswers, GiveTheirOutcome) {
  LocalOrigin::Route route(GetParam().status, "application/xml", GetParam().body.value_or(""));
  // A missing body sends the headers alone, unlike an empty one.
  route.noBody = !GetParam().body;
  origin.route("/vast", route);
  loader->requestVAST(origin.url("/vast"));
  const auto& arrived = awaitOutcomes();
  ASSERT_EQ(arrived.size(), 1u);
  if (GetParam().error) {
    ASSERT_TRUE(arrived[0].isFailure());
    EXPECT_EQ(arrived[0].error(), *GetParam().error);
  } else {
    ASSERT_TRUE(arrived[0].isSuccess());
    EXPECT_EQ(arrived[0].value().ads.size(), GetParam().ads);
    // requestVAST without its second argument gives outcomes without the reserve flag.
    EXPECT_FALSE(arrived[0].value().reserveRequest);
  }
  // One completion per request, for failures too.
  EXPECT_EQ(calls, 1);
}

// A minimal ad of 38 bytes; padded fills up to size with blanks after it, so size must be at least
// this long.
const std::string oneAd = "<Ad id=\"1\"><Duration>5</Duration></Ad>";

// One ad followed by blanks, `size` bytes in all.
std::string padded(std::size_t size) { return oneAd + std::string(size - oneAd.size(), ' '); }

// The cases set the edges. Statuses 200 to 299 succeed, and 300 and above fail as httpError
// whatever the body. 204 or no body fails as decodeFailed, while a 200 with an empty body succeeds
// with no ads. A body of exactly maxResponseBytes succeeds, and one byte more fails as
// uknownError.
INSTANTIATE_TEST_SUITE_P(
    VASTRequest, VASTRequestAnswers,
    ::testing::Values(AnswerCase{"Ok", 200, oneAd, std::nullopt, 1},
                      AnswerCase{"LastSuccessStatus", 299, oneAd + oneAd, std::nullopt, 2},
                      AnswerCase{"NotFoundWhateverTheBody", 404, oneAd, VASTLoader::Error::httpError, 0},
                      AnswerCase{"FirstStatusPastSuccess", 300, oneAd, VASTLoader::Error::httpError, 0},
                      AnswerCase{"ServerError", 500, "", VASTLoader::Error::httpError, 0},
                      AnswerCase{"NoBody", 200, std::nullopt, VASTLoader::Error::decodeFailed, 0},
                      AnswerCase{"NoContent", 204, "", VASTLoader::Error::decodeFailed, 0},
                      AnswerCase{"EmptyBodyIsABody", 200, "", std::nullopt, 0},
                      AnswerCase{"BodyAtTheBound", 200, padded(VASTLoader::maxResponseBytes), std::nullopt, 1},
                      AnswerCase{"BodyPastTheBoundFailsAsTransport", 200, padded(VASTLoader::maxResponseBytes + 1),
                                 VASTLoader::Error::uknownError, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A port that refuses connections fails as uknownError.
TEST_F(VASTRequest, RefusedConnectionIsAnUnknownError) {
  loader->requestVAST(LocalOrigin::refusingUrl("/vast"));
  const auto& arrived = awaitOutcomes();
  ASSERT_TRUE(arrived[0].isFailure());
  EXPECT_EQ(arrived[0].error(), VASTLoader::Error::uknownError);
}

// A file URL to an existing fixture is not read; it fails as uknownError.
TEST_F(VASTRequest, SchemeThatIsNotFetchedIsAnUnknownError) {
  loader->requestVAST("file://" + std::string(TOLVERE_FIXTURES_DIR) + "/vast/two-ads.xml");
  const auto& arrived = awaitOutcomes();
  ASSERT_TRUE(arrived[0].isFailure());
  EXPECT_EQ(arrived[0].error(), VASTLoader::Error::uknownError);
}

// For an empty text, prose, and a URL with a blank, the completion runs inside requestVAST itself.
// Those outcomes still pass through the main queue, and the origin sees no request.
TEST_F(VASTRequest, TextThatIsNoUrlFailsAtOnceWithoutARequest) {
  for (const auto& text : {std::string(), std::string("no url at all"), origin.url("/va st")}) {
    calls = 0;
    loader->requestVAST(text);
    EXPECT_EQ(calls, 1) << "not at once: " << text;
  }
  const auto& arrived = awaitOutcomes(3);
  for (const auto& outcome : arrived) {
    ASSERT_TRUE(outcome.isFailure());
    EXPECT_EQ(outcome.error(), VASTLoader::Error::uknownError);
  }
  EXPECT_TRUE(origin.requests().empty());
}

TEST_F(VASTRequest, PlainGetOfTheUrlAsWritten) {
  origin.route("/ads/vast.xml", {200, "application/xml", twoAds});
  // The query, percent escapes included, reaches the origin exactly as written.
  loader->requestVAST(origin.url("/ads/vast.xml?w=1&cb=%5BCACHEBUSTING%5D"));
  const auto& arrived = awaitOutcomes();
  ASSERT_TRUE(arrived[0].isSuccess());
  EXPECT_EQ(arrived[0].value().ads.size(), 2u);
  auto requests = origin.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/ads/vast.xml");
  EXPECT_EQ(requests[0].query, "w=1&cb=%5BCACHEBUSTING%5D");
}

// Two requests are under way at once, and only the reserve request gets an empty body, so each
// outcome's flag must equal its own emptiness.
TEST_F(VASTRequest, RequestsUnderWayTogetherEachCarryTheirOwnFlag) {
  origin.route("/break", {200, "application/xml", twoAds});
  origin.route("/reserve", {200, "application/xml", ""});
  loader->requestVAST(origin.url("/break"));
  loader->requestVAST(origin.url("/reserve"), true);
  const auto& arrived = awaitOutcomes(2);
  ASSERT_EQ(arrived.size(), 2u);
  for (const auto& outcome : arrived) {
    ASSERT_TRUE(outcome.isSuccess());
    EXPECT_EQ(outcome.value().reserveRequest, outcome.value().ads.empty());
  }
}

// The test drops its reference before the answer arrives. The request still completes, and once
// the session is idle the loader is gone, so the request held it only while under way.
TEST_F(VASTRequest, RequestUnderWayKeepsTheLoaderAlive) {
  origin.route("/vast", {200, "application/xml", twoAds});
  std::weak_ptr<VASTLoader> weak = loader;
  loader->requestVAST(origin.url("/vast"));
  loader.reset();
  const auto& arrived = awaitOutcomes();
  ASSERT_TRUE(arrived[0].isSuccess());
  EXPECT_EQ(arrived[0].value().ads.size(), 2u);
  platform::UrlSession::shared().waitUntilIdle();
  EXPECT_TRUE(weak.expired());
}

// The deadline counts the whole request on the main queue's clock, whatever the answer still sends.
TEST_F(VASTRequest, AnAnswerThatTricklesFailsAtTheDeadlineAndIsCutOff) {
  LocalOrigin::Route trickle(200, "application/xml", twoAds);
  trickle.pauseBetweenBytes = 0.05;  // never silent for long, never done in the test's time
  origin.route("/trickle", trickle);
  loader->requestVAST(origin.url("/trickle"));
  auto& queue = MainQueue::main();
  // The origin has the request and sends its answer byte by byte.
  ASSERT_TRUE(origin.waitForRequests(1, bound));
  // Just short of the deadline nothing is reported, though the answer is still coming.
  queue.advance(VASTLoader::requestDeadlineSeconds - 0.01);
  EXPECT_EQ(calls, 0);
  queue.advance(0.01);
  const auto& arrived = awaitOutcomes();
  ASSERT_EQ(arrived.size(), 1u);
  ASSERT_TRUE(arrived[0].isFailure());
  EXPECT_EQ(arrived[0].error(), VASTLoader::Error::uknownError);
  // The transfer is cancelled: the session comes to rest, and nothing more is reported.
  platform::UrlSession::shared().waitUntilIdle();
  // Moving the clock further gives no second completion.
  queue.advance(1);
  EXPECT_EQ(calls, 1);
}

// After a success, passing the deadline adds no timeout failure.
TEST_F(VASTRequest, AnAnswerBeforeTheDeadlineIsTheOnlyOutcome) {
  origin.route("/vast", {200, "application/xml", twoAds});
  loader->requestVAST(origin.url("/vast"));
  awaitOutcomes();
  MainQueue::main().advance(VASTLoader::requestDeadlineSeconds + 1);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_TRUE(outcomes[0].isSuccess());
  EXPECT_EQ(calls, 1);
}

}  // namespace
