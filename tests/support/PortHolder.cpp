/*
 * Binds a TCP socket on the IPv4 or IPv6 loopback and listens, so a test can occupy a port, accept
 * on it by hand or shut it down.
 */
#include "support/PortHolder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

PortHolder::PortHolder(int family, std::uint16_t port) : fd_(::socket(family, SOCK_STREAM, 0)) {
  sockaddr_storage storage{};
  socklen_t length;
  if (family == AF_INET) {
    auto* address = reinterpret_cast<sockaddr_in*>(&storage);
    address->sin_family = AF_INET;
    address->sin_port = htons(port);
    address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    length = sizeof *address;
  } else {
    // Any family other than AF_INET is set up as IPv6.
    auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
    address->sin6_family = AF_INET6;
    address->sin6_port = htons(port);
    address->sin6_addr = in6addr_loopback;
    length = sizeof *address;
  }
  // As servers do, so that connections of earlier tests waiting out their close do not block it.
  const int reuse = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  // held_ is false when socket, bind or listen failed, e.g. when the port is taken; the backlog is
  // 4.
  held_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&storage), length) == 0 && ::listen(fd_, 4) == 0;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&storage), &length);
  // getsockname above fills in the port the system picked when 0 was asked for.
  port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&storage)->sin_port
                                  : reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
}

PortHolder::~PortHolder() { ::close(fd_); }

int PortHolder::acceptOne(int timeoutMs) const {
  pollfd waiting{fd_, POLLIN, 0};
  // -1 on timeout or a poll error; otherwise the accepted descriptor, which the caller must close.
  if (::poll(&waiting, 1, timeoutMs) != 1) return -1;
  return ::accept(fd_, nullptr, nullptr);
}

void PortHolder::shutDown() const { ::shutdown(fd_, SHUT_RDWR); }

}  // namespace testsupport
