#pragma once

#include <vector>

#include "platform/ui/View.h"

// A target that counts how often a control sent it the action "count:".
class ActionCounter : public platform::View {
 public:
  int count = 0;
  std::vector<ActionEntry> actions() override {
    return {{"count:", [this](platform::View&) { ++count; }}};
  }
};
