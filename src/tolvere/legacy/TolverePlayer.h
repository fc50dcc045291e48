#pragma once

#include "platform/foundation/Url.h"
#include "platform/media/MediaTime.h"
#include "tolvere/legacy/PlayerProgress.h"

namespace tolvere {

// An earlier player abstraction, kept for hosts that built on it; nothing in the framework adopts it.
class TolverePlayer {
 public:
  virtual ~TolverePlayer() = default;
  virtual PlayerProgress progress() const = 0;
  virtual void load(const platform::Url& url) = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void seek(platform::MediaTime time) = 0;
};

}  // namespace tolvere
