// Static text.
#pragma once

#include <string>

#include "platform/ui/font.h"
#include "platform/ui/view.h"

namespace ui {

enum class TextAlignment { Left, Center, Right, Justified, Natural };
// How text that does not fit is broken or cut. The label stores the mode, but sizeThatFits does
// not consult it.
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

// Holds a text and its style. The setters only store their value and leave the frame alone, so
// after changing the text, font or line count a caller that wants a fitting size has to ask
// sizeThatFits and set the frame.
class Label : public View {
 public:
  Label();
  explicit Label(Rect frame);

  const std::string& text() const { return text_; }
  // Virtual, so a subclass can act on text changes; one that overrides it must still call this
  // version, as text_ is private.
  virtual void setText(std::string text) { text_ = std::move(text); }
  const Font& font() const { return font_; }
  void setFont(const Font& f) { font_ = f; }
  const Color& textColor() const { return textColor_; }
  void setTextColor(const Color& c) { textColor_ = c; }
  const Color& highlightedTextColor() const { return highlightedTextColor_; }
  void setHighlightedTextColor(const Color& c) { highlightedTextColor_ = c; }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool h) { highlighted_ = h; }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a) { alignment_ = a; }
  int numberOfLines() const { return lines_; }
  // With 1 the width is ignored when measuring; with any other value the text is measured against
  // a width.
  void setNumberOfLines(int n) { lines_ = n; }
  LineBreakMode lineBreakMode() const { return lineBreak_; }
  void setLineBreakMode(LineBreakMode m) { lineBreak_ = m; }
  bool adjustsFontSizeToFitWidth() const { return adjustsFont_; }
  void setAdjustsFontSizeToFitWidth(bool b) { adjustsFont_ = b; }
  double minimumScaleFactor() const { return minimumScale_; }
  void setMinimumScaleFactor(double s) { minimumScale_ = s; }
  const Color& shadowColor() const { return shadowColor_; }
  void setShadowColor(const Color& c) { shadowColor_ = c; }
  Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(Size s) { shadowOffset_ = s; }

  // The text's size with the label's font and line count, wrapped at the
  // given width (0: the label's own width for multi-line labels).
  Size sizeThatFits(Size size) const override;
  std::string kind() const override { return "label"; }
  void describe(Inspection& out) const override;
  // The inspector also reads this to find a navigation title inside a custom title view.
  std::string visibleText() const override { return text_; }

 private:
  std::string text_;
  Font font_ = Font::system(17);
  Color textColor_ = Color::blackColor();
  Color highlightedTextColor_ = Color::whiteColor();
  bool highlighted_ = false;
  TextAlignment alignment_ = TextAlignment::Left;
  // A new label therefore measures as a single line until the count is changed.
  int lines_ = 1;
  LineBreakMode lineBreak_ = LineBreakMode::TruncateTail;
  bool adjustsFont_ = false;
  double minimumScale_ = 0;
  Color shadowColor_;
  Size shadowOffset_{0, -1};
};

}  // namespace ui
