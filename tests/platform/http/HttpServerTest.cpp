/*
 * Runs HttpServer on ephemeral loopback ports and talks to it over raw sockets through
 * test-support helpers. A server is built from a Handler that maps an HttpServerRequest to an
 * optional HttpServerResponse. start(port) listens, port() reports the port, and stop() ends
 * listening without waiting for handlers still running, which the static waitForStoppedServers
 * waits for. Bodies come as plain Data, shared Data or an HttpServerBodyStream read in pieces.
 * Steps across threads are ordered with Gate, promises and futures, and listening sockets are read
 * from /proc/net.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Gate.h"
#include "support/PortHolder.h"
#include "support/RawHttpClient.h"
#include "platform/http/HttpServer.h"

using platform::HttpServer;
using platform::HttpServerRequest;
using platform::HttpServerResponse;
using testsupport::Gate;
using testsupport::getRequest;
using testsupport::PortHolder;
using testsupport::rawExchange;
using testsupport::RawHttpConnection;
using testsupport::RawHttpReply;

namespace {

// Returns a handler answering every request with 200 and the given body and type; the lambda owns
// moved copies, so it outlives the arguments.
HttpServer::Handler answering(std::string body, std::string contentType = "text/plain") {
  return [body = std::move(body), contentType = std::move(contentType)](const HttpServerRequest&) {
    return std::optional(HttpServerResponse{200, platform::dataFromString(body), contentType});
  };
}

RawHttpReply get(std::uint16_t port, std::string_view target = "/", const std::string& address = "127.0.0.1") {
  return rawExchange(address, port, getRequest(target, "example.test"));
}

// Binds a throwaway IPv6 socket to ::1 with port 0 (any free port); hosts where this fails skip
// the ::1 checks.
bool hasIpv6Loopback() {
  const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

// The local addresses (as the kernel prints them) of every socket listening on `port`.
std::set<std::string> listeningAddresses(std::uint16_t port) {
  std::set<std::string> addresses;
  char portText[8];
  // The tables print ports as four upper-case hex digits; port 8080, for example, is "1F90".
  std::snprintf(portText, sizeof portText, "%04X", port);
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream file(table);
    std::string line;
    std::getline(file, line);  // column titles
    while (std::getline(file, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      // Each row holds slot, local address:port, remote address:port and state, and state 0A marks
      // a listening socket.
      fields >> slot >> local >> remote >> state;
      const auto colon = local.find(':');
      // Only the hex address before the colon is kept, so IPv4 and IPv6 rows share one set.
      if (state == "0A" && local.substr(colon + 1) == portText) addresses.insert(local.substr(0, colon));
    }
  }
  return addresses;
}

}  // namespace

// The handler's 404, body and type pass through, and the server adds Content-Length ("not here" is
// 8 bytes), Cache-Control, Connection: close, Date and Server itself.
TEST(HttpServer, AnswersGetWithTheHandlersResponseAndItsOwnHeaders) {
  HttpServer server([](const HttpServerRequest&) {
    return std::optional(HttpServerResponse{404, platform::dataFromString("not here"), "text/plain"});
  });
  ASSERT_TRUE(server.start(0));
  const auto reply = get(server.port());
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.body, "not here");
  EXPECT_EQ(reply.header("Content-Type"), "text/plain");
  EXPECT_EQ(reply.header("Content-Length"), "8");
  EXPECT_EQ(reply.header("Cache-Control"), "no-cache");
  EXPECT_EQ(reply.header("Connection"), "close");
  EXPECT_TRUE(reply.header("Date").has_value());
  EXPECT_TRUE(reply.header("Server").has_value());
}

TEST(HttpServer, HandsTheHandlerTheTargetExactlyAsSentWithTheHost) {
  std::mutex mutex;
  std::vector<HttpServerRequest> seen;
  // The handler runs on server threads, so the mutex guards seen against the test thread reading
  // it.
  HttpServer server([&](const HttpServerRequest& request) {
    std::lock_guard lock(mutex);
    seen.push_back(request);
    return std::optional(HttpServerResponse{});
  });
  ASSERT_TRUE(server.start(0));
  const std::vector<std::string> targets = {
      "/a%20b/c.m3u8?x=%2F&y=1+2&z",  // encoding and raw query untouched
      "/p?",                          // an empty query stays
      "//double//slashes/",           // no normalising
      "/%E2%82%AC?u=http://localhost:8080/x%3Fy",
      "http://elsewhere.test/x?y",  // absolute form passes as written
  };
  // Each request is answered before the next is sent, so seen holds the targets in order.
  for (const auto& target : targets) EXPECT_EQ(get(server.port(), target).status, 200) << target;
  std::lock_guard lock(mutex);
  ASSERT_EQ(seen.size(), targets.size());
  for (std::size_t i = 0; i < targets.size(); ++i) {
    EXPECT_EQ(seen[i].target, targets[i]);
    EXPECT_EQ(seen[i].host, "example.test");
  }
}

TEST(HttpServer, RequestWithoutHostReachesTheHandlerWithNone) {
  std::promise<std::optional<std::string>> host;
  HttpServer server([&](const HttpServerRequest& request) {
    host.set_value(request.host);
    return std::optional(HttpServerResponse{});
  });
  ASSERT_TRUE(server.start(0));
  // An HTTP/1.0 request with no Host header is still served, with request.host empty.
  EXPECT_EQ(rawExchange("127.0.0.1", server.port(), "GET /x HTTP/1.0\r\n\r\n").status, 200);
  EXPECT_EQ(host.get_future().get(), std::nullopt);
}

// An empty optional and an exception from the handler both end in a 500 with no body and no
// Content-Type.
TEST(HttpServer, HandlerWithoutAnswerOrThatThrowsGives500WithoutBody) {
  const std::vector<HttpServer::Handler> handlers = {
      [](const HttpServerRequest&) { return std::optional<HttpServerResponse>(); },
      [](const HttpServerRequest&) -> std::optional<HttpServerResponse> { throw std::runtime_error("boom"); },
  };
  for (const auto& handler : handlers) {
    HttpServer server(handler);
    ASSERT_TRUE(server.start(0));
    const auto reply = get(server.port());
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, "");
    EXPECT_EQ(reply.header("Content-Type"), std::nullopt);
    EXPECT_EQ(reply.header("Connection"), "close");
  }
}

TEST(HttpServer, StatusThatCannotBeSentBecomes500) {
  // Each listed value, below 200 or above 599, must be turned into a 500.
  for (const int status : {-1, 0, 100, 199, 600, 1000}) {
    HttpServer server([status](const HttpServerRequest&) {
      return std::optional(HttpServerResponse{status, platform::dataFromString("x"), "text/plain"});
    });
    ASSERT_TRUE(server.start(0));
    EXPECT_EQ(get(server.port()).status, 500) << status;
  }
}

// Every method but GET, HEAD and unknown ones included, gets 405 with Allow: GET and no body, and
// the handler count stays zero.
TEST(HttpServer, OtherMethodsGet405AndNeverReachTheHandler) {
  std::atomic<int> calls = 0;
  HttpServer server([&](const HttpServerRequest&) {
    ++calls;
    return std::optional(HttpServerResponse{200, platform::dataFromString("body"), "text/plain"});
  });
  ASSERT_TRUE(server.start(0));
  const std::vector<std::string> requests = {
      "HEAD / HTTP/1.1\r\nHost: a\r\n\r\n",
      "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\r\nhello",
      "PUT /x HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\n\r\n",
      "DELETE /x HTTP/1.1\r\nHost: a\r\n\r\n",
      "OPTIONS * HTTP/1.1\r\nHost: a\r\n\r\n",
      "BREW /pot HTTP/1.1\r\nHost: a\r\n\r\n",
  };
  for (const auto& request : requests) {
    const auto reply = rawExchange("127.0.0.1", server.port(), request);
    EXPECT_EQ(reply.status, 405) << request;
    EXPECT_EQ(reply.header("Allow"), "GET") << request;
    EXPECT_EQ(reply.body, "") << request;
  }
  EXPECT_EQ(calls, 0);
}

TEST(HttpServer, MalformedRequestsAreRefusedAndTheServerGoesOn) {
  HttpServer server(answering("fine"));
  ASSERT_TRUE(server.start(0));
  for (const char* garbage : {"GET /x HTTP/1.1\r\nBad Header\r\n\r\n", "GARBAGE\r\n\r\n", "\r\n\r\n",
                              "GET /x HTTP/1.1\r\nHost: a\r\n"}) {
    // Whatever the server answers (400, or nothing for a request cut short), it must go on.
    RawHttpConnection connection("127.0.0.1", server.port());
    connection.send(garbage);
  }
  // A normal request after the malformed ones must still be answered.
  EXPECT_EQ(get(server.port()).body, "fine");
}

TEST(HttpServer, SendsEmptyAndLargeBinaryBodiesWhole) {
  platform::Data large(8 * 1024 * 1024);
  // The byte depends on position, so a lost, repeated or reordered piece would change the body;
  // the empty Data checks Content-Length 0.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  for (const auto& body : {platform::Data{}, large}) {
    HttpServer server([body](const HttpServerRequest&) {
      return std::optional(HttpServerResponse{200, body, "video/mp2t"});
    });
    ASSERT_TRUE(server.start(0));
    const auto reply = get(server.port());
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Content-Length"), std::to_string(body.size()));
    // Comparing with == inside EXPECT_TRUE means a failure prints no dump of the large bodies.
    EXPECT_TRUE(reply.body == platform::stringFromData(body));
  }
}

namespace {

// Fixed bytes handed out a few at a time; fails after `failAfter` bytes when that is set.
class PiecewiseStream : public platform::HttpServerBodyStream {
 public:
  // announced decides whether length() reports the size, which picks between Content-Length and
  // chunked framing; failAfter makes read fail once that many bytes are out.
  PiecewiseStream(std::string bytes, bool announced, std::optional<std::size_t> failAfter = std::nullopt)
      : bytes_(std::move(bytes)), announced_(announced), failAfter_(failAfter) {}
  std::optional<std::uint64_t> length() const override {
    return announced_ ? std::optional<std::uint64_t>(bytes_.size()) : std::nullopt;
  }
  std::optional<std::string> contentEncoding() const override { return "x-test"; }
  // Hands out at most 1000 bytes a call, fewer if the buffer or the rest is smaller, and 0 once
  // done; past failAfter it returns nullopt. With 100000 bytes, failAfter 50000 and large buffers,
  // fifty reads succeed and the fifty-first fails.
  std::optional<std::size_t> read(std::span<std::uint8_t> buffer) override {
    if (failAfter_ && sent_ >= *failAfter_) return std::nullopt;
    const std::size_t count = std::min({buffer.size(), bytes_.size() - sent_, std::size_t{1000}});
    std::copy_n(bytes_.data() + sent_, count, buffer.data());
    sent_ += count;
    return count;
  }

 private:
  const std::string bytes_;
  const bool announced_;
  const std::optional<std::size_t> failAfter_;
  std::size_t sent_ = 0;
};

// The body of a chunked reply without its framing; nothing when the last chunk never came.
std::optional<std::string> unchunked(std::string_view framed) {
  std::string body;
  for (;;) {
    const auto lineEnd = framed.find("\r\n");
    if (lineEnd == std::string_view::npos) return std::nullopt;
    const auto size = std::stoul(std::string(framed.substr(0, lineEnd)), nullptr, 16);
    if (size == 0) return body;
    // Fewer bytes than the chunk and its CRLF need means the reply was cut short.
    if (framed.size() < lineEnd + 2 + size + 2) return std::nullopt;
    body.append(framed.substr(lineEnd + 2, size));
    framed.remove_prefix(lineEnd + 2 + size + 2);
  }
}

}  // namespace

// kind 0 sends the shared Data, kind 1 a stream with announced length, kind 2 one without; only
// kind 2 is chunked and only the streams carry Content-Encoding.
TEST(HttpServer, SendsSharedAndStreamedBodies) {
  std::string bytes(300000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + i / 509);
  const auto shared = std::make_shared<const platform::Data>(platform::dataFromString(bytes));
  for (const int kind : {0, 1, 2}) {
    HttpServer server([&](const HttpServerRequest&) {
      HttpServerResponse response{200, {}, "video/mp2t"};
      if (kind == 0) response.body = shared;
      if (kind > 0) response.body = std::make_shared<PiecewiseStream>(bytes, kind == 1);
      return std::optional(std::move(response));
    });
    ASSERT_TRUE(server.start(0));
    const auto reply = get(server.port());
    EXPECT_EQ(reply.status, 200) << kind;
    if (kind == 2) {
      EXPECT_EQ(reply.header("Transfer-Encoding"), "chunked");
      EXPECT_TRUE(unchunked(reply.body) == bytes);
    } else {
      EXPECT_EQ(reply.header("Content-Length"), std::to_string(bytes.size())) << kind;
      EXPECT_TRUE(reply.body == bytes) << kind;
    }
    EXPECT_EQ(reply.header("Content-Encoding"), kind == 0 ? std::nullopt : std::optional<std::string>("x-test"));
  }
  // Each server is destroyed at the end of its loop pass, so only the test's pointer may still
  // hold the Data.
  EXPECT_EQ(shared.use_count(), 1);  // the answer let go of its share
}

TEST(HttpServer, AStreamThatFailsCutsTheConnectionSoTheClientSeesAShortBody) {
  const std::string bytes(100000, 'x');
  // With a length announced the client gets Content-Length 100000 but only the 50000 bytes sent
  // before the failure; without one the body never reaches its zero-size chunk.
  for (const bool announced : {true, false}) {
    HttpServer server([&](const HttpServerRequest&) {
      return std::optional(HttpServerResponse{200, std::make_shared<PiecewiseStream>(bytes, announced, 50000), ""});
    });
    ASSERT_TRUE(server.start(0));
    const auto reply = get(server.port());
    EXPECT_EQ(reply.status, 200);
    if (announced) {
      EXPECT_EQ(reply.header("Content-Length"), "100000");
      EXPECT_EQ(reply.body.size(), 50000u);
    } else {
      EXPECT_FALSE(unchunked(reply.body).has_value());
    }
  }
}

TEST(HttpServer, ConnectionsWhoseRequestHeadIsLateAreClosedAndFreeTheirSlots) {
  constexpr int kSlots = 4;
  // All four slots go to clients that never finish their head, so the server must close them after
  // 0.3 s to serve anyone else.
  HttpServer server(answering("served"), {.headSeconds = 0.3, .connections = kSlots});
  ASSERT_TRUE(server.start(0));
  std::vector<std::unique_ptr<RawHttpConnection>> slow;
  for (int i = 0; i < kSlots; ++i) {
    slow.push_back(std::make_unique<RawHttpConnection>("127.0.0.1", server.port()));
    // Each sends a request line but never the blank line that ends the head.
    slow.back()->send("GET / HTTP/1.1\r\n");
  }
  // They trickle a byte now and then, which the idle limit alone would let go on for ever.
  std::atomic<bool> trickling = true;
  std::thread trickle([&] {
    while (trickling) {
      for (auto& connection : slow) connection->send("X");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  // Each is closed by the server: the read ends long before the client's own 20-second limit
  // or the server's idle limit.
  for (auto& connection : slow) EXPECT_EQ(connection->receive().status, 0);
  // The flag is read every 50 ms, so the join returns soon after.
  trickling = false;
  trickle.join();
  // The client sees the cut before the server's connection thread has let its slot go, so a
  // request at once may still find every slot taken; the slots must come free soon after.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::string body;
  // Retries every 10 ms until served or 5 seconds pass.
  while ((body = get(server.port()).body) != "served" && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(body, "served");
}

TEST(HttpServer, AnswersWhileSlowClientsHoldConnections) {
  // 40 clients stuck partway through a request line hold 40 of 64 slots, and a further request
  // must still be served.
  HttpServer server(answering("served"), {.headSeconds = 10, .connections = 64});
  ASSERT_TRUE(server.start(0));
  std::vector<std::unique_ptr<RawHttpConnection>> slow;
  for (int i = 0; i < 40; ++i) {
    slow.push_back(std::make_unique<RawHttpConnection>("127.0.0.1", server.port()));
    slow.back()->send("GET / HT");
  }
  EXPECT_EQ(get(server.port()).body, "served");
}

TEST(HttpServer, ListensOnTheLoopbackAddressesOnly) {
  HttpServer server(answering("here"));
  ASSERT_TRUE(server.start(0));
  std::set<std::string> expected = {"0100007F"};  // 127.0.0.1 as the kernel prints it
  if (hasIpv6Loopback()) expected.insert("00000000000000000000000001000000");  // ::1
  // No socket may listen on this port on any address other than the loopback entries.
  EXPECT_EQ(listeningAddresses(server.port()), expected);
  EXPECT_EQ(get(server.port(), "/", "127.0.0.1").body, "here");
  if (hasIpv6Loopback()) {
    EXPECT_EQ(get(server.port(), "/", "::1").body, "here");
  }
}

TEST(HttpServer, EphemeralPortsAreDistinctAndStartingAgainKeepsThePort) {
  HttpServer first(answering("1"));
  HttpServer second(answering("2"));
  ASSERT_TRUE(first.start(0));
  ASSERT_TRUE(second.start(0));
  EXPECT_NE(first.port(), 0);
  EXPECT_NE(first.port(), second.port());
  const auto port = first.port();
  // start on a server already listening succeeds and keeps its port.
  EXPECT_TRUE(first.start(0));
  EXPECT_EQ(first.port(), port);
  EXPECT_EQ(get(port).body, "1");
  EXPECT_EQ(get(second.port()).body, "2");
}

TEST(HttpServer, StartReportsFailureWhenThePortIsTakenOnEitherAddress) {
  std::vector<int> families = {AF_INET};
  if (hasIpv6Loopback()) families.push_back(AF_INET6);
  for (const int family : families) {
    // PortHolder keeps the port taken in one family; start must fail if either loopback can't be
    // bound and leave port() at 0.
    PortHolder holder(family, 0);
    ASSERT_TRUE(holder.held());
    HttpServer server(answering("x"));
    EXPECT_FALSE(server.start(holder.port())) << family;
    EXPECT_FALSE(server.isListening());
    EXPECT_EQ(server.port(), 0);
  }
}

TEST(HttpServer, StopIsSafeTwiceAndBeforeStartAndFreesThePort) {
  // Stop before any start, and a second stop, must return without effect.
  HttpServer never(answering("x"));
  never.stop();
  never.stop();

  HttpServer server(answering("first"));
  ASSERT_TRUE(server.start(0));
  const auto port = server.port();
  ASSERT_EQ(get(port).body, "first");
  server.stop();
  server.stop();
  EXPECT_FALSE(server.isListening());
  // After stop the port accepts no connection, and start(port) can bind it again on this object or
  // a new server.
  EXPECT_FALSE(RawHttpConnection("127.0.0.1", port).connected());

  ASSERT_TRUE(server.start(port));  // the same object listens again
  EXPECT_EQ(get(port).body, "first");
  server.stop();
  HttpServer next(answering("next"));
  ASSERT_TRUE(next.start(port));
  EXPECT_EQ(get(port).body, "next");
}

TEST(HttpServer, HandlersRunInParallel) {
  auto gate = std::make_shared<Gate>();
  HttpServer server([gate](const HttpServerRequest&) {
    // The gate opens once both handlers have entered: served one after the other, the first
    // would wait out its patience and answer 503.
    return std::optional(HttpServerResponse{gate->enterAndWait() ? 200 : 503, {}, {}});
  });
  ASSERT_TRUE(server.start(0));
  auto first = std::async(std::launch::async, [&] { return get(server.port()).status; });
  auto second = std::async(std::launch::async, [&] { return get(server.port()).status; });
  // waitForEntered(2) succeeds only when both handlers are inside at the same time.
  ASSERT_TRUE(gate->waitForEntered(2));
  gate->release();
  EXPECT_EQ(first.get(), 200);
  EXPECT_EQ(second.get(), 200);
}

TEST(HttpServer, StopReturnsWhileAHandlerRunsAndThatRequestIsStillAnswered) {
  auto gate = std::make_shared<Gate>();
  HttpServer server([gate](const HttpServerRequest&) {
    // A stop() that waited for this handler would make it wait out its patience: 503.
    const int status = gate->enterAndWait() ? 200 : 503;
    return std::optional(HttpServerResponse{status, platform::dataFromString("late"), "text/plain"});
  });
  ASSERT_TRUE(server.start(0));
  const auto port = server.port();
  auto pending = std::async(std::launch::async, [&] { return get(port); });
  ASSERT_TRUE(gate->waitForEntered(1));

  server.stop();  // must not wait for the blocked handler
  EXPECT_FALSE(server.isListening());
  // The port must be free at once: connections fail and a successor binds it while the old handler
  // still blocks.
  EXPECT_FALSE(RawHttpConnection("127.0.0.1", port).connected());
  HttpServer successor(answering("successor"));
  ASSERT_TRUE(successor.start(port));
  EXPECT_EQ(get(port).body, "successor");

  // Once released, the old handler's answer still reaches the client that connected before stop.
  gate->release();
  const auto reply = pending.get();
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "late");
}

TEST(HttpServer, WaitingForStoppedServersReturnsOnceTheirHandlersHaveReturned) {
  auto gate = std::make_shared<Gate>();
  auto returned = std::make_shared<std::atomic<bool>>(false);
  HttpServer server([gate, returned](const HttpServerRequest&) {
    const int status = gate->enterAndWait() ? 200 : 503;
    returned->store(true);
    return std::optional(HttpServerResponse{status, {}, {}});
  });
  ASSERT_TRUE(server.start(0));
  const auto port = server.port();
  auto pending = std::async(std::launch::async, [port] { return get(port); });
  ASSERT_TRUE(gate->waitForEntered(1));
  server.stop();

  // The gate is opened from another thread, since waitForStoppedServers blocks this one until the
  // handler returns.
  std::thread opener([gate] { gate->release(); });
  HttpServer::waitForStoppedServers();
  EXPECT_TRUE(returned->load());
  opener.join();
  EXPECT_EQ(pending.get().status, 200);
  HttpServer::waitForStoppedServers();  // none left: returns at once
}

TEST(HttpServer, StopFromInsideItsOwnHandlerDoesNotDeadlock) {
  std::promise<void> stopped;
  // Set after construction, and read only when a request arrives after start.
  HttpServer* self = nullptr;
  HttpServer server([&](const HttpServerRequest&) {
    // Stopping from a handler thread must not wait for that same thread; the reply still goes out.
    self->stop();
    stopped.set_value();
    return std::optional(HttpServerResponse{200, platform::dataFromString("bye"), "text/plain"});
  });
  self = &server;
  ASSERT_TRUE(server.start(0));
  const auto reply = get(server.port());
  EXPECT_EQ(reply.body, "bye");
  stopped.get_future().get();
  EXPECT_FALSE(server.isListening());
}

TEST(HttpServer, AStoppedServerCutsAnAnswerItsClientDoesNotTake) {
  // Far more than the socket buffers between the two hold, so the answer stays unsent.
  const auto large = std::make_shared<const platform::Data>(std::size_t{64} << 20, std::uint8_t{'x'});
  HttpServer server([large](const HttpServerRequest&) { return std::optional(HttpServerResponse{200, large, "video/mp2t"}); });
  ASSERT_TRUE(server.start(0));
  RawHttpConnection stalled("127.0.0.1", server.port());
  stalled.send(getRequest("/", "example.test"));
  ASSERT_NE(stalled.receiveHead().find("200 OK"), std::string::npos);  // then it stops reading

  // stop must also cut this connection, whose send is stuck because the client reads no more, so
  // waitForStoppedServers returns within Gate::patience.
  server.stop();
  // Without the cut, the server's idle limit (30 s) would end the connection.
  auto waited = std::async(std::launch::async, [] { HttpServer::waitForStoppedServers(); });
  EXPECT_EQ(waited.wait_for(Gate::patience), std::future_status::ready);
}

TEST(HttpServer, TellsTheHandlerWhenItsClientHasGone) {
  std::promise<bool> presentAtFirst;
  std::promise<bool> goneSeen;
  HttpServer server([&](const HttpServerRequest& request) {
    // clientGone must be set and report false while the client is connected.
    presentAtFirst.set_value(request.clientGone && !request.clientGone());
    const auto giveUp = std::chrono::steady_clock::now() + Gate::patience;
    bool gone = false;
    // Polls every 10 ms until the client is seen gone or Gate::patience passes.
    while (!(gone = request.clientGone()) && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    goneSeen.set_value(gone);
    return std::optional(HttpServerResponse{});
  });
  ASSERT_TRUE(server.start(0));
  auto client = std::make_unique<RawHttpConnection>("127.0.0.1", server.port());
  // A request sent after the first, never read, does not make the client look gone.
  client->send(getRequest("/", "example.test") + getRequest("/next", "example.test"));
  ASSERT_TRUE(presentAtFirst.get_future().get());
  // Destroying the connection closes the client side, which the running handler must notice.
  client.reset();
  EXPECT_TRUE(goneSeen.get_future().get());
}
