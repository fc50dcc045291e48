#pragma once

#include <string>

namespace tolvere {

// What the session asks of its stream proxy.
class ServerInstanse {
 public:
  virtual ~ServerInstanse() = default;
  // `proxyHost`: the stream's origin, its scheme and authority ("https://cdn.example.com",
  // "http://cdn.example.com:8081"). True when listening.
  virtual bool start(const std::string& proxyHost) = 0;
  virtual void stop() = 0;
};

}  // namespace tolvere
