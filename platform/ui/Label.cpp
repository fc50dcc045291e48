/*
 * Builds a Label held in a shared_ptr, as views are meant to live.
 */
#include "platform/ui/Label.h"

namespace platform {

std::shared_ptr<Label> Label::create(Rect frame) { return std::make_shared<Label>(frame); }

}  // namespace platform
