/*
 * Drives PlayerProxyServer end to end over loopback sockets. A test sends raw HTTP to the proxy's
 * fixed port, the proxy fetches from a local origin, and the test checks what the origin received,
 * what came back, and which bodies reached the proxy's callback. ProxyFixture builds the origin, a
 * Bodies recorder and the proxy in that member order, then SetUp points the proxy at the origin's
 * bare scheme and authority. GatedOrigin holds each fetch until the test opens its gate.
 * UntrustedTlsOrigin and FirstBytesListener serve as https origins, and several tests call start
 * again to repoint the running proxy.
 */
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/UrlSession.h"
#include "platform/http/HttpServer.h"
#include "support/Gate.h"
#include "support/LocalOrigin.h"
#include "support/PortHolder.h"
#include "support/RawHttpClient.h"
#include "tolvere/proxy/PlayerProxyServer.h"

using platform::HttpServer;
using platform::HttpServerRequest;
using platform::HttpServerResponse;
using testsupport::LocalOrigin;
using testsupport::RawHttpReply;
using tolvere::PlayerProxyServer;

namespace {

RawHttpReply proxyExchange(std::string_view request) {
  return testsupport::rawExchange("127.0.0.1", PlayerProxyServer::port, request);
}

// The default Host is the proxy's own authority, which the proxy accepts; tests pass another value
// to exercise its Host check.
RawHttpReply proxyGet(std::string_view target, std::optional<std::string_view> host = "localhost:8080") {
  return proxyExchange(testsupport::getRequest(target, host));
}

// The bodies handed to the proxy's callback, in the order they came.
class Bodies {
 public:
  // The lambda keeps its own shared_ptr to the recorder, so the list lives as long as the proxy
  // keeps the callback. The lock matters because bodies may be added while a test reads list()
  // from its own thread.
  PlayerProxyServer::UpdateManifestData callback(const std::shared_ptr<Bodies>& self) {
    return [self](const platform::SharedData& body) {
      std::lock_guard lock(self->mutex_);
      self->list_.push_back(platform::stringFromData(*body));
    };
  }
  // Copies the list under the lock, so the caller holds a snapshot that later callbacks cannot
  // change under it.
  std::vector<std::string> list() const {
    std::lock_guard lock(mutex_);
    return list_;
  }

 private:
  // Declared mutable so that the const list() can still lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> list_;
};

// An origin whose answers wait at the gate; 503 when the gate never opened.
struct GatedOrigin {
  // Declared before server, so it already exists when the handler's init-capture copies it; in the
  // reverse order the handler would hold an empty pointer.
  std::shared_ptr<testsupport::Gate> gate = std::make_shared<testsupport::Gate>();
  HttpServer server{[gate = gate](const HttpServerRequest& request) {
    // Each body begins with #EXTM3U, so the proxy treats it as a playlist, and ends with the
    // request's target, so concurrent answers can be told apart.
    const int status = gate->enterAndWait() ? 200 : 503;
    return std::optional(
        HttpServerResponse{status, platform::dataFromString("#EXTM3U\n# body of " + request.target), "text/plain"});
  }};

  // Port 0 lets the system pick a free port, which url() then reads back from the server.
  GatedOrigin() { server.start(0); }
  std::string url(std::string_view pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(server.port()) + std::string(pathAndQuery);
  }
};

// Reads the named file under the build's fixtures directory in binary mode, so the PEM bytes reach
// the daemon unchanged.
std::string readFixture(const std::string& name) {
  std::ifstream file(std::string(TOLVERE_FIXTURES_DIR) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// An https origin on 127.0.0.1 whose certificate no authority vouches for.
class UntrustedTlsOrigin {
 public:
  // The PEM text is kept in members declared before daemon_, so the pointers handed to the daemon
  // stay valid until the destructor has stopped it.
  UntrustedTlsOrigin()
      : certificate_(readFixture("tls/untrusted-origin-cert.pem")), key_(readFixture("tls/untrusted-origin-key.pem")) {
    // Binds to loopback alone. The port in the address is left at 0, so the system picks one, and
    // it is read back from the daemon once started.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // This object is the closure given to answer(), which the daemon runs on a thread per
    // connection beside its internal polling thread.
    daemon_ = MHD_start_daemon(MHD_USE_TLS | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION, 0,
                               nullptr, nullptr, &UntrustedTlsOrigin::answer, this, MHD_OPTION_SOCK_ADDR, &address,
                               MHD_OPTION_HTTPS_MEM_CERT, certificate_.c_str(), MHD_OPTION_HTTPS_MEM_KEY, key_.c_str(),
                               MHD_OPTION_END);
    // If the daemon failed to start, port_ stays 0 and listening() reports false, which the test
    // asserts before it uses base().
    if (daemon_ != nullptr) port_ = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT)->port;
  }
  ~UntrustedTlsOrigin() {
    if (daemon_ != nullptr) MHD_stop_daemon(daemon_);
  }
  bool listening() const { return daemon_ != nullptr; }
  std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
  int answered() const { return answered_; }

 private:
  // Answers every request with 200 and a six-byte body and counts it; the count rises only when a
  // request got through the TLS handshake to the daemon.
  static MHD_Result answer(void* self, MHD_Connection* connection, const char*, const char*, const char*,
                           const char*, size_t*, void**) {
    ++static_cast<UntrustedTlsOrigin*>(self)->answered_;
    // Static and registered as persistent, so the buffer is still there whenever the daemon sends
    // it; 6 is the length of the text without its terminator.
    static char body[] = "secret";
    MHD_Response* response = MHD_create_response_from_buffer(6, body, MHD_RESPMEM_PERSISTENT);
    const MHD_Result queued = MHD_queue_response(connection, 200, response);
    MHD_destroy_response(response);
    return queued;
  }

  std::string certificate_;
  std::string key_;
  MHD_Daemon* daemon_ = nullptr;
  int port_ = 0;
  // Atomic because answer() runs on the daemon's connection threads while the test reads the
  // count.
  std::atomic<int> answered_ = 0;
};

// Status of a GET made straight to `url`, certificates unchecked: shows that an origin answers.
long fetchWithoutCertificateChecks(const std::string& url) {
  // Serves as a direct probe that the untrusted origin answers. Peer and host checks are off, a
  // 20-second limit caps a hang, and the status stays 0 if the transfer fails.
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
  // The unary + turns the captureless lambda into a plain function pointer, as the variadic setopt
  // call needs; it reports every byte as consumed, which discards the body.
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
  long status = 0;
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  return status;
}

// Accepts one connection on 127.0.0.1, keeps the first bytes the client sends, and hangs up.
class FirstBytesListener {
 public:
  // The reader runs on its own thread, so the test can point the proxy here first and call
  // firstBytes() afterwards; a missed accept or a failed recv gives an empty string.
  FirstBytesListener() {
    reader_ = std::async(std::launch::async, [this] {
      const int client = listener_.acceptOne(20000);
      if (client < 0) return std::string();
      timeval limit{20, 0};
      ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      // Three bytes are enough to tell a TLS record's type and version from the start of "GET";
      // MSG_WAITALL waits for all three or the 20-second receive limit.
      char bytes[3] = {};
      const auto received = ::recv(client, bytes, sizeof bytes, MSG_WAITALL);
      ::close(client);
      return std::string(bytes, received > 0 ? static_cast<std::size_t>(received) : 0);
    });
  }
  // The reader's lambda uses this object's listener, so the destructor waits for it before the
  // members are destroyed; valid() is false once firstBytes() has taken the result.
  ~FirstBytesListener() {
    listener_.shutDown();
    if (reader_.valid()) reader_.wait();
  }
  std::uint16_t port() const { return listener_.port(); }
  // get() may be called only once, and it blocks until the reader thread returns.
  std::string firstBytes() { return reader_.get(); }

 private:
  const testsupport::PortHolder listener_{AF_INET, 0};
  std::future<std::string> reader_;
};

// A proxy started for `Origin`, its bodies recorded.
template <class Origin>
class ProxyFixture : public ::testing::Test {
 protected:
  // Members are built in declaration order, so origin and bodies exist before proxy is created
  // with the callback from bodies. url("") gives the origin's scheme and authority with no path.
  void SetUp() override { proxy->start(origin.url("")); }

  Origin origin;
  std::shared_ptr<Bodies> bodies = std::make_shared<Bodies>();
  std::shared_ptr<PlayerProxyServer> proxy = PlayerProxyServer::create(bodies->callback(bodies));
};

class PlayerProxyServerTest : public ProxyFixture<LocalOrigin> {
 protected:
  // This is the authority the origin sees in Host, and the one the proxy writes where a URL names
  // the proxy as localhost:8080.
  std::string originAuthority() const { return "127.0.0.1:" + std::to_string(origin.port()); }
};
using GatedPlayerProxyServerTest = ProxyFixture<GatedOrigin>;

}  // namespace

// Escapes such as %20, %2F and %3D and a literal + must reach the origin exactly as sent, neither
// decoded nor encoded again.
TEST_F(PlayerProxyServerTest, FetchesThePathAndQueryExactlyAsThePlayerSentThem) {
  origin.route("/live/a%20b/index.m3u8", {200, "application/vnd.apple.mpegurl", "#EXTM3U\n"});
  const auto reply = proxyGet("/live/a%20b/index.m3u8?token=x%2Fy%3D&b=1+2&flag");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "#EXTM3U\n");
  const auto requests = origin.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/live/a%20b/index.m3u8");
  EXPECT_EQ(requests[0].query, "token=x%2Fy%3D&b=1+2&flag");
  EXPECT_EQ(requests[0].headers.at("host"), originAuthority());  // the origin's own port, not 80
}

TEST_F(PlayerProxyServerTest, ReplacesTheProxyAuthorityByTheOriginsWhereItStandsAsAUrlsAuthority) {
  proxyGet("/localhost:8080/next?u=http://localhost:8080/x&w=http://localhost:8080.evil/y"
           "&v=http%3A%2F%2Flocalhost:8080localhost:8080");
  const auto requests = origin.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/localhost:8080/next");
  EXPECT_EQ(requests[0].query, "u=http://" + originAuthority() +
                                   "/x&w=http://localhost:8080.evil/y&v=http%3A%2F%2Flocalhost:8080localhost:8080");
}

// Range and If-Range go on to the origin; the player's cookie, credentials, own header and user
// agent do not.
TEST_F(PlayerProxyServerTest, PassesOnlyTheByteRangeOfThePlayersRequestOn) {
  origin.route("/segment.ts", {200, "video/mp2t", "0123456789"});  // an origin that ignores ranges
  const auto reply = proxyExchange(
      "GET /segment.ts HTTP/1.1\r\nHost: localhost:8080\r\nRange: bytes=2-4\r\nIf-Range: \"v1\"\r\n"
      "Cookie: session=secret\r\nAuthorization: Bearer token\r\nUser-Agent: TheTvPlayer\r\nX-Player-Id: 42\r\n\r\n");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "0123456789");  // answered whole, as the origin did
  EXPECT_FALSE(reply.header("Content-Range"));
  const auto requests = origin.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].headers.at("range"), "bytes=2-4");
  EXPECT_EQ(requests[0].headers.at("if-range"), "\"v1\"");
  for (const char* header : {"cookie", "authorization", "x-player-id"}) {
    EXPECT_EQ(requests[0].headers.count(header), 0u) << header;
  }
  const auto agent = requests[0].headers.find("user-agent");
  EXPECT_TRUE(agent == requests[0].headers.end() || agent->second != "TheTvPlayer");

  // A second request without Range checks that nothing carries over from the earlier request.
  proxyGet("/segment.ts");
  ASSERT_EQ(origin.requests().size(), 2u);
  EXPECT_EQ(origin.requests()[1].headers.count("range"), 0u) << "no range asked, none sent";
}

// One file whose segments are byte ranges of it, as a single-file VOD serves them. It begins as a
// playlist would, so a range that is a part of it must still not be held, rewritten or handed on.
class ByteRangeTest : public PlayerProxyServerTest {
 protected:
  static constexpr std::size_t kFileBytes = 2'500'000;  // beyond the proxy's stream buffer

  // The file starts like a master playlist naming the origin, so reading a range as a playlist
  // would show up as a rewrite. The filler depends on each byte's position, so a body taken from
  // the wrong offset differs.
  void SetUp() override {
    PlayerProxyServerTest::SetUp();
    file = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nhttp://" + originAuthority() + "/v.m3u8\n";
    while (file.size() < kFileBytes) file += static_cast<char>((file.size() * 7919) % 251);
    // The ETag "v1" lets If-Range decide between a part and the whole file.
    LocalOrigin::Route route(200, "video/mp2t", file);
    route.servesRanges = true;
    route.headers["ETag"] = "\"v1\"";
    origin.route("/vod/file.ts", route);
  }

  // The same request, through the proxy and straight to the origin.
  std::pair<RawHttpReply, RawHttpReply> both(const std::string& fields) const {
    // Each copy carries the Host its receiver accepts, plus Connection: close, so each exchange
    // ends with the body.
    const auto request = [&](const std::string& host) {
      return "GET /vod/file.ts HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n" + fields + "\r\n";
    };
    return {proxyExchange(request("localhost:8080")),
            testsupport::rawExchange("127.0.0.1", static_cast<std::uint16_t>(origin.port()), request(originAuthority()))};
  }

  std::string file;
};

// A range that is the whole file ("bytes=0-", as some players ask every time) changed on purpose:
// it was passed on as the origin's 206, which kept such players' playlists from being read. Now
// its body, which begins like a playlist, is read as one and answered 200 whole, as HTTP allows.
TEST_F(ByteRangeTest, EveryRangeComesBackAsTheOriginAnswersItUnlessItIsTheWholeBody) {
  struct Case {
    std::string range;
    int status;        // the origin's
    bool whole = false;  // the range is all of the file
  };
  // A case is whole when it covers bytes 0 to 2499999: "0-", an end past the file, or a suffix of
  // the full length. "0-2499998" misses the last byte, so it stays 206; a start at or past 2500000
  // gets 416.
  const std::vector<Case> cases = {
      {"bytes=0-99", 206},
      {"bytes=1000000-1999999", 206},
      {"bytes=2400000-", 206},
      {"bytes=-300", 206},
      {"bytes=0-0", 206},
      {"bytes=100-" + std::to_string(kFileBytes * 2), 206},
      {"bytes=0-" + std::to_string(kFileBytes - 2), 206},
      {"bytes=0-", 206, true},
      {"bytes=0-" + std::to_string(kFileBytes * 2), 206, true},
      {"bytes=-" + std::to_string(kFileBytes), 206, true},
      {"bytes=" + std::to_string(kFileBytes) + "-", 416},
      {"bytes=9999999-10000000", 416},
  };
  // Each whole case should hand on exactly one more body, the file itself.
  std::size_t wholeCount = 0;
  for (const auto& [range, status, whole] : cases) {
    const auto [proxied, direct] = both("Range: " + range + "\r\n");
    ASSERT_EQ(direct.status, status) << range << ": the fixture";
    // The proxy keeps the origin's status, except for a whole range, which it answers with 200 and
    // no Content-Range.
    EXPECT_EQ(proxied.status, whole ? 200 : status) << range;
    EXPECT_EQ(proxied.header("Content-Range"), whole ? std::nullopt : direct.header("Content-Range")) << range;
    EXPECT_EQ(proxied.header("Content-Length"), std::to_string(direct.body.size())) << range;
    EXPECT_TRUE(proxied.body == direct.body) << range << ": " << proxied.body.size() << " bytes against "
                                             << direct.body.size();
    if (whole) {
      ++wholeCount;
      ASSERT_EQ(bodies->list().size(), wholeCount) << range << ": a whole body is a playlist";
      EXPECT_TRUE(bodies->list().back() == file) << range;
    }
  }
  // Ranges that are only a part, whether answered 206 or 416, added nothing.
  EXPECT_EQ(bodies->list().size(), wholeCount) << "a part of a body is no playlist";
  // The range reached the origin on every request, the whole ones included.
  for (const auto& request : origin.requests()) EXPECT_TRUE(request.headers.count("range"));
}

// With an If-Range that matches the ETag, only bytes 10 to 19 come back. With a stale tag the
// origin sends the whole file with 200, and the proxy passes that on without a Content-Range.
TEST_F(ByteRangeTest, AStaleIfRangeGetsTheWholeFileAsTheOriginSendsIt) {
  const auto [current, currentDirect] = both("Range: bytes=10-19\r\nIf-Range: \"v1\"\r\n");
  EXPECT_EQ(current.status, 206);
  EXPECT_EQ(current.body, file.substr(10, 10));
  const auto [stale, staleDirect] = both("Range: bytes=10-19\r\nIf-Range: \"v0\"\r\n");
  ASSERT_EQ(staleDirect.status, 200);
  EXPECT_EQ(stale.status, 200);
  EXPECT_FALSE(stale.header("Content-Range"));
  EXPECT_EQ(stale.body.size(), file.size());
}

// A player that asks for "bytes=0-" on every request, as ffmpeg does, from an origin that honours
// ranges: its playlists are read (a master rewritten) and answered as without the range; a part
// of a playlist, and any segment, still pass as the origin answers them.
TEST_F(PlayerProxyServerTest, APlaylistAskedForFromItsFirstByteIsReadAsWithoutARange) {
  const auto authority = originAuthority();
  const std::string master = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nhttp://" + authority + "/media.m3u8\n";
  const std::string rewritten = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nhttp://localhost:8080/media.m3u8\n";
  const std::string media = "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6,\nseg.ts\n#EXT-X-ENDLIST\n";
  const std::string segment = "\x47 a transport stream packet";
  // All three routes share the playlist content type, so only the body tells the segment apart: it
  // does not begin with #EXTM3U.
  for (const auto& [path, body] : {std::pair{"/master.m3u8", master}, {"/media.m3u8", media}, {"/seg.ts", segment}}) {
    LocalOrigin::Route route(200, "application/vnd.apple.mpegurl", body);
    route.servesRanges = true;
    origin.route(path, route);
  }
  struct Case {
    std::string path;
    std::optional<std::string> range;
    int status;
    std::string answered;
    bool handedOn;
  };
  // bytes=0-9 names only part of the media playlist. bytes=0- on the segment covers it whole, yet
  // the answer stays 206 because the segment is no playlist.
  const std::vector<Case> cases = {
      {"/master.m3u8", std::nullopt, 200, rewritten, true},
      {"/master.m3u8", "bytes=0-", 200, rewritten, true},
      {"/media.m3u8", std::nullopt, 200, media, true},
      {"/media.m3u8", "bytes=0-", 200, media, true},
      {"/media.m3u8", "bytes=0-9", 206, media.substr(0, 10), false},
      {"/seg.ts", "bytes=0-", 206, segment, false},
  };
  for (const auto& [path, range, status, answered, handedOn] : cases) {
    const auto name = path + " " + range.value_or("without a range");
    const auto handedBefore = bodies->list().size();
    const auto reply = proxyExchange("GET " + path + " HTTP/1.1\r\nHost: localhost:8080\r\n" +
                                     (range ? "Range: " + *range + "\r\n" : "") + "\r\n");
    // The player's range still reaches the origin; only the answer changes.
    EXPECT_EQ(origin.requests().back().headers.count("range"), range ? 1u : 0u) << name;
    EXPECT_EQ(reply.status, status) << name;
    EXPECT_EQ(reply.body, answered) << name;
    EXPECT_EQ(reply.header("Content-Length"), std::to_string(answered.size())) << name;
    // Content-Range appears exactly on the answers that stay 206.
    EXPECT_EQ(reply.header("Content-Range").has_value(), status == 206) << name;
    ASSERT_EQ(bodies->list().size(), handedBefore + (handedOn ? 1 : 0)) << name;
    if (handedOn) {
      EXPECT_EQ(bodies->list().back(), answered) << name;
    }
  }
}

// Only a range that plainly names the whole body is read: any other 206 passes as it came.
TEST_F(PlayerProxyServerTest, A206WhoseRangeIsNotPlainlyTheWholeBodyPassesUnread) {
  const std::string playlist = "#EXTM3U\n#EXTINF:6,\n";  // 20 bytes
  // Each header fails to name plainly bytes 0 to 19 of 20: an unknown total, a short end, a start
  // at 1, two ranges, a total that is not a number, figures beyond 64 bits (10^20 exceeds 2^64,
  // about 1.8×10^19), another unit, or no header at all.
  const std::vector<std::optional<std::string>> ranges = {
      "bytes 0-19/*", "bytes 0-18/20", "bytes 1-19/20", "bytes 0-19/20, bytes 0-19/20", "bytes 0-19/2x",
      "bytes 0-99999999999999999999/100000000000000000000", "pages 0-19/20", std::nullopt};
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const auto path = "/odd/" + std::to_string(i);
    LocalOrigin::Route route(206, "application/vnd.apple.mpegurl", playlist);
    if (ranges[i]) route.headers["Content-Range"] = *ranges[i];
    origin.route(path, route);
    // Every request asks for bytes=0-, which covers all 20 bytes, so only the origin's
    // Content-Range decides.
    const auto reply = proxyExchange("GET " + path + " HTTP/1.1\r\nHost: localhost:8080\r\nRange: bytes=0-\r\n\r\n");
    EXPECT_EQ(reply.status, 206) << i;
    EXPECT_EQ(reply.header("Content-Range"), ranges[i]) << i;
    EXPECT_EQ(reply.body, playlist) << i;
  }
  // None of these bodies reached the callback.
  EXPECT_TRUE(bodies->list().empty());
}

// Error statuses from the origin still reach the player as 200, and bodies that look like
// playlists are handed on.
TEST_F(PlayerProxyServerTest, AnswersWhateverTheOriginsStatusWith200AndHandsPlaylistsOn) {
  for (const int status : {200, 203, 404, 410, 500, 503}) {
    const auto path = "/status/" + std::to_string(status);
    const auto page = "#EXTM3U\n# page " + std::to_string(status) + "\n";
    origin.route(path, {status, "text/plain", page});
    const auto reply = proxyGet(path);
    EXPECT_EQ(reply.status, 200) << status;
    EXPECT_EQ(reply.body, page);
    ASSERT_FALSE(bodies->list().empty());
    EXPECT_EQ(bodies->list().back(), page);
  }
}

TEST_F(PlayerProxyServerTest, KeepsTheOriginsContentTypeOrNamesAudioMpegurl) {
  // A missing or empty Content-Type becomes audio/mpegurl; any other type, parameters included, is
  // kept.
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {"video/mp2t", "video/mp2t"},
      {"application/vnd.apple.mpegurl; charset=utf-8", "application/vnd.apple.mpegurl; charset=utf-8"},
      {std::nullopt, "audio/mpegurl"},
      {"", "audio/mpegurl"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto path = "/typed/" + std::to_string(i);
    origin.route(path, {200, cases[i].first, "x"});
    EXPECT_EQ(proxyGet(path).header("Content-Type"), cases[i].second) << i;
  }
}

TEST_F(PlayerProxyServerTest, RewritesMasterPlaylistsAndPassesEverythingElseByteForByte) {
  const auto authority = originAuthority();
  const std::string master = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nhttp://" + authority +
                             "/low/index.m3u8?alt=http://" + authority + "/x\n#EXT-X-STREAM-INF:BANDWIDTH=1600000\n"
                             "high/index.m3u8\n";
  const std::string rewritten = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nhttp://localhost:8080"
                                "/low/index.m3u8?alt=http://localhost:8080/x\n#EXT-X-STREAM-INF:BANDWIDTH=1600000\n"
                                "high/index.m3u8\n";
  const std::string media = "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6.0,\nhttp://" + authority +
                            "/seg1.ts\n#EXT-X-ENDLIST\n";
  // Builds 4096 bytes running through every byte value, then #EXTM3U and the origin's authority: a
  // binary body that contains playlist text but does not begin with it.
  std::string segment;
  for (int i = 0; i < 4096; ++i) segment += static_cast<char>(i % 256);
  segment += "#EXTM3U " + authority;

  struct Case {
    std::string body;
    std::string answered;
    bool handedOn;  // only what can be a playlist reaches the callback
  };
  const std::vector<Case> cases = {
      {master, rewritten, true}, {media, media, true}, {segment, segment, false}, {"", "", false}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto path = "/body/" + std::to_string(i);
    origin.route(path, {200, "application/octet-stream", cases[i].body});
    const auto handedBefore = bodies->list().size();
    const auto reply = proxyGet(path);
    EXPECT_EQ(reply.status, 200) << i;
    EXPECT_TRUE(reply.body == cases[i].answered) << i;
    // Content-Length follows the rewritten body, not the origin's length.
    EXPECT_EQ(reply.header("Content-Length"), std::to_string(cases[i].answered.size())) << i;
    ASSERT_EQ(bodies->list().size(), handedBefore + (cases[i].handedOn ? 1 : 0)) << i;
    if (cases[i].handedOn) {
      EXPECT_TRUE(bodies->list().back() == cases[i].answered) << i;
    }
  }
}

// An origin that sends headers alone ends in a 500 with an empty body.
TEST_F(PlayerProxyServerTest, AnswerWithoutBodyGives500AndNoCallback) {
  LocalOrigin::Route headersAlone(200, "text/plain", "");
  headersAlone.noBody = true;
  origin.route("/nobody", headersAlone);
  const auto reply = proxyGet("/nobody");
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, "");
  EXPECT_TRUE(bodies->list().empty());
}

TEST_F(PlayerProxyServerTest, OriginThatRefusesGives500AndNoCallback) {
  // Calling start again repoints the running proxy, here at an address where nothing listens.
  proxy->start(LocalOrigin::refusingUrl(""));
  const auto reply = proxyGet("/index.m3u8");
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, "");
  EXPECT_TRUE(bodies->list().empty());
}

TEST_F(PlayerProxyServerTest, OriginThatIsNotASchemeAndAuthorityGives500WithoutFetching) {
  const auto authority = originAuthority();
  // In turn: empty, no scheme, a bare host, another scheme, user info, a path, a query, a
  // fragment, and a scheme with no authority.
  for (const std::string& bad : std::vector<std::string>{"", authority, "127.0.0.1", "ftp://" + authority,
                                 "http://user@" + authority, "http://" + authority + "/base",
                                 "http://" + authority + "?q", "http://" + authority + "#f", "http://"}) {
    proxy->start(bad);
    EXPECT_EQ(proxyGet("/index.m3u8").status, 500) << bad;
  }
  // None of the bad values led to a fetch.
  EXPECT_TRUE(origin.requests().empty());
  proxy->start(origin.url("/"));  // a trailing "/" is still an origin
  EXPECT_EQ(proxyGet("/index.m3u8").status, 200);
}

// Only origin-form targets addressed to the proxy's own port are served; anything else is refused
// before any fetch.
TEST_F(PlayerProxyServerTest, RefusesRequestsNotAddressedToTheProxyWith403WithoutFetching) {
  const auto authority = originAuthority();
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"GET /x HTTP/1.1\r\nHost: evil.example:8080\r\n\r\n", "foreign host"},
      {"GET /x HTTP/1.1\r\nHost: localhost:8081\r\n\r\n", "another port"},
      {"GET /x HTTP/1.1\r\nHost: localhost\r\n\r\n", "no port"},
      {"GET /x HTTP/1.1\r\nHost: " + authority + "\r\n\r\n", "the origin itself"},
      {"GET /x HTTP/1.0\r\n\r\n", "no Host at all"},
      {"GET http://" + authority + "/x HTTP/1.1\r\nHost: localhost:8080\r\n\r\n", "absolute form"},
      {"GET localhost:8080/x HTTP/1.1\r\nHost: localhost:8080\r\n\r\n", "authority form"},
  };
  for (const auto& [request, why] : refused) {
    const auto reply = proxyExchange(request);
    EXPECT_EQ(reply.status, 403) << why;
    EXPECT_EQ(reply.body, "") << why;
  }
  EXPECT_TRUE(origin.requests().empty());
  EXPECT_TRUE(bodies->list().empty());

  origin.route("/x", {200, "text/plain", "served"});
  // Any of these loopback spellings of the host, in any letter case, is accepted as long as the
  // port is 8080.
  for (const char* host : {"localhost:8080", "LocalHost:8080", "127.0.0.1:8080", "[::1]:8080"}) {
    EXPECT_EQ(proxyGet("/x", host).body, "served") << host;
  }
}

// HEAD and POST both get 405, and nothing is fetched.
TEST_F(PlayerProxyServerTest, OtherMethodsNeverReachTheOrigin) {
  for (const char* request : {"HEAD /x HTTP/1.1\r\nHost: localhost:8080\r\n\r\n",
                              "POST /x HTTP/1.1\r\nHost: localhost:8080\r\nContent-Length: 2\r\n\r\nhi"}) {
    EXPECT_EQ(proxyExchange(request).status, 405) << request;
  }
  EXPECT_TRUE(origin.requests().empty());
}

TEST_F(PlayerProxyServerTest, KeepsTheHttpsSchemeAndThePortOfTheOrigin) {
  FirstBytesListener listener;
  // The origin is the raw listener, so what arrives there shows the scheme and port the proxy
  // used.
  proxy->start("https://127.0.0.1:" + std::to_string(listener.port()));
  EXPECT_EQ(proxyGet("/index.m3u8").status, 500);  // the listener hangs up mid-handshake
  const auto bytes = listener.firstBytes();
  ASSERT_EQ(bytes.size(), 3u);
  EXPECT_EQ(bytes[0], '\x16');  // a TLS handshake record, not "GET"
  EXPECT_EQ(bytes[1], '\x03');
}

TEST_F(PlayerProxyServerTest, RefusesAnHttpsOriginWhoseCertificateNoAuthorityVouchesFor) {
  UntrustedTlsOrigin tlsOrigin;
  ASSERT_TRUE(tlsOrigin.listening());
  // A direct probe without certificate checks shows the origin serves; the count is taken after
  // the probe.
  ASSERT_EQ(fetchWithoutCertificateChecks(tlsOrigin.base() + "/probe"), 200);  // it does serve
  const int served = tlsOrigin.answered();
  proxy->start(tlsOrigin.base());
  EXPECT_EQ(proxyGet("/index.m3u8").status, 500);
  // An unchanged count shows the proxy's request never reached the daemon's handler.
  EXPECT_EQ(tlsOrigin.answered(), served);
  EXPECT_TRUE(bodies->list().empty());
}

// Neither answer can come until both fetches are inside the origin, so the wait only succeeds if
// the proxy fetches both at once.
TEST_F(GatedPlayerProxyServerTest, FetchesRequestsInParallelAndHandsOnEveryPlaylist) {
  auto first = std::async(std::launch::async, [] { return proxyGet("/one.m3u8"); });
  auto second = std::async(std::launch::async, [] { return proxyGet("/two.m3u8"); });
  // Both fetches reach the origin before either is answered.
  ASSERT_TRUE(origin.gate->waitForEntered(2));
  origin.gate->release();
  EXPECT_EQ(first.get().body, "#EXTM3U\n# body of /one.m3u8");
  EXPECT_EQ(second.get().body, "#EXTM3U\n# body of /two.m3u8");
  auto list = bodies->list();
  // Sorted because the two callbacks may come in either order.
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<std::string>{"#EXTM3U\n# body of /one.m3u8", "#EXTM3U\n# body of /two.m3u8"}));
}

// Dropping the fixture's proxy while a fetch waits at the gate must close the port at once; the
// player then gets 500, and the origin sees no second request.
TEST_F(GatedPlayerProxyServerTest, ReleasedDuringAFetchAnswers500WithoutWaitingAndFetchesNothingMore) {
  auto pending = std::async(std::launch::async, [] { return proxyGet("/slow.ts"); });
  ASSERT_TRUE(origin.gate->waitForEntered(1));

  proxy.reset();  // must not wait for the fetch: the gate only opens afterwards
  EXPECT_FALSE(testsupport::RawHttpConnection("127.0.0.1", PlayerProxyServer::port).connected());
  origin.gate->release();
  const auto reply = pending.get();
  EXPECT_EQ(reply.status, 500);
  EXPECT_TRUE(bodies->list().empty());
  // Exactly one fetch ever entered the origin.
  EXPECT_EQ(origin.gate->entered(), 1);
}

// A null callback is accepted, and stop() works before any start and when repeated.
TEST(PlayerProxyServer, StopBeforeStartAndTwiceIsHarmless) {
  auto proxy = PlayerProxyServer::create(nullptr);
  proxy->stop();
  proxy->stop();
  LocalOrigin origin;
  proxy->start(origin.url(""));
  EXPECT_EQ(proxyGet("/").status, 200);
  proxy->stop();
  proxy->stop();
  EXPECT_FALSE(testsupport::RawHttpConnection("127.0.0.1", PlayerProxyServer::port).connected());
}

// The second start points the proxy at another origin, and only that origin's body reaches the
// callback.
TEST_F(PlayerProxyServerTest, StartingAgainReplacesTheServerAndItsOrigin) {
  LocalOrigin second;
  origin.route("/which", {200, "text/plain", "#EXTM3U\n#first"});
  second.route("/which", {200, "text/plain", "#EXTM3U\n#second"});
  proxy->start(second.url(""));
  EXPECT_EQ(proxyGet("/which").body, "#EXTM3U\n#second");
  EXPECT_EQ(bodies->list(), std::vector<std::string>{"#EXTM3U\n#second"});
}

// stop() ends the handing on: after a fresh start the proxy still serves the body, yet the
// callback gets nothing.
TEST_F(PlayerProxyServerTest, AfterStopAFreshStartServesButHandsNoBodies) {
  origin.route("/x", {200, "text/plain", "#EXTM3U\n"});
  proxy->stop();
  proxy->start(origin.url(""));
  EXPECT_EQ(proxyGet("/x").body, "#EXTM3U\n");
  EXPECT_TRUE(bodies->list().empty());
}
