/*
 * Tests how ConfigProvider loads a config document from an HTTP origin served by LocalOrigin and
 * from file URLs, and which Error each failure becomes. Every load goes through Load, which turns
 * the completion into a future and waits up to kBound. It then drains the shared URL session and
 * the utility queue, so a late second call is counted before it checks that the completion ran
 * exactly once and not on the waiting thread. expectTheDocumentAsWritten checks that each stream
 * keeps its own values, with nothing merged from default. Remote answers are table-driven through
 * RemoteConfig, and local files live in LocalConfig's temporary directory.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <latch>
#include <string>
#include <thread>

#include "platform/dispatch/GlobalQueue.h"
#include "platform/foundation/UrlSession.h"
#include "support/LocalOrigin.h"
#include "tolvere/config/ConfigProvider.h"
#include "support/PrintByName.h"
#include "tolvere/config/TolvereConfigURL.h"

using testsupport::LocalOrigin;
using tolvere::ConfigProvider;
using Error = ConfigProvider::Error;

namespace {

using testsupport::PrintTo;

// Upper bound on every wait in this file, so a load that never completes fails the test instead of
// hanging it.
constexpr auto kBound = std::chrono::seconds(20);

// default sets prerollPods and midrollTime, live sets only midrollTime, and onDemand sets only
// breakingAdsMode. After a decode without merging, live.prerollPods and onDemand.midrollTime must
// therefore stay absent.
const char* const kDocument = R"({"data": {"default": {"prerollPods": 2, "midrollTime": 300},
                                           "live": {"midrollTime": 600}, "onDemand": {"breakingAdsMode": "cue"}}})";

// Throws rather than returning an empty value, so a malformed test URL fails where it is written.
platform::Url urlOf(const std::string& text) {
  auto url = platform::Url::parse(text);
  if (!url) throw std::invalid_argument("not a URL: " + text);
  return *url;
}

// Records one load: its outcome, how often the completion ran and on which thread.
class Load {
 public:
  // The lambda captures this, so the Load must outlive the load it is given to. A second call
  // would make set_value throw std::future_error, because the promise is already satisfied.
  ConfigProvider::Completion completion() {
    return [this](ConfigProvider::Outcome outcome) {
      calls_.fetch_add(1);
      thread_ = std::this_thread::get_id();
      promise_.set_value(std::move(outcome));
    };
  }
  // Returns the outcome only after the completion has fired; a timeout throws instead, which fails
  // the calling test.
  ConfigProvider::Outcome wait() {
    if (future_.wait_for(kBound) != std::future_status::ready) throw std::runtime_error("no completion in time");
    auto outcome = future_.get();
    // Nothing else may still be on its way: the completion ran once.
    platform::UrlSession::shared().waitUntilIdle();
    platform::GlobalQueue::utility().waitUntilIdle();
    EXPECT_EQ(calls_.load(), 1);
    // The completion must run on a thread other than the one waiting here, so it is never called
    // synchronously from inside load.
    EXPECT_NE(thread_, std::this_thread::get_id());
    return outcome;
  }

 private:
  std::promise<ConfigProvider::Outcome> promise_;
  // Initialised from promise_, which is declared just above it; this depends on member declaration
  // order.
  std::future<ConfigProvider::Outcome> future_ = promise_.get_future();
  std::atomic<int> calls_ = 0;
  // Written in the completion before set_value and read after future_.get(), so the promise orders
  // the write before the read.
  std::thread::id thread_;
};

// A fresh provider is created for each call and dropped as soon as load returns; the completion
// still arrives, as AReleasedProviderStillCompletesItsLoad checks.
ConfigProvider::Outcome load(const std::string& url) {
  Load load;
  ConfigProvider::create(urlOf(url))->load(load.completion());
  return load.wait();
}

// Maps success to nullopt, so an outcome compares directly against RemoteCase::error, where
// nullopt means success.
std::optional<Error> errorOf(const ConfigProvider::Outcome& outcome) {
  if (outcome.isSuccess()) return std::nullopt;
  return outcome.error();
}

void expectTheDocumentAsWritten(const ConfigProvider::Outcome& outcome) {
  // The ASSERT returns before value() is dereferenced on a failure, and the error is printed as
  // its integer.
  ASSERT_TRUE(outcome.isSuccess()) << static_cast<int>(outcome.error());
  const auto& config = *outcome.value();
  EXPECT_EQ(config.default_().prerollPods, 2);
  EXPECT_EQ(config.live.midrollTime, 600);
  EXPECT_EQ(config.live.prerollPods, std::nullopt) << "not merged";
  EXPECT_EQ(config.onDemand.breakingAdsMode, tolvere::StreamConfig::Mode::cue);
  EXPECT_EQ(config.onDemand.midrollTime, std::nullopt) << "not merged";
}

// One origin answer and the error it must produce; label becomes the name of the test instance.
struct RemoteCase {
  std::string label;
  LocalOrigin::Route route;
  std::optional<Error> error;  // none: success
};

class RemoteConfig : public ::testing::TestWithParam<RemoteCase> {};

TEST_P(RemoteConfig, CompletesOnceWithTheOutcome) {
  LocalOrigin origin;
  origin.route("/config.json", GetParam().route);
  // Query parameters are added to the routed path; the success cases show they do not stop the
  // /config.json route from answering.
  const auto outcome = load(origin.url("/config.json?cb=1&TL_CFGID=x"));
  EXPECT_EQ(errorOf(outcome), GetParam().error);
  if (!GetParam().error) expectTheDocumentAsWritten(outcome);
}

// Holds the answer back 1.5 s, well inside kBound, so the completion arrives long after load has
// returned.
LocalOrigin::Route slow(LocalOrigin::Route route) {
  route.delaySeconds = 1.5;
  return route;
}

// The document with blanks after it, `size` bytes in all.
std::string paddedDocument(std::size_t size) {
  // resize pads with spaces; a size below the document's length would cut it instead. For example,
  // maxDocumentBytes + 1 gives exactly one byte past the bound.
  std::string text = kDocument;
  text.resize(size, ' ');
  return text;
}

// Status 200 with no body sent at all, unlike EmptyBody, which sends an empty body; both must end
// as decodeFailed.
LocalOrigin::Route headersOnly() {
  LocalOrigin::Route route(200, "application/json", "");
  route.noBody = true;
  return route;
}

// 299 succeeds and 300 is httpError, so the whole 2xx range counts as success, and 299 with no
// Content-Type shows the type is not required. HtmlPage fails in decoding, not on its type. A NUL
// does not end the document, so the bytes after it break the decode. Exactly maxDocumentBytes
// decodes and one more byte fails. With a 404 the oversized body gives httpError, so the status is
// judged before the size.
INSTANTIATE_TEST_SUITE_P(
    Answers, RemoteConfig,
    ::testing::Values(RemoteCase{"Ok", {200, "application/json", kDocument}, std::nullopt},
                      RemoteCase{"Status299", {299, std::nullopt, kDocument}, std::nullopt},
                      RemoteCase{"SlowAnswer", slow({200, "application/json", kDocument}), std::nullopt},
                      RemoteCase{"Status300", {300, "application/json", kDocument}, Error::httpError},
                      RemoteCase{"Status404", {404, "application/json", kDocument}, Error::httpError},
                      RemoteCase{"Status500", {500, std::nullopt, ""}, Error::httpError},
                      RemoteCase{"EmptyBody", {200, "application/json", ""}, Error::decodeFailed},
                      RemoteCase{"NoContent", {204, std::nullopt, ""}, Error::decodeFailed},
                      RemoteCase{"NoBodyAtAll", headersOnly(), Error::decodeFailed},
                      RemoteCase{"InvalidJson", {200, "application/json", "{\"data\": "}, Error::decodeFailed},
                      RemoteCase{"MissingKey", {200, "application/json", R"({"data": {"default": {}, "live": {}}})"},
                                 Error::decodeFailed},
                      RemoteCase{"HtmlPage", {200, "text/html", "<html>maintenance</html>"}, Error::decodeFailed},
                      RemoteCase{"NulThenGarbage", {200, "application/json", std::string(kDocument) + '\0' + "]]"},
                                 Error::decodeFailed},
                      RemoteCase{"AtTheSizeBound",
                                 {200, "application/json", paddedDocument(tolvere::ConfigData::maxDocumentBytes)},
                                 std::nullopt},
                      RemoteCase{"PastTheSizeBound",
                                 {200, "application/json", paddedDocument(tolvere::ConfigData::maxDocumentBytes + 1)},
                                 Error::decodeFailed},
                      RemoteCase{"PastTheSizeBoundWithAnErrorStatus",
                                 {404, "text/html", paddedDocument(tolvere::ConfigData::maxDocumentBytes + 1)},
                                 Error::httpError}),
    [](const auto& info) { return info.param.label; });

// The 302 is followed and the 200 at its target decides. The 301 carries the document as its body,
// but its target has no route, so the final answer gives httpError.
TEST(ConfigProvider, FollowsARedirectAndTheFinalAnswerDecides) {
  LocalOrigin origin;
  LocalOrigin::Route moved(302, std::nullopt, "");
  moved.headers = {{"Location", "/moved.json"}};
  origin.route("/config.json", moved);
  origin.route("/moved.json", {200, "application/json", kDocument});
  expectTheDocumentAsWritten(load(origin.url("/config.json")));

  LocalOrigin::Route gone(301, std::nullopt, kDocument);
  gone.headers = {{"Location", "/missing.json"}};
  origin.route("/gone.json", gone);
  EXPECT_EQ(errorOf(load(origin.url("/gone.json"))), Error::httpError);
}

// refusingUrl gets no HTTP answer, and the gopher scheme is one the session does not fetch; both
// end as uknownError.
TEST(ConfigProvider, ARequestWithoutAnHttpAnswerIsUnknown) {
  EXPECT_EQ(errorOf(load(LocalOrigin::refusingUrl("/config.json"))), Error::uknownError);
  EXPECT_EQ(errorOf(load("gopher://127.0.0.1:1/config.json")), Error::uknownError);
}

// A base URL without scheme or host still makes a request URL, as the session makes it; no
// request can fetch it.
TEST(ConfigProvider, ARequestUrlWithoutSchemeOrHostIsUnknown) {
  // Placeholder identifiers; only the base URL varies in this test.
  const tolvere::SDKConfig settings("c", "p", "i", std::nullopt, nullptr, std::nullopt);
  // Each base lacks a scheme, a host or both, yet build still returns a text for it.
  for (const char* base : {"example.com/config.json", "http:///config.json", "/config.json", "mailto:config"}) {
    const auto text = tolvere::TolvereConfigURL(settings, base).build();
    ASSERT_TRUE(text) << base;
    // parseReference accepts relative references, which a full URL parse would reject.
    const auto url = platform::Url::parseReference(*text);
    ASSERT_TRUE(url) << *text;
    Load load;
    ConfigProvider::create(*url)->load(load.completion());
    EXPECT_EQ(errorOf(load.wait()), Error::uknownError) << base;
  }
}

// The decoding goes to the utility queue: while every thread of it is held, the URL session is
// done with the answer and free for others, and the outcome waits.
TEST(ConfigProvider, DecodingLeavesTheUrlSessionsThreadFree) {
  LocalOrigin origin;
  origin.route("/config.json", {200, "application/json", kDocument});
  // If the pool had more threads, the decode could run at once and the zero-wait check below would
  // fail.
  constexpr int kUtilityThreads = 2;  // the size of the utility queue's pool
  std::latch started(kUtilityThreads);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  for (int i = 0; i < kUtilityThreads; ++i) {
    // Each task occupies a pool thread until release; the latch makes sure both are running before
    // the load is started.
    platform::GlobalQueue::utility().async([released, &started] {
      started.count_down();
      released.wait();
    });
  }
  started.wait();
  std::promise<ConfigProvider::Outcome> decoded;
  ConfigProvider::create(urlOf(origin.url("/config.json")))->load([&decoded](ConfigProvider::Outcome outcome) {
    decoded.set_value(std::move(outcome));
  });
  std::promise<void> other;
  // Another task on the same session completes while decoding is blocked, which shows the
  // session's thread was not kept for the decode.
  platform::UrlSession::shared().dataTask(urlOf(origin.url("/other")), [&other](auto) { other.set_value(); });
  EXPECT_EQ(other.get_future().wait_for(kBound), std::future_status::ready);
  platform::UrlSession::shared().waitUntilIdle();
  auto outcome = decoded.get_future();
  // A zero-second wait must time out: the decoded outcome is still queued behind the blocked
  // utility tasks.
  EXPECT_EQ(outcome.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  release.set_value();
  ASSERT_EQ(outcome.wait_for(kBound), std::future_status::ready);
  expectTheDocumentAsWritten(outcome.get());
  // Drains the utility queue so no work from this test runs into the next.
  platform::GlobalQueue::utility().waitUntilIdle();
}

// Each load sends its own request; the origin must see two, so nothing is shared or cached between
// loads on one provider.
TEST(ConfigProvider, TwoLoadsOnOneProviderCompleteIndependently) {
  LocalOrigin origin;
  origin.route("/config.json", {200, "application/json", kDocument});
  const auto provider = ConfigProvider::create(urlOf(origin.url("/config.json")));
  Load first, second;
  provider->load(first.completion());
  provider->load(second.completion());
  expectTheDocumentAsWritten(first.wait());
  expectTheDocumentAsWritten(second.wait());
  EXPECT_EQ(origin.requests().size(), 2u);
}

TEST(ConfigProvider, AReleasedProviderStillCompletesItsLoad) {
  LocalOrigin origin;
  origin.route("/config.json", slow({200, "application/json", kDocument}));
  Load load;
  auto provider = ConfigProvider::create(urlOf(origin.url("/config.json")));
  // The weak_ptr watches the provider without keeping it alive.
  const std::weak_ptr<ConfigProvider> watch = provider;
  provider->load(load.completion());
  provider.reset();
  // The slow route keeps the load pending here, so an expired pointer shows the pending request
  // holds no strong reference to the provider.
  EXPECT_TRUE(watch.expired()) << "the pending load holds no provider";
  expectTheDocumentAsWritten(load.wait());
}

TEST(ConfigProvider, AnEmptyCompletionIsAllowed) {
  LocalOrigin origin;
  origin.route("/config.json", {200, "application/json", kDocument});
  // A null completion is accepted; the request still goes out, and after the session is idle the
  // origin has seen exactly one request.
  ConfigProvider::create(urlOf(origin.url("/config.json")))->load(nullptr);
  platform::UrlSession::shared().waitUntilIdle();
  EXPECT_EQ(origin.requests().size(), 1u);
}

class LocalConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, hence pattern.data(); an ASSERT in SetUp stops the
    // test before its body runs.
    std::string pattern = ::testing::TempDir() + "config-provider-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
  }
  // Gives the owner full permissions on the directory and each entry before remove_all. Every
  // error is collected in ignored, so teardown never fails a test.
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::permissions(directory_, std::filesystem::perms::owner_all, ignored);
    for (const auto& entry : std::filesystem::directory_iterator(directory_, ignored)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all, ignored);
    }
    std::filesystem::remove_all(directory_, ignored);
  }

  std::string write(const std::string& name, const std::string& content) {
    const auto path = (directory_ / name).string();
    // Binary mode writes the bytes unchanged, and operator<< writes the whole string, embedded
    // NULs included.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // The path is absolute, so the result has three slashes after "file:"; suffix is appended raw.
  std::string fileUrl(const std::string& path, const std::string& suffix = "") { return "file://" + path + suffix; }

  std::filesystem::path directory_;
};

TEST_F(LocalConfig, ReadsAValidDocument) { expectTheDocumentAsWritten(load(fileUrl(write("c.json", kDocument)))); }

// Query and fragment are ignored when the file is looked up.
TEST_F(LocalConfig, TheRequestQueryAndFragmentTakeNoPart) {
  const auto path = write("c.json", kDocument);
  expectTheDocumentAsWritten(load(fileUrl(path, "?cb=42&TL_PUBLISHERID=p&TL_APPPKGNAME#part")));
}

// The %20 in the URL must be decoded to the space in the real file name.
TEST_F(LocalConfig, APercentEncodedPathNamesTheDecodedFile) {
  write("my config.json", kDocument);
  expectTheDocumentAsWritten(load(fileUrl(directory_.string() + "/my%20config.json")));
}

// A missing file, a directory and a FIFO all end as fileNotFound. Opening a FIFO with no writer
// would block, so it must be refused rather than read.
TEST_F(LocalConfig, UnreadableSourcesAreFileNotFound) {
  EXPECT_EQ(errorOf(load(fileUrl((directory_ / "missing.json").string()))), Error::fileNotFound);
  EXPECT_EQ(errorOf(load(fileUrl(directory_.string()))), Error::fileNotFound) << "a directory";
  const auto pipe = (directory_ / "pipe.json").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(errorOf(load(fileUrl(pipe))), Error::fileNotFound) << "a pipe, which would block a read";
}

TEST_F(LocalConfig, AFileWithoutPermissionIsFileNotFound) {
  // Skipped for root, where a mode of 0 would not stop the read.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root from reading";
  const auto path = write("c.json", kDocument);
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  EXPECT_EQ(errorOf(load(fileUrl(path))), Error::fileNotFound);
}

// Local files keep the same bound as remote answers: exactly maxDocumentBytes decodes, and one
// more byte is decodeFailed.
TEST_F(LocalConfig, AFileIsReadOnlyUpToTheSizeBound) {
  std::string document = kDocument;
  document.resize(tolvere::ConfigData::maxDocumentBytes, ' ');
  expectTheDocumentAsWritten(load(fileUrl(write("at.json", document))));
  document += ' ';
  EXPECT_EQ(errorOf(load(fileUrl(write("past.json", document)))), Error::decodeFailed);
}

TEST_F(LocalConfig, ContentThatIsNoDocumentIsDecodeFailed) {
  // Empty content, a cut-off object, a document with no live stream and a short string of bytes
  // that is not JSON must all be decodeFailed.
  for (const char* content : {"", "{", R"({"data": {"default": {}, "onDemand": {}}})", "\xEF\xBB\xBF\xFF"}) {
    EXPECT_EQ(errorOf(load(fileUrl(write("c.json", content)))), Error::decodeFailed) << content;
  }
}

// Calls each half directly. loadFromLocal reads the file URL, and loadFromRemote on that URL gives
// uknownError. loadFromLocal on an http URL built from the same path gives fileNotFound, so only
// the file scheme is read locally.
TEST_F(LocalConfig, EachHalfWorksByItselfWhateverTheScheme) {
  const auto file = urlOf(fileUrl(write("c.json", kDocument)));
  Load local;
  ConfigProvider::create(file)->loadFromLocal(local.completion());
  expectTheDocumentAsWritten(local.wait());

  Load remote;
  ConfigProvider::create(file)->loadFromRemote(remote.completion());
  EXPECT_EQ(errorOf(remote.wait()), Error::uknownError) << "the URL session fetches no files";

  Load notAFile;
  ConfigProvider::create(urlOf("http://127.0.0.1/" + file.filePath().value()))->loadFromLocal(notAFile.completion());
  EXPECT_EQ(errorOf(notAFile.wait()), Error::fileNotFound);
}

}  // namespace
