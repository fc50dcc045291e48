#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dispatch/GlobalQueue.h"
#include "platform/foundation/UrlSession.h"
#include "platform/http/HttpServer.h"
#include "support/ChildProcess.h"
#include "support/LocalOrigin.h"
#include "tolvere/vast/VASTLoader.h"

namespace {

// Set in the environment of the child process, which plays the host.
constexpr const char* kChildVariable = "TOLVERE_EXIT_MID_LOAD_CHILD";
// Loads under way at once: while the first answer is handed over, the next ones are still being
// fetched or cut.
constexpr int kLoads = 6;
// Ads per response: about 200 KB of VAST, a few milliseconds of cutting each.
constexpr int kAdsPerResponse = 1000;

std::string largeVast() {
  std::string body = "<VAST version=\"4.0\">";
  for (int i = 0; i < kAdsPerResponse; ++i) {
    body += "<Ad id=\"" + std::to_string(i) +
            "\"><InLine><AdTitle>ad</AdTitle><Creatives><Creative><Linear><Duration>00:00:15</Duration>"
            "</Linear></Creative></Creatives></InLine></Ad>";
  }
  return body + "</VAST>";
}

// Waits for the first answer; the loader's later answers may come at any time, also after the host
// has left the scope that started them.
struct Answers {
  std::mutex mutex;
  std::condition_variable arrived;
  int count = 0;
};

}  // namespace

// The host: starts several large VAST loads, and as soon as the first is answered shuts down as a
// host does and returns from main, with the other answers still under way. Runs only in the child
// process that the test below starts.
TEST(HostExit, ChildLoadsLargeVastAndLeaves) {
  if (!testsupport::isChild(kChildVariable)) GTEST_SKIP() << "runs in the child of ExitsCleanlyInTheMiddleOfALargeVastLoad";
  {
    testsupport::LocalOrigin origin;
    origin.route("/vast", {200, "application/xml", largeVast()});
    auto answers = std::make_shared<Answers>();
    auto loader = tolvere::VASTLoader::create([answers](auto) {
      std::lock_guard lock(answers->mutex);
      ++answers->count;
      answers->arrived.notify_all();
    });
    for (int i = 0; i < kLoads; ++i) loader->requestVAST(origin.url("/vast"));
    std::unique_lock lock(answers->mutex);
    answers->arrived.wait(lock, [&] { return answers->count > 0; });
  }
  // What a host does before returning from main.
  platform::UrlSession::shared().shutdown();
  platform::GlobalQueue::utility().shutdown();
  platform::HttpServer::waitForStoppedServers();
}

TEST(HostExit, ExitsCleanlyInTheMiddleOfALargeVastLoad) {
  if (testsupport::isChild(kChildVariable)) GTEST_SKIP() << "the child runs only its own part";
  // Several runs: where the exit falls among the loads varies from run to run.
  for (int run = 0; run < 5; ++run) {
    std::string failure;
    const int status = testsupport::runTestsInChild("HostExit.ChildLoadsLargeVastAndLeaves", kChildVariable, failure);
    EXPECT_EQ(status, 0) << "run " << run << ": " << failure;
  }
}
