/*
 * Speaks HTTP/1.1 over a bare TCP socket for tests. The constructor parses a numeric address and
 * connects, send() writes the bytes as given, and receive() reads until the peer closes or a read
 * times out, then parseReply() splits the bytes into status, headers and body. receiveHead()
 * instead reads only the first part of a reply and leaves the connection open. A connection that
 * failed keeps fd_ at -1, so its reads and writes do nothing, and rawExchange() on a refused port
 * yields a reply with status 0.
 */
#include "support/RawHttpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>


namespace testsupport {

namespace {

RawHttpReply parseReply(const std::string& raw) {
  RawHttpReply reply;
  const auto headEnd = raw.find("\r\n\r\n");
  // Without the blank line that ends the head, the reply stays all default (status 0, no headers,
  // no body), even if some bytes came.
  if (headEnd == std::string::npos) return reply;
  const std::string head = raw.substr(0, headEnd);
  reply.body = raw.substr(headEnd + 4);
  std::size_t lineStart = 0;
  bool statusLine = true;
  // The last head line has no CRLF, so its end is the head's end; lineStart then passes size() by
  // 2, which ends the loop.
  while (lineStart <= head.size()) {
    auto lineEnd = head.find("\r\n", lineStart);
    if (lineEnd == std::string::npos) lineEnd = head.size();
    const std::string line = head.substr(lineStart, lineEnd - lineStart);
    if (statusLine) {
      const auto space = line.find(' ');
      // The status is the number after the first space: "HTTP/1.1 204 No Content" gives 204. A
      // status line with no space leaves 0.
      if (space != std::string::npos) reply.status = std::atoi(line.c_str() + space + 1);
      statusLine = false;
    } else if (const auto colon = line.find(':'); colon != std::string::npos) {
      auto value = line.substr(colon + 1);
      // Only leading spaces are stripped, so "Name:  v " stores "v ".
      value.erase(0, value.find_first_not_of(' '));
      // A name repeated in any case keeps only its last value, and lines without a colon are
      // dropped.
      reply.headers[line.substr(0, colon)] = value;
    }
    lineStart = lineEnd + 2;
  }
  return reply;
}

}  // namespace

std::optional<std::string> RawHttpReply::header(const std::string& name) const {
  const auto found = headers.find(name);
  if (found == headers.end()) return std::nullopt;
  return found->second;
}

RawHttpConnection::RawHttpConnection(const std::string& address, std::uint16_t port) {
  sockaddr_storage storage{};
  socklen_t length = 0;
  auto* ipv4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&storage);
  // IPv4 is tried first. An address that parses as neither leaves the connection unconnected.
  if (::inet_pton(AF_INET, address.c_str(), &ipv4->sin_addr) == 1) {
    ipv4->sin_family = AF_INET;
    ipv4->sin_port = htons(port);
    length = sizeof *ipv4;
  } else if (::inet_pton(AF_INET6, address.c_str(), &ipv6->sin6_addr) == 1) {
    ipv6->sin6_family = AF_INET6;
    ipv6->sin6_port = htons(port);
    length = sizeof *ipv6;
  } else {
    return;
  }
  const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // The 20 s limit on both directions bounds every recv() and send(), so a silent server ends a
  // read instead of hanging the test.
  timeval limit{20, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&storage), length) != 0) {
    ::close(fd);
    return;
  }
  // fd_ is set only after connect() succeeds, so connected() is true only for an accepted
  // connection.
  fd_ = fd;
}

RawHttpConnection::~RawHttpConnection() {
  if (fd_ >= 0) ::close(fd_);
}

void RawHttpConnection::send(std::string_view bytes) {
  while (fd_ >= 0 && !bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE. A partial send
    // loops on the rest, and an error or zero stops quietly.
    const auto sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

RawHttpReply RawHttpConnection::receive() {
  std::string raw;
  char buffer[65536];
  // Only end of stream or an error ends the read, and that includes the receive time-out. A server
  // that keeps the connection open therefore makes this wait 20 s.
  while (fd_ >= 0) {
    const auto received = ::recv(fd_, buffer, sizeof buffer, 0);
    if (received <= 0) break;
    raw.append(buffer, static_cast<std::size_t>(received));
  }
  return parseReply(raw);
}

std::string RawHttpConnection::receiveHead(std::size_t bodyBytes) {
  std::string raw;
  char buffer[4096];
  const auto complete = [&] {
    const auto headEnd = raw.find("\r\n\r\n");
    // With bodyBytes 5, "HTTP/1.1 200 OK\r\n\r\nabc" has 3 body bytes, so reading goes on.
    return headEnd != std::string::npos && raw.size() - (headEnd + 4) >= bodyBytes;
  };
  while (fd_ >= 0 && !complete()) {
    const auto received = ::recv(fd_, buffer, sizeof buffer, 0);
    if (received <= 0) break;
    raw.append(buffer, static_cast<std::size_t>(received));
  }
  return raw;
}

std::string getRequest(std::string_view target, std::optional<std::string_view> host) {
  // getRequest("/a", "h") gives "GET /a HTTP/1.1\r\nHost: h\r\n\r\n"; with no host, the request
  // line is followed by the blank line alone.
  std::string request = "GET " + std::string(target) + " HTTP/1.1\r\n";
  if (host) request += "Host: " + std::string(*host) + "\r\n";
  return request + "\r\n";
}

RawHttpReply rawExchange(const std::string& address, std::uint16_t port, std::string_view request) {
  RawHttpConnection connection(address, port);
  connection.send(request);
  return connection.receive();
}

}  // namespace testsupport
