#pragma once

#include <cstddef>
#include <deque>
#include <mutex>

#include "platform/foundation/Data.h"

namespace tolvere {

// The playlists that the proxy's workers have handed to the main thread and that are not analysed
// yet, oldest first. Bounded: a body that arrives with countLimit waiting pushes the oldest one
// out, so a main thread that falls behind analyses the latest playlists instead of a backlog
// (the analysis keeps what the last media playlist says anyway). One taker works through them,
// started by add() when none is at work. Any thread.
class PendingPlaylists {
 public:
  // A player loads a master and, together, the playlists of its renditions (video, audio,
  // subtitles): one round of them. Each waiting body is an analysis the main thread owes, up to a
  // few tens of milliseconds for the largest, so a backlog ends within a fraction of a second.
  static constexpr std::size_t countLimit = 4;

  // Puts `body` behind those waiting. True when no taker is at work: the caller starts one.
  bool add(platform::SharedData body);
  // The oldest body waiting, taken away. None when no body waits: the taker stops, and the next
  // add() asks for a new one.
  platform::SharedData take();
  // Drops every body waiting; a taker at work finds none and stops.
  void clear();

 private:
  std::mutex mutex_;
  std::deque<platform::SharedData> bodies_;
  bool taking_ = false;
};

}  // namespace tolvere
