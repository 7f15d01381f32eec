// The headless view tree: frames, tags, visibility, colours, layer looks,
// subviews, gesture recognisers, and the hooks the inspector and driver use.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"

namespace ui {

class GestureRecognizer;
class Inspection;
class ViewController;
class Window;

// The look of a view's backing layer.
struct Layer {
  double cornerRadius = 0;
  double borderWidth = 0;
  Color borderColor = Color::blackColor();
  bool masksToBounds = false;
  Color shadowColor = Color::blackColor();
  Size shadowOffset{0, -3};
  double shadowOpacity = 0;
  double shadowRadius = 3;
  std::shared_ptr<class View> mask;
};

enum AutoresizingMask : unsigned {
  kAutoresizingNone = 0,
  kFlexibleLeftMargin = 1 << 0,
  kFlexibleWidth = 1 << 1,
  kFlexibleRightMargin = 1 << 2,
  kFlexibleTopMargin = 1 << 3,
  kFlexibleHeight = 1 << 4,
  kFlexibleBottomMargin = 1 << 5,
};

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Redraw, Center, Top,
                         Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight };

class View : public std::enable_shared_from_this<View> {
 public:
  View();
  explicit View(Rect frame);
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  template <class T, class... Args>
  static std::shared_ptr<T> make(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
  }

  // Geometry. The bounds' size follows the frame; its origin is the
  // scroll offset of scroll views.
  Rect frame() const { return frame_; }
  virtual void setFrame(Rect frame);
  Rect bounds() const { return {boundsOrigin_, frame_.size}; }
  void setBounds(Rect bounds);
  Point center() const { return {frame_.midX(), frame_.midY()}; }
  void setCenter(Point c);
  const AffineTransform& transform() const { return transform_; }
  void setTransform(const AffineTransform& t) { transform_ = t; }
  unsigned autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(unsigned m) { autoresizingMask_ = m; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool b) { autoresizesSubviews_ = b; }
  // The frame in the coordinates of the window (or of the topmost ancestor).
  Rect frameInWindow() const;
  Rect convertRectToView(Rect r, const View* other) const;

  // Identity.
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  // The outlet or identifier name the view was given by an interface file
  // or by code; the driver and inspector find views by it.
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

  // Look.
  bool isHidden() const { return hidden_; }
  virtual void setHidden(bool hidden) { hidden_ = hidden; }
  double alpha() const { return alpha_; }
  void setAlpha(double a) { alpha_ = a; }
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool o) { opaque_ = o; }
  const Color& backgroundColor() const { return backgroundColor_; }
  virtual void setBackgroundColor(const Color& c) { backgroundColor_ = c; }
  const Color& tintColor() const { return tintColor_; }
  void setTintColor(const Color& c) { tintColor_ = c; }
  Layer& layer() { return layer_; }
  const Layer& layer() const { return layer_; }
  bool clipsToBounds() const { return layer_.masksToBounds; }
  void setClipsToBounds(bool b) { layer_.masksToBounds = b; }
  ContentMode contentMode() const { return contentMode_; }
  void setContentMode(ContentMode m) { contentMode_ = m; }
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool b) { userInteractionEnabled_ = b; }
  bool isExclusiveTouch() const { return exclusiveTouch_; }
  void setExclusiveTouch(bool b) { exclusiveTouch_ = b; }

  // Hierarchy.
  std::shared_ptr<View> superview() const { return superview_.lock(); }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  void addSubview(const std::shared_ptr<View>& view);
  void insertSubview(const std::shared_ptr<View>& view, std::size_t index);
  void insertSubviewBelow(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
  void insertSubviewAbove(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
  void bringSubviewToFront(const std::shared_ptr<View>& view);
  void sendSubviewToBack(const std::shared_ptr<View>& view);
  void exchangeSubviews(std::size_t a, std::size_t b);
  void removeFromSuperview();
  bool isDescendantOf(const View* ancestor) const;
  // This view or the first descendant (depth first) with the tag.
  std::shared_ptr<View> viewWithTag(int tag);
  // This view or the first descendant with the name.
  std::shared_ptr<View> viewNamed(std::string_view name);
  // The window the view is in, if any.
  std::shared_ptr<Window> window() const;
  // The screen whose main view this is (set by the screen).
  std::shared_ptr<ViewController> viewController() const { return controller_.lock(); }
  void setViewController(const std::shared_ptr<ViewController>& c) { controller_ = c; }
  // The nearest screen owning this view or one of its ancestors.
  std::shared_ptr<ViewController> owningViewController() const;

  // Visible: not hidden, alpha above zero, and the same for every ancestor.
  bool isVisibleInTree() const;

  // Editing: resigns the first responder if it is this view or inside it.
  bool endEditing(bool force);
  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool becomeFirstResponder();
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;
  // The view holding the keyboard focus, if any.
  static std::shared_ptr<View> currentFirstResponder();

  // Layout.
  void setNeedsLayout() { needsLayout_ = true; }
  void layoutIfNeeded();
  virtual void layoutSubviews() {}
  virtual Size sizeThatFits(Size size) const { return size.width == 0 && size.height == 0 ? frame_.size : size; }
  void sizeToFit();
  void setNeedsDisplay() {}

  // Gestures.
  void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g);
  void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g);
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const {
    return gestures_;
  }

  // Hooks of the hierarchy.
  virtual void willMoveToSuperview(View* /*newSuperview*/) {}
  virtual void didMoveToSuperview() {}
  virtual void willMoveToWindow(Window* /*newWindow*/) {}
  virtual void didMoveToWindow() {}

  // For the inspector and driver.
  // The kind name printed by the inspector ("view", "label", "button" ...).
  virtual std::string kind() const { return "view"; }
  // Appends what a person sees of this view (not of its subviews).
  virtual void describe(Inspection& out) const;
  // Whether the inspector goes on into the subviews.
  virtual bool describesSubviews() const { return true; }
  // The text by which a person would find the view.
  virtual std::string visibleText() const { return {}; }
  // A tap as a finger would make it: controls send their touch events,
  // other views fire their tap recognisers. Answers whether anything
  // responded.
  virtual bool simulateTap();
  virtual bool simulateLongPress();

 protected:
  virtual void didChangeFrame(Rect /*old*/) {}
  // Inside resignFirstResponder: the resignation is forced (endEditing(true),
  // removal from the tree) and may not be refused.
  static bool isForcingResign();

 private:
  void resizeSubviews(Size oldSize);
  void detachFromSuperview(bool notify);
  void attach(const std::shared_ptr<View>& view, std::size_t index);
  void notifyWindowChange(Window* oldWindow, Window* newWindow);

  Rect frame_;
  Point boundsOrigin_;
  AffineTransform transform_;
  unsigned autoresizingMask_ = kAutoresizingNone;
  bool autoresizesSubviews_ = true;
  int tag_ = 0;
  std::string name_;
  bool hidden_ = false;
  double alpha_ = 1;
  bool opaque_ = true;
  Color backgroundColor_;
  Color tintColor_ = Color::rgba(0, 0.478, 1);
  Layer layer_;
  ContentMode contentMode_ = ContentMode::ScaleToFill;
  bool userInteractionEnabled_ = true;
  bool exclusiveTouch_ = false;
  bool needsLayout_ = true;
  std::weak_ptr<View> superview_;
  std::vector<std::shared_ptr<View>> subviews_;
  std::vector<std::shared_ptr<GestureRecognizer>> gestures_;
  std::weak_ptr<ViewController> controller_;
};

using ViewPtr = std::shared_ptr<View>;

}  // namespace ui
