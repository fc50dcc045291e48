#pragma once

#include <string>

namespace tolvere {

// Placeholders of the public surface; they do nothing.
class Tolvere {
 public:
  static Tolvere& shared() {
    static Tolvere instance;
    return instance;
  }
  void foo() {}
};

class test {
 public:
  static std::string test_() { return "asd"; }
};

}  // namespace tolvere
