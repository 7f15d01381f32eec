/*
 * Runs simulated gestures through recognisers and their target-actions. dispatch walks from the
 * touched view up through its superviews and offers the gesture to each recogniser until one
 * accepts. Each concrete recogniser checks its own settings, asks its delegate through admit, sets
 * the touch count, fires its states and finally resets. Handlers run synchronously inside fire, so
 * they see the state and touches of the gesture in progress.
 */
#include "platform/ui/gesture.h"

#include <algorithm>

#include "platform/ui/control.h"
#include "platform/ui/view.h"

namespace ui {

GestureRecognizer::GestureRecognizer(const void* target, std::string action, Handler handler) {
  addTarget(target, std::move(action), std::move(handler));
}

void GestureRecognizer::addTarget(const void* target, std::string action, Handler handler) {
  // The handler is held by shared pointer, so the copy of the list made in fire shares it and a
  // handler stays alive even when it removes its own registration.
  registrations_.push_back(
      {target, std::move(action), std::make_shared<Handler>(std::move(handler))});
}

// An empty action matches every registration of the target; a null target matches those registered
// with null.
void GestureRecognizer::removeTarget(const void* target, const std::string& action) {
  std::erase_if(registrations_, [&](const Registration& r) {
    return r.target == target && (action.empty() || r.action == action);
  });
}

std::vector<std::string> GestureRecognizer::actionNames() const {
  std::vector<std::string> names;
  for (const auto& r : registrations_) names.push_back(r.action);
  return names;
}

Point GestureRecognizer::locationInView(const View* view) const {
  auto own = view_.lock();
  // Without a living view there is no centre to report, so the answer is the origin.
  if (!own) return {};
  Rect b = own->bounds();
  Point centre{b.midX(), b.midY()};
  if (!view || view == own.get()) return centre;
  // A zero-size rectangle carries the point through the rectangle conversion, and its origin is
  // the converted point.
  Rect r = own->convertRectToView(Rect{centre, Size{}}, view);
  return r.origin;
}

// The delegate is asked in two steps. Refusing the touch leaves the state as it was; refusing to
// begin passes through Failed and back to Possible, without running any action. With no delegate
// the gesture is admitted.
bool GestureRecognizer::admit(int tapCount) {
  auto own = view_.lock();
  auto d = delegate_.lock();
  if (d) {
    Touch touch{own.get(), locationInView(nullptr), tapCount};
    if (!d->gestureRecognizerShouldReceiveTouch(*this, touch)) return false;
    if (!d->gestureRecognizerShouldBegin(*this)) {
      state_ = GestureRecognizerState::Failed;
      reset();
      return false;
    }
  }
  return true;
}

void GestureRecognizer::fire(GestureRecognizerState state) {
  state_ = state;
  // Actions may add or remove targets, or drop the recogniser's last owner.
  auto self = weak_from_this().lock();
  // Iterating over a copy keeps the loop valid when a handler changes the registrations; a target
  // added meanwhile first runs at the next fire.
  auto handlers = registrations_;
  for (const auto& r : handlers) {
    if (r.handler && *r.handler) (*r.handler)(*this);
  }
}

void GestureRecognizer::reset() {
  state_ = GestureRecognizerState::Possible;
  touches_ = 0;
}

bool GestureRecognizer::recognize(GestureKind) { return false; }

GestureRecognizer::Dispatch GestureRecognizer::dispatch(View& touched, GestureKind kind) {
  Dispatch result;
  const View* control = nullptr;  // the nearest control at or under the finger
  for (auto v = touched.weak_from_this().lock(); v; v = v->superview()) {
    // The list is copied because a recogniser's handlers may change the view's own list during the
    // loop.
    for (const auto& g : std::vector(v->gestureRecognizers())) {
      if (!g) continue;
      // A control keeps its single taps from the recognisers above it.
      if (control && kind == GestureKind::Tap) {
        auto* tap = dynamic_cast<TapGestureRecognizer*>(g.get());
        if (tap && tap->numberOfTapsRequired() == 1) continue;
      }
      if (!g->view()) g->setView(v);
      if (g->recognize(kind)) {
        result.recognizer = g;
        result.cancelsTouches = g->cancelsTouchesInView();
        return result;
      }
    }
    // Noted after the view's own recognisers have run, so those attached to the control itself
    // still receive single taps; the rule above affects its ancestors.
    if (!control && dynamic_cast<Control*>(v.get())) control = v.get();
  }
  return result;
}

// Tap.

bool TapGestureRecognizer::recognize(GestureKind kind) {
  if (kind != GestureKind::Tap) return false;
  return tap(1, 1);
}

bool TapGestureRecognizer::tap(int taps, int touches) {
  if (!isEnabled() || taps != taps_ || touches != touchesRequired_) return false;
  if (!admit(taps)) return false;
  setTouches(touches);
  fire(GestureRecognizerState::Recognized);
  reset();
  return true;
}

// Long press.

bool LongPressGestureRecognizer::recognize(GestureKind kind) {
  if (kind != GestureKind::LongPress || !isEnabled() || touchesRequired_ != 1) return false;
  if (!admit()) return false;
  setTouches(1);
  // Both states fire within one call, so handlers see Began and Ended without any time passing;
  // minimumDuration_ is not consulted.
  fire(GestureRecognizerState::Began);
  fire(GestureRecognizerState::Ended);
  reset();
  return true;
}

// Swipe.

bool SwipeGestureRecognizer::recognize(GestureKind kind) {
  if (kind != GestureKind::Swipe) return false;
  // The first accepted direction in this order is used: a mask of left and up swipes left.
  for (unsigned d : {kSwipeRight, kSwipeLeft, kSwipeUp, kSwipeDown}) {
    if (direction_ & d) return swipe(static_cast<SwipeDirection>(d));
  }
  return false;
}

bool SwipeGestureRecognizer::swipe(SwipeDirection direction) {
  if (!isEnabled() || !(direction_ & direction) || touchesRequired_ != 1) return false;
  if (!admit()) return false;
  setTouches(1);
  fire(GestureRecognizerState::Recognized);
  reset();
  return true;
}

// Pan.

Point PanGestureRecognizer::translationInView(const View*) const { return translation_; }

void PanGestureRecognizer::setTranslation(Point translation, const View*) {
  translation_ = translation;
}

bool PanGestureRecognizer::pan(Point translation) {
  if (!isEnabled()) return false;
  if (!admit()) return false;
  setTouches(1);
  // The translation of the previous pan is kept after it ends, so it is cleared before Began is
  // reported.
  translation_ = {};
  fire(GestureRecognizerState::Began);
  // A handler may reset the translation; the move adds to what is left.
  translation_ = {translation_.x + translation.x, translation_.y + translation.y};
  fire(GestureRecognizerState::Changed);
  fire(GestureRecognizerState::Ended);
  reset();
  return true;
}

bool PanGestureRecognizer::recognize(GestureKind kind) {
  if (kind != GestureKind::Pan) return false;
  return pan({50, 0});
}

}  // namespace ui
