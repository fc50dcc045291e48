#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/FocusEnvironment.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/LayoutConstraint.h"

namespace platform {

// What is drawn for a view besides its content.
struct Layer {
  double cornerRadius = 0;
  // Higher lies above its siblings; equal values keep the order of the subviews.
  double zPosition = 0;
};

// A rectangle on screen with subviews. Views live in shared_ptr (create()); a view holds its
// subviews strongly and its superview weakly. Main thread only.
class View : public FocusEnvironment, public std::enable_shared_from_this<View> {
 public:
  // An outlet that an interface file can connect: false when the view is of the wrong class.
  struct OutletEntry {
    std::string name;
    std::function<bool(const std::shared_ptr<View>&)> connect;
  };
  // An action that a control can send to this view, by name.
  struct ActionEntry {
    std::string name;
    std::function<void(View& sender)> run;
  };

  static std::shared_ptr<View> create(Rect frame = {});
  explicit View(Rect frame = {}) : frame_(frame) {}
  ~View() override;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // Adds `view` as the last (frontmost) subview, taking it from its earlier superview. A view
  // cannot become its own ancestor; such calls are ignored.
  void addSubview(const std::shared_ptr<View>& view);
  // Also drops this view's constraints to other items, which belonged to the old hierarchy.
  void removeFromSuperview();
  std::shared_ptr<View> superview() const { return superview_.lock(); }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  bool isDescendantOf(const View& ancestor) const;

  // In the superview's coordinates. Changing it lays out the constrained subviews.
  Rect frame() const { return frame_; }
  void setFrame(Rect frame);
  Rect bounds() const { return {0, 0, frame_.width, frame_.height}; }

  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden) { hidden_ = hidden; }
  // Neither this view nor an ancestor is hidden.
  bool isVisible() const;
  const std::optional<Color>& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(std::optional<Color> color) { backgroundColor_ = color; }
  Layer& layer() { return layer_; }
  const Layer& layer() const { return layer_; }

  // Layout.
  EdgeInsets layoutMargins() const { return layoutMargins_; }
  void setLayoutMargins(EdgeInsets margins);
  LayoutGuide layoutMarginsGuide() { return LayoutGuide(weak_from_this()); }
  // Kept for fidelity with hosts that set it; constraints apply either way.
  bool translatesAutoresizingMaskIntoConstraints() const { return translatesAutoresizingMask_; }
  void setTranslatesAutoresizingMaskIntoConstraints(bool value) { translatesAutoresizingMask_ = value; }
  EdgeAnchor<XAxis> leftAnchor() { return {{weak_from_this(), false}, LayoutAttribute::left}; }
  EdgeAnchor<XAxis> rightAnchor() { return {{weak_from_this(), false}, LayoutAttribute::right}; }
  EdgeAnchor<YAxis> topAnchor() { return {{weak_from_this(), false}, LayoutAttribute::top}; }
  EdgeAnchor<YAxis> bottomAnchor() { return {{weak_from_this(), false}, LayoutAttribute::bottom}; }
  DimensionAnchor widthAnchor() { return {weak_from_this(), LayoutAttribute::width}; }
  DimensionAnchor heightAnchor() { return {weak_from_this(), LayoutAttribute::height}; }
  // The active constraints whose first item is this view.
  const std::vector<LayoutConstraint>& constraints() const { return constraints_; }

  // Focus. A focusable view takes the focus itself unless one of its preferred environments can.
  virtual bool canBecomeFocused() const { return false; }
  std::shared_ptr<FocusSystem> focusSystem() const override;
  // What a select press does while this view has the focus; false when it does nothing.
  virtual bool handleSelectPress() { return false; }

  // Interface files: run once every object of the file is built and connected.
  virtual void awakeFromNib() {}
  virtual std::vector<OutletEntry> outlets() { return {}; }
  virtual std::vector<ActionEntry> actions() { return {}; }

  // Debug description.
  virtual std::string className() const { return "View"; }
  virtual std::optional<std::string> debugText() const { return std::nullopt; }

 protected:
  // An outlet entry that connects `field` to a view of class T.
  template <class T>
  static OutletEntry outlet(std::string name, std::weak_ptr<T>& field) {
    return {std::move(name), [&field](const std::shared_ptr<View>& view) {
              auto typed = std::dynamic_pointer_cast<T>(view);
              if (!typed) return false;
              field = typed;
              return true;
            }};
  }

 private:
  friend class LayoutConstraint;
  friend class FocusSystem;

  void applyConstraints();
  void layoutSubviews();
  std::optional<double> targetValue(const LayoutConstraint::Target& target) const;
  void detachFromSuperview();

  Rect frame_;
  bool hidden_ = false;
  std::optional<Color> backgroundColor_;
  Layer layer_;
  EdgeInsets layoutMargins_;
  bool translatesAutoresizingMask_ = true;
  std::vector<LayoutConstraint> constraints_;
  std::weak_ptr<View> superview_;
  std::vector<std::shared_ptr<View>> subviews_;
  // Set on the root view of a view controller: the focus system of everything under it.
  std::weak_ptr<FocusSystem> hostedFocusSystem_;
};

}  // namespace platform
