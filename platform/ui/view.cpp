/*
 * Keeps the view tree and what hangs on it: geometry, window notices, keyboard focus and simulated
 * touches. A parent owns its subviews and a child points back weakly, so views must be held by
 * shared_ptr. Adding or moving a view goes through attach() and taking it out through
 * removeFromSuperview(), which tell the view before and after. Later frame changes pass through
 * setFrame(), which resizes the children and marks layout for layoutIfNeeded() to run. One weak
 * pointer, shared by all views, names the focused one.
 */
#include "platform/ui/view.h"

#include <algorithm>

#include "platform/ui/application.h"
#include "platform/ui/gesture.h"
#include "platform/ui/inspector.h"

namespace ui {

namespace {

// The view holding keyboard focus. Screens run on the main thread only.
std::weak_ptr<View>& focused() {
  static std::weak_ptr<View> f;
  return f;
}

// Raised around a resign that must not be refused; overrides read it through isForcingResign() to
// skip their delegate's veto.
bool gForcingResign = false;

// Distributes `delta` over the flexible parts of one axis in proportion to
// their current lengths (equally when they are all zero).
void distribute(double delta, bool flexA, double& a, bool flexB, double& b, bool flexC,
                double& c) {
  double total = (flexA ? a : 0) + (flexB ? b : 0) + (flexC ? c : 0);
  int count = flexA + flexB + flexC;
  if (count == 0) return;
  auto share = [&](bool flex, double v) {
    if (!flex) return 0.0;
    // With delta 30, a flexible 10 and a flexible 50, the shares are 5 and 25. A total of zero, or
    // below zero when a subview sticks out past its parent, is split equally instead, which also
    // avoids dividing by zero.
    return total > 0 ? delta * v / total : delta / count;
  };
  double da = share(flexA, a), db = share(flexB, b), dc = share(flexC, c);
  a += da;
  b += db;
  c += dc;
}

}  // namespace

View::View() = default;
View::View(Rect frame) : frame_(frame) {}
View::~View() = default;

void View::setFrame(Rect frame) {
  Rect old = frame_;
  frame_ = frame;
  if (old.size != frame.size) {
    // frame_ already holds the new size here, since resizeSubviews() works out the change from it
    // and the old one. A mere move skips both this and the layout.
    if (autoresizesSubviews_) resizeSubviews(old.size);
    needsLayout_ = true;
  }
  if (old != frame) didChangeFrame(old);
}

void View::setBounds(Rect bounds) {
  boundsOrigin_ = bounds.origin;
  if (bounds.size != frame_.size) {
    Point c = center();
    // The centre stays put: a frame at x 10, 100 wide, set to 60 wide moves to x 30.
    setFrame({c.x - bounds.width() / 2, c.y - bounds.height() / 2, bounds.width(), bounds.height()});
  }
}

void View::setCenter(Point c) {
  setFrame({c.x - frame_.width() / 2, c.y - frame_.height() / 2, frame_.width(), frame_.height()});
}

void View::resizeSubviews(Size oldSize) {
  double dw = frame_.width() - oldSize.width;
  double dh = frame_.height() - oldSize.height;
  for (auto& sub : subviews_) {
    unsigned m = sub->autoresizingMask_;
    if (m == kAutoresizingNone) continue;
    Rect f = sub->frame_;
    // Left margin, width and right margin add up to the old parent width. If the parent grows from
    // 100 to 140 and a child at 10, 50 wide, has only a flexible width, it becomes 90 wide.
    double left = f.x(), width = f.width(), right = oldSize.width - f.maxX();
    double top = f.y(), height = f.height(), bottom = oldSize.height - f.maxY();
    distribute(dw, m & kFlexibleLeftMargin, left, m & kFlexibleWidth, width,
               m & kFlexibleRightMargin, right);
    distribute(dh, m & kFlexibleTopMargin, top, m & kFlexibleHeight, height,
               m & kFlexibleBottomMargin, bottom);
    sub->setFrame({left, top, width, height});
  }
}

Rect View::frameInWindow() const {
  Rect r = frame_;
  for (auto s = superview(); s; s = s->superview()) {
    // A child at x 10 in a parent at x 100 whose bounds origin is 30 ends up at 80.
    r = r.offsetBy(s->frame_.x() - s->boundsOrigin_.x, s->frame_.y() - s->boundsOrigin_.y);
  }
  return r;
}

Rect View::convertRectToView(Rect r, const View* other) const {
  Rect mine = frameInWindow();
  Rect inWindow = r.offsetBy(mine.x() - boundsOrigin_.x, mine.y() - boundsOrigin_.y);
  if (!other) return inWindow;
  Rect theirs = other->frameInWindow();
  return inWindow.offsetBy(-(theirs.x() - other->boundsOrigin_.x),
                           -(theirs.y() - other->boundsOrigin_.y));
}

void View::attach(const std::shared_ptr<View>& view, std::size_t index) {
  if (!view || view.get() == this) return;
  Window* oldWindow = view->window().get();
  View* oldSuper = view->superview().get();
  view->willMoveToSuperview(this);
  if (oldSuper) {
    auto& siblings = oldSuper->subviews_;
    auto it = std::find(siblings.begin(), siblings.end(), view);
    if (it != siblings.end()) {
      // Taking the view out shifts later siblings down by one. Moving A before C in [A, B, C] asks
      // for index 2, which becomes 1 and gives [B, A, C].
      if (oldSuper == this && static_cast<std::size_t>(it - siblings.begin()) < index) --index;
      siblings.erase(it);
    }
  }
  index = std::min(index, subviews_.size());
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
  view->superview_ = weak_from_this();
  Window* newWindow = window().get();
  if (!newWindow) {
    if (auto* self = dynamic_cast<Window*>(this)) newWindow = self;
  }
  view->notifyWindowChange(oldWindow, newWindow);
  view->didMoveToSuperview();
}

void View::notifyWindowChange(Window* oldWindow, Window* newWindow) {
  if (oldWindow == newWindow) return;
  willMoveToWindow(newWindow);
  // Walks a copy, as the callbacks may add or remove subviews. A view hears the "will" call before
  // its subtree does and the "did" call after it.
  for (auto& sub : std::vector<std::shared_ptr<View>>(subviews_))
    sub->notifyWindowChange(oldWindow, newWindow);
  didMoveToWindow();
}

void View::addSubview(const std::shared_ptr<View>& view) { attach(view, subviews_.size()); }

void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index) {
  attach(view, index);
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view,
                              const std::shared_ptr<View>& sibling) {
  auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
  attach(view, it == subviews_.end() ? subviews_.size() : static_cast<std::size_t>(it - subviews_.begin()));
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view,
                              const std::shared_ptr<View>& sibling) {
  auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
  attach(view, it == subviews_.end() ? subviews_.size()
                                     : static_cast<std::size_t>(it - subviews_.begin()) + 1);
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view) {
  auto it = std::find(subviews_.begin(), subviews_.end(), view);
  if (it == subviews_.end()) return;
  // The end of the list is the front. Rotation keeps the others in order: B in [A, B, C] gives [A,
  // C, B].
  std::rotate(it, it + 1, subviews_.end());
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view) {
  auto it = std::find(subviews_.begin(), subviews_.end(), view);
  if (it == subviews_.end()) return;
  std::rotate(subviews_.begin(), it, it + 1);
}

void View::exchangeSubviews(std::size_t a, std::size_t b) {
  if (a < subviews_.size() && b < subviews_.size()) std::swap(subviews_[a], subviews_[b]);
}

void View::removeFromSuperview() {
  auto parent = superview();
  if (!parent) return;
  auto self = shared_from_this();  // alive until the notifications are done
  // Focus is given up while the view is still attached, so the resign callbacks run with the tree
  // whole. This also covers a focused view deeper in the subtree.
  if (auto f = focused().lock(); f && (f.get() == this || f->isDescendantOf(this))) {
    gForcingResign = true;
    f->resignFirstResponder();
    gForcingResign = false;
  }
  Window* oldWindow = window().get();
  willMoveToSuperview(nullptr);
  auto& siblings = parent->subviews_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
  superview_.reset();
  notifyWindowChange(oldWindow, nullptr);
  didMoveToSuperview();
}

// A view counts as its own descendant. A null ancestor gives false.
bool View::isDescendantOf(const View* ancestor) const {
  for (const View* v = this; v; v = v->superview_.lock().get()) {
    if (v == ancestor) return true;
  }
  return false;
}

std::shared_ptr<View> View::viewWithTag(int tag) {
  if (tag_ == tag) return shared_from_this();
  for (auto& sub : subviews_) {
    if (auto found = sub->viewWithTag(tag)) return found;
  }
  return nullptr;
}

std::shared_ptr<View> View::viewNamed(std::string_view name) {
  if (name_ == name) return shared_from_this();
  for (auto& sub : subviews_) {
    if (auto found = sub->viewNamed(name)) return found;
  }
  return nullptr;
}

std::shared_ptr<Window> View::window() const {
  // shared_from_this() throws if no shared_ptr owns the view, so this cannot be called from a
  // constructor or destructor.
  std::shared_ptr<const View> top = shared_from_this();
  while (auto s = top->superview()) top = s;
  return std::dynamic_pointer_cast<Window>(std::const_pointer_cast<View>(top));
}

std::shared_ptr<ViewController> View::owningViewController() const {
  for (std::shared_ptr<const View> v = shared_from_this(); v; v = v->superview()) {
    if (auto c = v->controller_.lock()) return c;
  }
  return nullptr;
}

bool View::isVisibleInTree() const {
  for (std::shared_ptr<const View> v = shared_from_this(); v; v = v->superview()) {
    // Each alpha is tested alone, not multiplied: two nested views at 0.1 still count as visible.
    if (v->hidden_ || v->alpha_ <= 0.01) return false;
  }
  return true;
}

bool View::endEditing(bool force) {
  auto f = focused().lock();
  // Focus elsewhere, or nowhere, leaves nothing to end, so that counts as success.
  if (!f || !f->isDescendantOf(this)) return true;
  gForcingResign = force;
  bool resigned = f->resignFirstResponder();
  gForcingResign = false;
  return resigned;
}

bool View::isForcingResign() { return gForcingResign; }

bool View::becomeFirstResponder() {
  if (!canBecomeFirstResponder()) return false;
  auto current = focused().lock();
  if (current.get() == this) return true;
  if (current && !current->resignFirstResponder()) return false;
  focused() = weak_from_this();
  return true;
}

bool View::resignFirstResponder() {
  // Clears the focus only if this view holds it, so that a late call cannot take it from another.
  if (focused().lock().get() == this) focused().reset();
  return true;
}

bool View::isFirstResponder() const { return focused().lock().get() == this; }

std::shared_ptr<View> View::currentFirstResponder() { return focused().lock(); }

void View::layoutIfNeeded() {
  if (needsLayout_) {
    // Lowered before layoutSubviews() so that a request made during layout stays for the next
    // pass.
    needsLayout_ = false;
    layoutSubviews();
  }
  for (auto& sub : std::vector<std::shared_ptr<View>>(subviews_)) sub->layoutIfNeeded();
}

void View::sizeToFit() {
  Size s = sizeThatFits({0, 0});
  setFrame({frame_.x(), frame_.y(), s.width, s.height});
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g) {
  if (!g) return;
  // Adding the same recognizer twice keeps one entry, so a tap is offered to it once.
  if (std::find(gestures_.begin(), gestures_.end(), g) == gestures_.end()) gestures_.push_back(g);
  g->setView(weak_from_this());
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g) {
  gestures_.erase(std::remove(gestures_.begin(), gestures_.end(), g), gestures_.end());
  if (g) g->setView({});
}

void View::describe(Inspection&) const {}

bool View::simulateTap() {
  if (!userInteractionEnabled_) return false;
  bool any = false;
  // Every recognizer is tried, even after one has accepted. The copy lets a handler add or remove
  // recognizers while the loop runs.
  for (auto& g : std::vector<std::shared_ptr<GestureRecognizer>>(gestures_)) {
    if (g->recognize(GestureKind::Tap)) any = true;
  }
  return any;
}

bool View::simulateLongPress() {
  if (!userInteractionEnabled_) return false;
  bool any = false;
  for (auto& g : std::vector<std::shared_ptr<GestureRecognizer>>(gestures_)) {
    if (g->recognize(GestureKind::LongPress)) any = true;
  }
  return any;
}

}  // namespace ui
