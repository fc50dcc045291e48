/*
 * A view that holds optional text, an optional text color and a font size that starts at 17. It
 * names its class "Label" and gives its text as the debug text.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"

namespace platform {

class Label : public View {
 public:
  static std::shared_ptr<Label> create(Rect frame = {});
  using View::View;

  const std::optional<std::string>& text() const { return text_; }
  void setText(std::optional<std::string> text) { text_ = std::move(text); }
  const std::optional<Color>& textColor() const { return textColor_; }
  void setTextColor(std::optional<Color> color) { textColor_ = color; }
  double fontSize() const { return fontSize_; }
  void setFontSize(double size) { fontSize_ = size; }

  std::string className() const override { return "Label"; }
  // No text set gives no debug text, so the tree line shows no quotes.
  std::optional<std::string> debugText() const override { return text_; }

 private:
  std::optional<std::string> text_;
  std::optional<Color> textColor_;
  double fontSize_ = 17;
};

}  // namespace platform
