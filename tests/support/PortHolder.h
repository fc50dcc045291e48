#pragma once

#include <cstdint>

namespace testsupport {

// A listening socket that holds `port` (0: an ephemeral one) on the loopback address of one
// family (AF_INET or AF_INET6), as another program on the machine would.
class PortHolder {
 public:
  PortHolder(int family, std::uint16_t port);
  ~PortHolder();
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;

  bool held() const { return held_; }
  std::uint16_t port() const { return port_; }
  // The next connection, waited for up to `timeoutMs`; -1 when none came (or the holder was shut
  // down meanwhile by shutDown()).
  int acceptOne(int timeoutMs) const;
  // Wakes a thread waiting in acceptOne().
  void shutDown() const;

 private:
  int fd_;
  bool held_ = false;
  std::uint16_t port_ = 0;
};

}  // namespace testsupport
