#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Geometry.h"

namespace platform {

class View;

enum class LayoutAttribute { left, right, top, bottom, width, height };

// A view, or the layout-margins guide of a view.
struct LayoutItem {
  std::weak_ptr<View> view;
  bool marginsGuide = false;
};

// first.attribute = second.attribute + constant, or first.attribute = constant.
class LayoutConstraint {
 public:
  struct Target {
    LayoutItem item;
    LayoutAttribute attribute;
  };

  LayoutConstraint(std::weak_ptr<View> firstView, LayoutAttribute attribute, std::optional<Target> second,
                   double constant)
      : firstView_(std::move(firstView)), attribute_(attribute), second_(std::move(second)), constant_(constant) {}

  // Installs the constraints on their first views and lays those views out. Constraints whose
  // first view is gone are dropped.
  static void activate(const std::vector<LayoutConstraint>& constraints);

  std::shared_ptr<View> firstView() const { return firstView_.lock(); }
  LayoutAttribute attribute() const { return attribute_; }
  const std::optional<Target>& second() const { return second_; }
  double constant() const { return constant_; }

 private:
  std::weak_ptr<View> firstView_;
  LayoutAttribute attribute_;
  std::optional<Target> second_;
  double constant_;
};

struct XAxis {};
struct YAxis {};

// An edge; edges relate only to edges of the same axis.
template <class Axis>
class EdgeAnchor {
 public:
  EdgeAnchor(LayoutItem item, LayoutAttribute attribute) : item_(std::move(item)), attribute_(attribute) {}

  // Only a view's edge can be constrained; an anchor of a guide is a target only.
  LayoutConstraint equalTo(const EdgeAnchor& other, double constant = 0) const {
    std::weak_ptr<View> first = item_.marginsGuide ? std::weak_ptr<View>() : item_.view;
    return LayoutConstraint(first, attribute_, LayoutConstraint::Target{other.item_, other.attribute_}, constant);
  }

 private:
  LayoutItem item_;
  LayoutAttribute attribute_;
};

class DimensionAnchor {
 public:
  DimensionAnchor(std::weak_ptr<View> view, LayoutAttribute attribute) : view_(std::move(view)), attribute_(attribute) {}

  LayoutConstraint equalToConstant(double constant) const {
    return LayoutConstraint(view_, attribute_, std::nullopt, constant);
  }

 private:
  std::weak_ptr<View> view_;
  LayoutAttribute attribute_;
};

// A view's bounds inset by its layout margins, in the view's own coordinates.
class LayoutGuide {
 public:
  explicit LayoutGuide(std::weak_ptr<View> owner) : owner_(std::move(owner)) {}

  EdgeAnchor<XAxis> leftAnchor() const { return {{owner_, true}, LayoutAttribute::left}; }
  EdgeAnchor<XAxis> rightAnchor() const { return {{owner_, true}, LayoutAttribute::right}; }
  EdgeAnchor<YAxis> topAnchor() const { return {{owner_, true}, LayoutAttribute::top}; }
  EdgeAnchor<YAxis> bottomAnchor() const { return {{owner_, true}, LayoutAttribute::bottom}; }
  // Empty when the owner is gone.
  Rect layoutFrame() const;

 private:
  std::weak_ptr<View> owner_;
};

}  // namespace platform
