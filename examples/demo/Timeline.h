#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "platform/dispatch/Timer.h"
#include "platform/foundation/NotificationCenter.h"
#include "tolvere/session/TolvereSession.h"

namespace demo {

// Prints what a host can see of a session, one line per change, stamped with the stream clock:
// the stream kind and mode, the polling speed, breaks being prepared, started and shown, the ads
// and overlays on the video view, the content pausing, muting and coming back, and the debug text
// as the host receives it.
class Timeline {
 public:
  Timeline(std::shared_ptr<tolvere::TolvereSession> session, std::FILE* out);
  ~Timeline();
  Timeline(const Timeline&) = delete;
  Timeline& operator=(const Timeline&) = delete;

  void print(const std::string& line) const;

 private:
  void sample();
  // Prints `line` when `value` differs from the last one seen under `key`.
  void change(const std::string& key, const std::string& value, const std::string& line,
              const std::string& resting = "");

  std::shared_ptr<tolvere::TolvereSession> session_;
  std::FILE* out_;
  std::map<std::string, std::string> seen_;
  std::string lastDebugText_;
  platform::NotificationCenter::ObserverId debugObserver_;
  std::shared_ptr<platform::Timer> timer_;
};

}  // namespace demo
