/*
 * Tests UrlSession data tasks against a LocalOrigin run inside the test. The fetch helper starts a
 * task on the shared session and blocks, at most kBound, on a promise the completion sets; each
 * test then reads an Outcome holding either an HttpResponse or a UrlError. The cases cover bodies
 * that are present, empty or absent, header lookup, redirects, refusal of other schemes and
 * malformed fields, body limits, idle timeouts and cancellation. They also cover the completion
 * thread, many callers at once, and what ending or shutting down a session does to its tasks.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/LocalOrigin.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/UrlSession.h"
#include "support/PrintByName.h"

using platform::HttpResponse;
using platform::Url;
using platform::UrlError;
using platform::UrlSession;
using testsupport::LocalOrigin;
using Outcome = platform::Result<HttpResponse, UrlError>;

namespace {

using testsupport::PrintTo;

// Upper bound on every wait, so a completion that never comes fails the test instead of hanging
// it.
constexpr auto kBound = std::chrono::seconds(20);
// The length argument keeps all three bytes; the first is zero and would end a C string.
const std::string kBinary("\0\xFF\x01", 3);

Url urlOf(const std::string& text) {
  // parseReference also accepts texts without a scheme or host, such as /x, so the session itself
  // must refuse them; only text that is no reference at all throws here.
  auto url = Url::parseReference(text);
  if (!url) throw std::invalid_argument("not a URL: " + text);
  return *url;
}

// Starts one task and waits for its outcome, never longer than the bound.
Outcome fetch(const std::string& text, double idleTimeoutSeconds = 60,
              std::optional<std::size_t> maxBodySize = std::nullopt,
              const std::vector<platform::HttpRequestField>& fields = {}) {
  // The completion moves its outcome into the promise. If it does not come within kBound, a
  // runtime_error ends the test.
  std::promise<Outcome> promise;
  auto future = promise.get_future();
  UrlSession::shared().dataTask(
      urlOf(text), [&promise](Outcome outcome) { promise.set_value(std::move(outcome)); }, idleTimeoutSeconds,
      maxBodySize, fields);
  if (future.wait_for(kBound) != std::future_status::ready) throw std::runtime_error("no completion in time");
  return future.get();
}

struct Answer {
  std::string label;
  LocalOrigin::Route route;
  std::optional<std::string> body;  // expected; none: absent
};

class UrlSessionAnswers : public ::testing::TestWithParam<Answer> {};

TEST_P(UrlSessionAnswers, ReportStatusAndBody) {
  LocalOrigin origin;
  origin.route("/doc", GetParam().route);
  const auto outcome = fetch(origin.url("/doc"));
  ASSERT_TRUE(outcome.isSuccess()) << outcome.error().message;
  EXPECT_EQ(outcome.value().statusCode, GetParam().route.status);
  std::optional<std::string> body;
  // An absent body stays nullopt, which is distinct from a present empty one.
  if (outcome.value().body) body = platform::stringFromData(*outcome.value().body);
  EXPECT_EQ(body, GetParam().body);
}

// A noBody route sends status and headers only, so even a 200 must report no body.
LocalOrigin::Route headersOnly(int status) {
  LocalOrigin::Route route(status, std::nullopt, "");
  route.noBody = true;
  return route;
}

// A 200 with an empty body has a present body, and a 404 is still a success carrying its body. A
// 204 or headers alone give no body, and binary bytes come back unchanged. Each label names its
// test.
INSTANTIATE_TEST_SUITE_P(
    Routes, UrlSessionAnswers,
    ::testing::Values(Answer{"Ok", {200, "application/json", R"({"a":1})"}, R"({"a":1})"},
                      Answer{"EmptyBodyIsPresent", {200, std::nullopt, ""}, ""},
                      Answer{"ErrorStatusIsAResponse", {404, "text/plain", "missing"}, "missing"},
                      Answer{"NoContentHasNoBody", {204, std::nullopt, ""}, std::nullopt},
                      Answer{"HeadersAloneHaveNoBody", headersOnly(200), std::nullopt},
                      Answer{"BinaryBytes", {200, std::nullopt, kBinary}, kBinary}),
    [](const auto& info) { return info.param.label; });

// Lookup ignores case in both the field sent and the name asked, and an absent field gives
// nullopt.
TEST(UrlSession, HeaderNamesCompareCaseInsensitively) {
  LocalOrigin origin;
  LocalOrigin::Route route(200, "audio/mpegurl", "#EXTM3U");
  route.headers = {{"X-Custom-Thing", "one"}};
  origin.route("/list.m3u8", route);
  const auto outcome = fetch(origin.url("/list.m3u8"));
  ASSERT_TRUE(outcome.isSuccess());
  EXPECT_EQ(outcome.value().header("content-type"), "audio/mpegurl");
  EXPECT_EQ(outcome.value().header("CONTENT-TYPE"), "audio/mpegurl");
  EXPECT_EQ(outcome.value().header("x-custom-thing"), "one");
  EXPECT_EQ(outcome.value().header("X-Absent"), std::nullopt);
}

TEST(UrlSession, SendsThePathAndQueryAsWritten) {
  LocalOrigin origin;
  origin.route("/a%20b/c", {200, std::nullopt, "ok"});
  // withQueryItems percent-encodes the & inside a value, giving 1%262, and writes an item without
  // a value as the bare name flag; the path's %20 reaches the origin undecoded.
  const auto url = urlOf(origin.url("/a%20b/c")).withQueryItems({{"x", "1&2"}, {"flag", std::nullopt}});
  ASSERT_TRUE(url);
  std::promise<Outcome> done;
  UrlSession::shared().dataTask(*url, [&](Outcome outcome) { done.set_value(std::move(outcome)); });
  ASSERT_EQ(done.get_future().wait_for(kBound), std::future_status::ready);
  const auto requests = origin.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/a%20b/c");
  EXPECT_EQ(requests[0].query, "x=1%262&flag");
}

// The session follows a 302 with a relative Location, then a 301 with an absolute one. The
// reported response is the 200 from /final, with none of the redirect's headers, after three
// requests.
TEST(UrlSession, FollowsRedirectsAndReportsTheFinalAnswer) {
  LocalOrigin origin;
  LocalOrigin::Route moved(302, "text/html", "moved");
  moved.headers = {{"Location", "/second"}, {"X-Only-On-Redirect", "1"}};
  origin.route("/first", moved);
  LocalOrigin::Route second(301, std::nullopt, "");
  second.headers = {{"Location", origin.url("/final")}};
  origin.route("/second", second);
  origin.route("/final", {200, "text/plain", "here"});
  const auto outcome = fetch(origin.url("/first"));
  ASSERT_TRUE(outcome.isSuccess()) << outcome.error().message;
  EXPECT_EQ(outcome.value().statusCode, 200);
  EXPECT_EQ(platform::stringFromData(*outcome.value().body), "here");
  EXPECT_EQ(outcome.value().header("x-only-on-redirect"), std::nullopt);
  EXPECT_EQ(origin.requests().size(), 3u);
}

// A redirect to a file URL fails, as do a file URL and an unrecognised scheme asked for directly.
TEST(UrlSession, FetchesOnlyHttpEvenAfterARedirect) {
  LocalOrigin origin;
  LocalOrigin::Route toFile(302, std::nullopt, "");
  toFile.headers = {{"Location", "file:///etc/hostname"}};
  origin.route("/to-file", toFile);
  EXPECT_TRUE(fetch(origin.url("/to-file")).isFailure());
  EXPECT_TRUE(fetch("file:///etc/hostname").isFailure());
  EXPECT_TRUE(fetch("tolvere://127.0.0.1/x").isFailure());
}

TEST(UrlSession, SendsTheRequestFieldsOnEveryHopAndRefusesOnesThatAreNotOneLine) {
  LocalOrigin origin;
  LocalOrigin::Route moved(302, "text/plain", "");
  moved.headers["Location"] = origin.url("/there");
  origin.route("/here", moved);
  origin.route("/there", {200, "text/plain", "arrived"});
  // The Range field must reach both /here and the /there it redirects to.
  const auto outcome = fetch(origin.url("/here"), 60, std::nullopt, {{"Range", "bytes=0-"}});
  ASSERT_TRUE(outcome.isSuccess()) << outcome.error().message;
  const auto requests = origin.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) EXPECT_EQ(request.headers.at("range"), "bytes=0-") << request.path;

  // A CR LF in the value or an empty name makes the task fail, and the request count staying at
  // two shows that neither reached the origin.
  for (const auto& field : std::vector<platform::HttpRequestField>{{"Range", "bytes=0-\r\nX-Injected: 1"}, {"", "1"}}) {
    EXPECT_TRUE(fetch(origin.url("/there"), 60, std::nullopt, {field}).isFailure())
        << field.name << ": " << field.value;
  }
  EXPECT_EQ(origin.requests().size(), 2u) << "nothing sent";
}

TEST(UrlSession, AUrlWithoutHostIsATransportError) {
  for (const char* text : {"http:///x", "example.com/x", "/x"}) {
    const auto outcome = fetch(text);
    ASSERT_TRUE(outcome.isFailure()) << text;
    EXPECT_FALSE(outcome.error().bodyTooLarge);
  }
}

// A limit equal to the 200,000-byte body still succeeds. One byte less fails, sets bodyTooLarge
// and keeps the status already received, 200 or 404.
TEST(UrlSession, ABodyPastItsLimitStopsTheTransferAsAFailureWithTheStatus) {
  LocalOrigin origin;
  const std::string body(200'000, 'x');
  origin.route("/big", {200, std::nullopt, body});
  origin.route("/missing", {404, std::nullopt, body});
  const auto atLimit = fetch(origin.url("/big"), 60, body.size());
  ASSERT_TRUE(atLimit.isSuccess()) << atLimit.error().message;
  EXPECT_EQ(atLimit.value().body->size(), body.size());
  for (const auto& [path, status] : {std::pair<const char*, long>{"/big", 200}, {"/missing", 404}}) {
    const auto past = fetch(origin.url(path), 60, body.size() - 1);
    ASSERT_TRUE(past.isFailure()) << path;
    EXPECT_TRUE(past.error().bodyTooLarge) << path;
    EXPECT_EQ(past.error().statusCode, status);
  }
  // A refused connection fails without the body flag, even with a limit of only 10 bytes.
  const auto refused = fetch(LocalOrigin::refusingUrl("/big"), 60, 10);
  ASSERT_TRUE(refused.isFailure());
  EXPECT_FALSE(refused.error().bodyTooLarge);
}

TEST(UrlSession, RefusedConnectionIsATransportError) {
  const auto outcome = fetch(LocalOrigin::refusingUrl("/config"));
  ASSERT_TRUE(outcome.isFailure());
  EXPECT_FALSE(outcome.error().message.empty());
}

// With a one-second idle limit and a reply held back 30 s, the task must fail within the 20 s
// bound, long before the reply.
TEST(UrlSession, AnOriginSilentForLongerThanTheIdleLimitTimesOut) {
  LocalOrigin origin;
  LocalOrigin::Route silent(200, std::nullopt, "late");
  silent.delaySeconds = 30;  // cut short when the origin goes
  origin.route("/silent", silent);
  EXPECT_TRUE(fetch(origin.url("/silent"), 1).isFailure());
}

// The idle limit counts the time between bytes, not the length of the whole transfer.
TEST(UrlSession, IdleLimitDoesNotCapATransferThatKeepsFlowing) {
  LocalOrigin origin;
  LocalOrigin::Route trickle(200, std::nullopt, "abcdef");
  trickle.pauseBetweenBytes = 0.3;  // 1.8 s in all, never 1 s without a byte
  origin.route("/trickle", trickle);
  const auto outcome = fetch(origin.url("/trickle"), 1);
  ASSERT_TRUE(outcome.isSuccess()) << outcome.error().message;
  EXPECT_EQ(platform::stringFromData(*outcome.value().body), "abcdef");
}

// Cancelled right after it starts, a transfer that would take 10,000 × 0.05 s = 500 s must fail
// within the bound with the message cancelled.
TEST(UrlSession, ACancelledTaskStopsItsTransferAndFails) {
  LocalOrigin origin;
  LocalOrigin::Route trickle(200, std::nullopt, std::string(10000, 'x'));
  trickle.pauseBetweenBytes = 0.05;  // bytes keep coming: no idle limit would end it
  origin.route("/trickle", trickle);
  std::promise<Outcome> promise;
  auto task = UrlSession::shared().dataTask(urlOf(origin.url("/trickle")),
                                            [&promise](Outcome outcome) { promise.set_value(std::move(outcome)); });
  task->cancel();
  auto future = promise.get_future();
  ASSERT_EQ(future.wait_for(kBound), std::future_status::ready);
  const auto outcome = future.get();
  ASSERT_TRUE(outcome.isFailure());
  EXPECT_EQ(outcome.error().message, "cancelled");
  // Lets the session finish with the task before the local origin goes out of scope.
  UrlSession::shared().waitUntilIdle();
}

TEST(UrlSession, CancellingAFinishedTaskChangesNothing) {
  LocalOrigin origin;
  origin.route("/x", {200, std::nullopt, "x"});
  std::promise<Outcome> promise;
  auto task = UrlSession::shared().dataTask(urlOf(origin.url("/x")),
                                            [&promise](Outcome outcome) { promise.set_value(std::move(outcome)); });
  auto future = promise.get_future();
  ASSERT_EQ(future.wait_for(kBound), std::future_status::ready);
  // Cancelling after the completion has run leaves the delivered success as it was.
  task->cancel();
  EXPECT_TRUE(future.get().isSuccess());
  UrlSession::shared().waitUntilIdle();
}

// Even a quick answer completes on a thread other than the caller's, not inside dataTask itself.
TEST(UrlSession, CompletesOnItsOwnThreadNeverInsideTheCall) {
  LocalOrigin origin;
  origin.route("/x", {200, std::nullopt, "x"});
  std::promise<std::thread::id> completedOn;
  UrlSession::shared().dataTask(urlOf(origin.url("/x")),
                                [&](Outcome) { completedOn.set_value(std::this_thread::get_id()); });
  auto future = completedOn.get_future();
  ASSERT_EQ(future.wait_for(kBound), std::future_status::ready);
  EXPECT_NE(future.get(), std::this_thread::get_id());
}

// Six threads each start eight tasks, 48 in all, each for its own route. Completions count and
// check their bodies under the mutex, and waitUntilIdle after the joins ensures all 48 are done
// before the totals are read.
TEST(UrlSession, ServesManyThreadsAtOnceAndWaitsUntilIdle) {
  LocalOrigin origin;
  constexpr int kThreads = 6, kTasksEach = 8;
  for (int i = 0; i < kThreads * kTasksEach; ++i) {
    origin.route("/item/" + std::to_string(i), {200, std::nullopt, "body " + std::to_string(i)});
  }
  std::mutex mutex;
  std::vector<std::string> mismatches;
  int completed = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < kTasksEach; ++k) {
        const auto index = std::to_string(t * kTasksEach + k);
        UrlSession::shared().dataTask(urlOf(origin.url("/item/" + index)), [&, index](Outcome outcome) {
          std::lock_guard lock(mutex);
          ++completed;
          if (!outcome.isSuccess() || !outcome.value().body ||
              platform::stringFromData(*outcome.value().body) != "body " + index) {
            mismatches.push_back(index);
          }
        });
      }
    });
  }
  for (auto& thread : threads) thread.join();
  UrlSession::shared().waitUntilIdle();
  std::lock_guard lock(mutex);
  EXPECT_EQ(completed, kThreads * kTasksEach);
  EXPECT_TRUE(mismatches.empty());
}

// The session goes out of scope while its one task waits on a reply held back 30 s, and its
// completion must not run.
TEST(UrlSession, EndingASessionDropsItsRunningTasks) {
  LocalOrigin origin;
  LocalOrigin::Route silent(200, std::nullopt, "late");
  silent.delaySeconds = 30;
  origin.route("/silent", silent);
  bool completed = false;
  {
    UrlSession session;
    session.dataTask(urlOf(origin.url("/silent")), [&](Outcome) { completed = true; });
  }
  EXPECT_FALSE(completed);
}

}  // namespace

// Shutdown must drop the task still waiting on /slow, releasing its completion uncalled. It must
// also return only after the completion already running for /quick has finished.
TEST(UrlSession, ShutdownDropsWhatIsUnderWayAndWaitsForTheRunningCompletion) {
  LocalOrigin origin;
  LocalOrigin::Route silent(200, std::nullopt, "late");
  silent.delaySeconds = 30;  // cut short when the origin goes
  origin.route("/slow", silent);
  origin.route("/quick", LocalOrigin::Route(200, std::nullopt, "now"));
  platform::UrlSession session;

  std::atomic<int> called{0};
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> heldByTheSlowOne = held;
  // The completion now holds the only owner of held, so the weak pointer expires exactly when the
  // session lets that completion go.
  session.dataTask(*platform::Url::parse(origin.url("/slow")), [&called, held](auto) { ++called; });
  held.reset();
  std::promise<void> entered;
  std::promise<void> release;
  std::atomic<bool> finished{false};
  // This completion signals that it is running, then blocks until release is set, so shutdown
  // begins while a completion is in progress.
  session.dataTask(*platform::Url::parse(origin.url("/quick")), [&](auto) {
    entered.set_value();
    release.get_future().wait();
    finished = true;
  });
  entered.get_future().wait();

  bool finishedWhenShutDown = false;
  // shutdown runs on its own thread because it must block until the quick completion returns, and
  // that happens only after release is set below; finishedWhenShutDown is true only if it waited.
  std::thread stopper([&] {
    session.shutdown();
    finishedWhenShutDown = finished;
  });
  release.set_value();
  stopper.join();
  EXPECT_TRUE(finishedWhenShutDown);
  EXPECT_EQ(called, 0);
  EXPECT_TRUE(heldByTheSlowOne.expired()) << "the dropped completion was released";

  // Later tasks are dropped at once.
  held = std::make_shared<int>(0);
  std::weak_ptr<int> heldByALateOne = held;
  // After shutdown, a new completion is released as soon as dataTask returns and is never called,
  // and a second shutdown call is allowed.
  session.dataTask(*platform::Url::parse(origin.url("/quick")), [&called, held](auto) { ++called; });
  held.reset();
  EXPECT_TRUE(heldByALateOne.expired());
  session.waitUntilIdle();
  session.shutdown();
  EXPECT_EQ(called, 0);
}
