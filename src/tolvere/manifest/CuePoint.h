#pragma once

#include <memory>

namespace tolvere {

// One break found in a live playlist. Times are seconds of playlist content after the point, so
// playback moves from `timeStart` down towards `timeEnd`. A reference object: every list that
// holds a point shares it.
class CuePoint {
 public:
  enum class CuePointType { video, startAdd, endAdd };

  static std::shared_ptr<CuePoint> create(double timeStart, double timeEnd, CuePointType type) {
    return std::make_shared<CuePoint>(timeStart, timeEnd, type);
  }

  CuePoint(double timeStart, double timeEnd, CuePointType type) : timeStart(timeStart), timeEnd(timeEnd), type_(type) {}
  CuePoint(const CuePoint&) = delete;
  CuePoint& operator=(const CuePoint&) = delete;

  CuePointType type() const { return type_; }

  double timeStart;
  double timeEnd;

 private:
  CuePointType type_;
};

}  // namespace tolvere
