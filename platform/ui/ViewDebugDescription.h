#pragma once

#include <string>

#include "platform/ui/View.h"

namespace platform {

// One line per view, depth first, indented two spaces a level: class, frame, "hidden" when
// hidden, z-position when not 0, and the text it shows, quoted. For tests and the example host.
std::string describeViewTree(const View& root);

}  // namespace platform
