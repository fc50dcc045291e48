/*
 * Checks what happens to bodies as they pass through PlayerProxyServer. It covers large segments
 * streamed whole, origins that break off before or during a body, the byte limit on playlists,
 * gzip on playlists and segments, redirects, and the shared room for held playlists. Most tests
 * use a LocalOrigin started by the fixture. OneShotOrigin sends raw bytes no well-formed server
 * would, and the fixture records handed-on bodies in shared, locked storage.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "support/LocalOrigin.h"
#include "support/PortHolder.h"
#include "support/RawHttpClient.h"
#include "tolvere/manifest/ManifestParser.h"
#include "tolvere/proxy/PlayerProxyServer.h"

using testsupport::LocalOrigin;
using testsupport::RawHttpReply;
using tolvere::ManifestParser;
using tolvere::PlayerProxyServer;

namespace {

// Each request carries PlayerProxyServer::authority as its Host, the authority the proxy answers
// to.
RawHttpReply proxyGet(std::string_view target) {
  return testsupport::rawExchange("127.0.0.1", PlayerProxyServer::port,
                                  testsupport::getRequest(target, PlayerProxyServer::authority));
}

// The fixed seed gives the same bytes on every run, so reply bodies can be compared; each byte is
// the top eight bits of a linear congruential state.
std::string pseudoRandomBytes(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 0x2545F491u;
  for (auto& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

std::string gzip(const std::string& text) {
  z_stream z{};
  // Window bits of 15 plus 16 make zlib write a gzip header and trailer. deflateBound sizes the
  // output so one Z_FINISH call completes, and out is then trimmed to total_out.
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// An origin on 127.0.0.1 that answers one connection with exactly the given bytes and hangs up:
// answers no well-behaved server gives.
class OneShotOrigin {
 public:
  explicit OneShotOrigin(std::string answer) {
    server_ = std::async(std::launch::async, [this, answer = std::move(answer)] {
      const int client = listener_.acceptOne(20000);
      if (client < 0) return;
      // Reads the request byte by byte up to the blank line that ends its head, then ignores what
      // it read.
      std::string head;
      char byte;
      while (head.find("\r\n\r\n") == std::string::npos && ::recv(client, &byte, 1, 0) == 1) head += byte;
      // send may write only part of what it is given, so the loop sends the rest; MSG_NOSIGNAL
      // makes a closed peer give an error instead of a signal.
      for (std::string_view rest = answer; !rest.empty();) {
        const auto sent = ::send(client, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(sent));
      }
      ::close(client);
    });
  }
  // Waiting on server_ is needed because its thread uses listener_, which is destroyed after this
  // body.
  ~OneShotOrigin() {
    listener_.shutDown();
    server_.wait();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(listener_.port()); }

 private:
  const testsupport::PortHolder listener_{AF_INET, 0};
  std::future<void> server_;
};

class ProxyBodiesTest : public ::testing::Test {
 protected:
  void SetUp() override { proxy->start(origin.url("")); }

  // Returns a copy made under the lock, since the callback may add to the list from another
  // thread.
  std::vector<std::string> handedOn() const {
    std::lock_guard lock(*mutex);
    return *bodies;
  }

  LocalOrigin origin;
  // Kept in shared_ptrs captured by value, so the callback owns its storage rather than pointing
  // into the fixture.
  std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<std::string>> bodies = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<PlayerProxyServer> proxy =
      PlayerProxyServer::create([mutex = mutex, bodies = bodies](const platform::SharedData& body) {
        std::lock_guard lock(*mutex);
        bodies->push_back(platform::stringFromData(*body));
      });
};

}  // namespace

TEST_F(ProxyBodiesTest, StreamsABodyLargerThanItsBufferWhole) {
  // 24 << 20 is 25165824 bytes.
  const auto segment = pseudoRandomBytes(24 << 20);  // many times the buffer of a stream
  origin.route("/large.ts", {200, "video/mp2t", segment});
  const auto reply = proxyGet("/large.ts");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("Content-Type"), "video/mp2t");
  EXPECT_EQ(reply.header("Content-Length"), std::to_string(segment.size()));
  EXPECT_TRUE(reply.body == segment);
  EXPECT_TRUE(handedOn().empty());
}

TEST_F(ProxyBodiesTest, AFailureMidStreamCutsTheConnection) {
  // Far more than the proxy's buffer and the sockets' hold, so the answer has begun when the
  // origin hangs up.
  const auto part = pseudoRandomBytes(16 << 20);
  struct Case {
    const char* what;
    std::string answer;
  };
  // 33554432 is 32 << 20, twice the 16777216 bytes sent, so the origin hangs up halfway. The
  // single chunk's hex size 1000000 is 16777216, exactly the part, and the terminating zero chunk
  // never follows.
  const std::vector<Case> cases = {
      {"announced length", "HTTP/1.1 200 OK\r\nContent-Length: 33554432\r\n\r\n" + part},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1000000\r\n" + part + "\r\n"},
  };
  for (const auto& item : cases) {
    OneShotOrigin cut(item.answer);
    proxy->start(cut.url());
    const auto reply = proxyGet("/segment.ts");
    // The 200 has gone out before the origin fails, so the proxy can only cut the connection
    // short.
    EXPECT_EQ(reply.status, 200) << item.what;
    if (const auto length = reply.header("Content-Length")) {
      EXPECT_EQ(*length, "33554432") << item.what;
      EXPECT_LT(reply.body.size(), 33554432u) << item.what;
    } else {
      // Chunked: the last chunk, which marks a complete body, never comes.
      EXPECT_EQ(reply.header("Transfer-Encoding"), "chunked") << item.what;
      EXPECT_FALSE(reply.body.ends_with("\r\n0\r\n\r\n")) << item.what;
    }
  }
  // Cut bodies are never handed on.
  EXPECT_TRUE(handedOn().empty());
}

// The headers arrive but no body byte, so nothing has been sent to the player yet and the proxy
// can still answer 500.
TEST_F(ProxyBodiesTest, AFailureBeforeTheFirstByteAnswers500) {
  OneShotOrigin cut("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
  proxy->start(cut.url());
  const auto reply = proxyGet("/segment.ts");
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, "");
}

// One byte over playlistByteLimit fails with 500; exactly the limit passes and is the only body
// handed on.
TEST_F(ProxyBodiesTest, APlaylistOverTheLimitAnswers500) {
  std::string playlist = "#EXTM3U\n";
  playlist.resize(ManifestParser::playlistByteLimit + 1, '\n');
  origin.route("/huge.m3u8", {200, "application/vnd.apple.mpegurl", playlist});
  playlist.resize(ManifestParser::playlistByteLimit);
  origin.route("/limit.m3u8", {200, "application/vnd.apple.mpegurl", playlist});
  EXPECT_EQ(proxyGet("/huge.m3u8").status, 500);
  EXPECT_EQ(proxyGet("/limit.m3u8").body.size(), playlist.size());
  EXPECT_EQ(handedOn().size(), 1u);
}

// The compressed master is inflated, rewritten and sent without Content-Encoding. The bomb is
// small when compressed but inflates past the limit, so it fails with 500.
TEST_F(ProxyBodiesTest, ACompressedPlaylistIsInflatedUpToTheLimit) {
  const auto authority = "127.0.0.1:" + std::to_string(origin.port());
  const std::string master = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nhttp://" + authority + "/v.m3u8\n";
  const std::string rewritten = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nhttp://localhost:8080/v.m3u8\n";
  LocalOrigin::Route compressed(200, "application/vnd.apple.mpegurl", gzip(master));
  compressed.headers["Content-Encoding"] = "gzip";
  origin.route("/master.m3u8", compressed);
  std::string bomb = "#EXTM3U\n";
  bomb.resize(ManifestParser::playlistByteLimit + 1, '\n');
  LocalOrigin::Route bombRoute(200, "application/vnd.apple.mpegurl", gzip(bomb));
  bombRoute.headers["Content-Encoding"] = "gzip";
  origin.route("/bomb.m3u8", bombRoute);

  const auto reply = proxyGet("/master.m3u8");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, rewritten);
  EXPECT_FALSE(reply.header("Content-Encoding").has_value());
  EXPECT_EQ(proxyGet("/bomb.m3u8").status, 500);
  EXPECT_EQ(handedOn(), std::vector<std::string>{rewritten});
  // Compression is never asked for.
  for (const auto& request : origin.requests()) EXPECT_EQ(request.headers.count("accept-encoding"), 0u);
}

// A body that does not begin as a playlist keeps its gzip coding and its bytes untouched, and it
// is not handed on.
TEST_F(ProxyBodiesTest, ACompressedSegmentPassesThroughWithItsCoding) {
  const auto compressed = gzip("\x47" + pseudoRandomBytes(100000));
  LocalOrigin::Route route(200, "video/mp2t", compressed);
  route.headers["Content-Encoding"] = "gzip";
  origin.route("/segment.ts", route);
  const auto reply = proxyGet("/segment.ts");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("Content-Encoding"), "gzip");
  EXPECT_TRUE(reply.body == compressed);
  EXPECT_TRUE(handedOn().empty());
}

// Each Location names the proxy itself in another spelling, among them 127.1 and a trailing dot.
// The proxy fails with 500 after its single fetch from the origin and sends no request to itself.
TEST_F(ProxyBodiesTest, ARedirectBackToTheProxyFailsWithoutFetchingThroughIt) {
  for (const char* target : {"http://localhost:8080/loop", "http://LocalHost:8080/loop", "http://127.0.0.1:8080/loop",
                             "http://[::1]:8080/loop", "http://127.1:8080/loop", "http://localhost.:8080/loop"}) {
    LocalOrigin::Route redirect(302, "text/plain", "");
    redirect.headers["Location"] = target;
    origin.route("/loop", redirect);
    const auto before = origin.requests().size();
    EXPECT_EQ(proxyGet("/loop").status, 500) << target;
    // Exactly one new request reached the origin, so the redirect was not followed back through
    // the proxy.
    EXPECT_EQ(origin.requests().size(), before + 1) << target;
  }
  EXPECT_TRUE(handedOn().empty());
}

TEST_F(ProxyBodiesTest, FollowsRedirectsUpToTheLimit) {
  const int limit = PlayerProxyServer::redirectLimit;
  // Each /hopN redirects to /hop(N+1): even hops with a 302 to an absolute URL, odd hops with a
  // 301 to a relative path. With limit L, /hop1 reaches /hop(L+1) in L redirects, while /hop0
  // needs L+1.
  for (int hop = 0; hop <= limit; ++hop) {
    LocalOrigin::Route redirect(hop % 2 == 0 ? 302 : 301, "text/plain", "moved");
    redirect.headers["Location"] = hop % 2 == 0 ? origin.url("/hop" + std::to_string(hop + 1)) : "/hop" + std::to_string(hop + 1);
    origin.route("/hop" + std::to_string(hop), redirect);
  }
  origin.route("/hop" + std::to_string(limit + 1), {200, "application/vnd.apple.mpegurl", "#EXTM3U\n"});
  EXPECT_EQ(proxyGet("/hop1").body, "#EXTM3U\n");  // `limit` redirects
  EXPECT_EQ(proxyGet("/hop0").status, 500);         // one more
}

TEST_F(ProxyBodiesTest, APlaylistFindingNoRoomAmongThoseHeldAnswers503) {
  const std::string playlist = "#EXTM3U\n#EXTINF:6,\nsegment.ts\n";
  origin.route("/plain.m3u8", {200, "application/vnd.apple.mpegurl", playlist});
  LocalOrigin::Route compressed(200, "application/vnd.apple.mpegurl", gzip(playlist));
  compressed.headers["Content-Encoding"] = "gzip";
  origin.route("/compressed.m3u8", compressed);
  const auto segment = pseudoRandomBytes(100000);
  origin.route("/segment.ts", {200, "video/mp2t", segment});

  // Every byte of room taken, as by many large playlists at once.
  auto& held = PlayerProxyServer::heldPlaylists();
  // The reservation takes all the room left under the limit with no wait, so every later playlist
  // finds none.
  auto taken = held.reservation();
  ASSERT_TRUE(taken.growTo(held.limit() - held.held(), std::chrono::nanoseconds::zero()));
  // Both the plain and the gzip playlist fail with 503 and an empty body.
  for (const char* target : {"/plain.m3u8", "/compressed.m3u8"}) {
    const auto reply = proxyGet(target);
    EXPECT_EQ(reply.status, 503) << target;
    EXPECT_EQ(reply.body, "") << target;
  }
  EXPECT_TRUE(handedOn().empty());
  // Other bodies are not held whole: they stream as ever.
  EXPECT_TRUE(proxyGet("/segment.ts").body == segment);

  // Replacing the reservation with a fresh one gives its room back, as the successful fetches
  // after it show.
  taken = held.reservation();
  EXPECT_EQ(proxyGet("/plain.m3u8").body, playlist);
  EXPECT_EQ(proxyGet("/compressed.m3u8").body, playlist);
  EXPECT_EQ(handedOn(), (std::vector<std::string>{playlist, playlist}));
}
