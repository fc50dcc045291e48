#pragma once

#include <strings.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace testsupport {

// What came back on one connection, read until the server closed it.
struct RawHttpReply {
  struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const { return ::strcasecmp(a.c_str(), b.c_str()) < 0; }
  };

  int status = 0;                                        // 0: no status line came back
  std::map<std::string, std::string, NameLess> headers;  // names compare without regard to case
  std::string body;

  std::optional<std::string> header(const std::string& name) const;
};

// A plain TCP connection that sends bytes exactly as given, so tests control every byte of a
// request (targets in any form, odd methods, a Host header or none, a request in two parts).
// Reads wait at most 20 seconds.
class RawHttpConnection {
 public:
  // `address` is a numeric IPv4 or IPv6 address; connected() tells whether anyone accepted.
  RawHttpConnection(const std::string& address, std::uint16_t port);
  ~RawHttpConnection();
  RawHttpConnection(const RawHttpConnection&) = delete;
  RawHttpConnection& operator=(const RawHttpConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  void send(std::string_view bytes);
  RawHttpReply receive();
  // Reads until the reply's head and at least `bodyBytes` of its body have come (or the
  // connection ended) and leaves the rest unread: what came.
  std::string receiveHead(std::size_t bodyBytes = 0);

 private:
  int fd_ = -1;
};

// "GET <target> HTTP/1.1" with the Host header when given.
std::string getRequest(std::string_view target, std::optional<std::string_view> host);
// One request on a fresh connection; a refused connection gives a reply with status 0.
RawHttpReply rawExchange(const std::string& address, std::uint16_t port, std::string_view request);

}  // namespace testsupport
