/*
 * Writes the tree depth first into one stream, each view's line before those of its subviews, in
 * subview order.
 */
#include "platform/ui/ViewDebugDescription.h"

#include <sstream>

namespace platform {

namespace {

void describe(const View& view, int depth, std::ostringstream& out) {
  Rect frame = view.frame();
  // Depth 2 gives four spaces; the frame numbers use the stream's default formatting.
  out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << view.className() << " frame=(" << frame.x << ", "
      << frame.y << ", " << frame.width << ", " << frame.height << ")";
  if (view.isHidden()) out << " hidden";
  if (view.layer().zPosition != 0) out << " z=" << view.layer().zPosition;
  if (auto text = view.debugText()) out << " \"" << *text << "\"";
  out << "\n";
  for (auto& subview : view.subviews()) describe(*subview, depth + 1, out);
}

}  // namespace

std::string describeViewTree(const View& root) {
  std::ostringstream out;
  describe(root, 0, out);
  return out.str();
}

}  // namespace platform
