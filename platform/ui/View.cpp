/*
 * Keeps the view tree and lays views out by constraints. Each view stores the constraints whose
 * first item it is. applyConstraints turns each one into a value from the superview's bounds, its
 * margin-inset bounds or a sibling's current frame, then solves both axes. On a change it calls
 * setFrame, whose layoutSubviews applies the subviews' constraints, so layout runs down the tree.
 */
#include "platform/ui/View.h"

#include <algorithm>

namespace platform {

namespace {

// Example: (0, 0, 100, 50) inset by top 5, left 10, bottom 5, right 10 gives (10, 5, 80, 40);
// insets larger than the rect give a negative size.
Rect inset(Rect rect, EdgeInsets insets) {
  return {rect.x + insets.left, rect.y + insets.top, rect.width - insets.left - insets.right,
          rect.height - insets.top - insets.bottom};
}

double valueOf(const Rect& rect, LayoutAttribute attribute) {
  switch (attribute) {
    case LayoutAttribute::left: return rect.left();
    case LayoutAttribute::right: return rect.right();
    case LayoutAttribute::top: return rect.top();
    case LayoutAttribute::bottom: return rect.bottom();
    case LayoutAttribute::width: return rect.width;
    case LayoutAttribute::height: return rect.height;
  }
  return 0;
}

// One axis from what the constraints fix: the near edge, the far edge, the extent.
void solveAxis(double& origin, double& extent, std::optional<double> nearEdge, std::optional<double> farEdge,
               std::optional<double> fixedExtent) {
  // A fixed extent wins, so with both edges and an extent the far edge is ignored. Examples: near
  // 10, far 90 gives origin 10 and extent 80; far 90 with extent 30 gives origin 60; nothing fixed
  // keeps the frame.
  if (fixedExtent) extent = *fixedExtent;
  else if (nearEdge && farEdge) extent = *farEdge - *nearEdge;
  if (nearEdge) origin = *nearEdge;
  else if (farEdge) origin = *farEdge - extent;
}

}  // namespace

std::shared_ptr<View> View::create(Rect frame) { return std::make_shared<View>(frame); }

View::~View() = default;

void View::addSubview(const std::shared_ptr<View>& view) {
  // Also ignores null and any ancestor of this view, which would close a cycle.
  if (!view || view.get() == this || isDescendantOf(*view)) return;
  // Re-adding to the same superview only moves the view to the front and keeps its constraints to
  // siblings.
  if (view->superview().get() == this) {
    auto found = std::find(subviews_.begin(), subviews_.end(), view);
    subviews_.erase(found);
  } else {
    view->detachFromSuperview();
  }
  subviews_.push_back(view);
  view->superview_ = weak_from_this();
  // Runs after superview_ is set, since constraint targets resolve against the superview.
  view->applyConstraints();
}

void View::removeFromSuperview() { detachFromSuperview(); }

void View::detachFromSuperview() {
  auto parent = superview_.lock();
  superview_.reset();
  // Constant-only constraints such as a fixed width survive the move.
  std::erase_if(constraints_, [](const LayoutConstraint& constraint) { return constraint.second().has_value(); });
  if (!parent) return;
  // The superview's list may hold the last reference to this view.
  auto self = weak_from_this().lock();
  std::erase_if(parent->subviews_, [this](const std::shared_ptr<View>& view) { return view.get() == this; });
}

bool View::isDescendantOf(const View& ancestor) const {
  for (auto view = superview(); view; view = view->superview()) {
    if (view.get() == &ancestor) return true;
  }
  return false;
}

void View::setFrame(Rect frame) {
  frame_ = frame;
  layoutSubviews();
}

bool View::isVisible() const {
  if (hidden_) return false;
  for (auto view = superview(); view; view = view->superview()) {
    if (view->hidden_) return false;
  }
  return true;
}

void View::setLayoutMargins(EdgeInsets margins) {
  layoutMargins_ = margins;
  layoutSubviews();
}

void View::layoutSubviews() {
  // A snapshot: laying out a subview never changes this view's subviews, but stays safe if it did.
  auto subviews = subviews_;
  for (auto& view : subviews) view->applyConstraints();
}

std::optional<double> View::targetValue(const LayoutConstraint::Target& target) const {
  auto parent = superview();
  auto item = target.item.view.lock();
  // A missing superview or a gone target gives no value, which leaves that attribute free.
  if (!parent || !item) return std::nullopt;
  if (item == parent) {
    Rect rect = target.item.marginsGuide ? inset(parent->bounds(), parent->layoutMargins_) : parent->bounds();
    return valueOf(rect, target.attribute);
  }
  // A sibling, at its frame of the moment.
  if (!target.item.marginsGuide && item.get() != this && item->superview() == parent) {
    // Siblings earlier in the subviews list were already laid out in this pass; later ones still
    // show their old frame.
    return valueOf(item->frame_, target.attribute);
  }
  return std::nullopt;
}

void View::applyConstraints() {
  if (constraints_.empty()) return;
  // Indexed by LayoutAttribute; a later constraint on the same attribute overrides an earlier one.
  std::optional<double> fixed[6];
  for (auto& constraint : constraints_) {
    std::optional<double> value = constraint.constant();
    if (constraint.second()) {
      value = targetValue(*constraint.second());
      if (value) *value += constraint.constant();
    }
    if (value) fixed[static_cast<int>(constraint.attribute())] = value;
  }
  auto at = [&](LayoutAttribute attribute) { return fixed[static_cast<int>(attribute)]; };
  Rect frame = frame_;
  solveAxis(frame.x, frame.width, at(LayoutAttribute::left), at(LayoutAttribute::right), at(LayoutAttribute::width));
  solveAxis(frame.y, frame.height, at(LayoutAttribute::top), at(LayoutAttribute::bottom), at(LayoutAttribute::height));
  // An unchanged frame skips setFrame and so skips laying out the subviews.
  if (frame != frame_) setFrame(frame);
}

void LayoutConstraint::activate(const std::vector<LayoutConstraint>& constraints) {
  std::vector<std::shared_ptr<View>> views;
  for (auto& constraint : constraints) {
    auto view = constraint.firstView();
    if (!view) continue;
    view->constraints_.push_back(constraint);
    // Every constraint is installed before any view is solved, and each view is solved once
    // however many constraints it got.
    if (std::find(views.begin(), views.end(), view) == views.end()) views.push_back(view);
  }
  for (auto& view : views) view->applyConstraints();
}

Rect LayoutGuide::layoutFrame() const {
  auto owner = owner_.lock();
  if (!owner) return {};
  return inset(owner->bounds(), owner->layoutMargins());
}

}  // namespace platform
