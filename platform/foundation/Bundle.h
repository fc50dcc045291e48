#pragma once

#include <map>
#include <optional>
#include <string>

namespace platform {

// The host application's bundle: its identifier and information dictionary, empty unless the host
// sets them.
class Bundle {
 public:
  static Bundle& main();

  std::optional<std::string> bundleIdentifier;
  std::map<std::string, std::string> infoDictionary;  // e.g. "CFBundleName"
};

}  // namespace platform
