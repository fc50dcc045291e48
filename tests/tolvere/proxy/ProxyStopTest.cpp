// A player that stops reading or goes away: the proxy lets go of it, and of the origin, at once
// instead of waiting out an idle limit.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "platform/http/HttpServer.h"
#include "support/Gate.h"
#include "support/LocalOrigin.h"
#include "support/PortHolder.h"
#include "support/RawHttpClient.h"
#include "tolvere/proxy/PlayerProxyServer.h"

using testsupport::RawHttpConnection;
using tolvere::PlayerProxyServer;

namespace {

// Far beyond what the proxy needs, far below the limits (30 s, 60 s) that held it before.
constexpr auto patience = testsupport::Gate::patience;
constexpr int patienceMs = std::chrono::duration_cast<std::chrono::milliseconds>(patience).count();

std::string proxied(std::string_view path) { return testsupport::getRequest(path, PlayerProxyServer::authority); }

// An origin that takes one request, answers it with `answered` (perhaps nothing) and then stalls,
// holding its connection open for as long as the proxy does.
class StallingOrigin {
 public:
  explicit StallingOrigin(std::string answered) : answered_(std::move(answered)) {}
  ~StallingOrigin() {
    if (connection_ >= 0) ::close(connection_);
  }
  StallingOrigin(const StallingOrigin&) = delete;
  StallingOrigin& operator=(const StallingOrigin&) = delete;

  std::string base() const { return "http://127.0.0.1:" + std::to_string(listener_.port()); }

  // Takes the request and sends what it answers; false when no request came.
  bool takeRequest() {
    connection_ = listener_.acceptOne(patienceMs);
    if (connection_ < 0) return false;
    std::string request;
    char buffer[4096];
    pollfd waiting{connection_, POLLIN, 0};
    while (request.find("\r\n\r\n") == std::string::npos) {
      if (::poll(&waiting, 1, patienceMs) != 1) return false;
      const auto received = ::recv(connection_, buffer, sizeof buffer, 0);
      if (received <= 0) return false;
      request.append(buffer, static_cast<std::size_t>(received));
    }
    return ::send(connection_, answered_.data(), answered_.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(answered_.size());
  }

  // Whether the proxy ended the request, closing the connection, within the patience.
  bool endedByTheProxy() const {
    pollfd waiting{connection_, POLLIN, 0};
    char byte;
    return ::poll(&waiting, 1, patienceMs) == 1 && ::recv(connection_, &byte, 1, MSG_DONTWAIT) <= 0;
  }

 private:
  const testsupport::PortHolder listener_{AF_INET, 0};
  const std::string answered_;
  int connection_ = -1;
};

constexpr std::size_t streamedBytes = 64;

struct GoneCase {
  const char* what;
  std::string answered;  // what the origin sends before it stalls
  bool streaming;        // whether the player has its answer under way when it goes
};

void PrintTo(const GoneCase& param, std::ostream* out) { *out << param.what; }

class PlayerGone : public ::testing::TestWithParam<GoneCase> {};

TEST_P(PlayerGone, EndsItsRequestAtTheOrigin) {
  StallingOrigin origin(GetParam().answered);
  auto proxy = PlayerProxyServer::create(nullptr);
  ASSERT_TRUE(proxy->start(origin.base()));
  auto player = std::make_unique<RawHttpConnection>("127.0.0.1", PlayerProxyServer::port);
  player->send(proxied("/stalled"));
  ASSERT_TRUE(origin.takeRequest());
  if (GetParam().streaming) {
    // All that the origin sent: the proxy now waits on the origin for more.
    ASSERT_NE(player->receiveHead(streamedBytes).find("200 OK"), std::string::npos);
  }
  player.reset();
  EXPECT_TRUE(origin.endedByTheProxy()) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Fetches, PlayerGone,
    ::testing::Values(GoneCase{"before the origin answers", "", false},
                      GoneCase{"while a segment streams",
                               "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nContent-Length: 1000000\r\n\r\n" +
                                   std::string(streamedBytes, 'G'),
                               true},
                      GoneCase{"while a playlist is read",
                               "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n#EXTM3U\n#EXT-X-TARGETDURATION:6\n",
                               false}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(ProxyStop, EndsWhileAPlayerHasStoppedReading) {
  testsupport::LocalOrigin origin;
  // A playlist is held whole and sent from memory: far more than the socket buffers between the
  // proxy and the player hold, so its answer stays unsent.
  origin.route("/large.m3u8", {200, "application/vnd.apple.mpegurl", "#EXTM3U\n#" + std::string(15 << 20, 'x') + "\n"});
  auto proxy = PlayerProxyServer::create(nullptr);
  ASSERT_TRUE(proxy->start(origin.url("")));
  RawHttpConnection stalled("127.0.0.1", PlayerProxyServer::port);
  stalled.send(proxied("/large.m3u8"));
  ASSERT_NE(stalled.receiveHead().find("200 OK"), std::string::npos);  // then it stops reading

  // Without a cut, the server's idle limit (30 s) would end the connection.
  auto stopped = std::async(std::launch::async, [&proxy] {
    proxy->stop();
    platform::HttpServer::waitForStoppedServers();
  });
  EXPECT_EQ(stopped.wait_for(patience), std::future_status::ready);
}

}  // namespace
