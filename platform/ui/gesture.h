// Gesture recognisers: target-actions fired when a gesture a person makes
// on the recogniser's view is recognised, with the recogniser's state, an
// optional delegate, and the simulated gestures of the driver.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/ui/geometry.h"

namespace ui {

class GestureRecognizer;
class View;

// The gestures a simulated finger makes.
enum class GestureKind { Tap, LongPress, Swipe, Pan };

enum class GestureRecognizerState {
  Possible,
  Began,
  Changed,
  Ended,
  Cancelled,
  Failed,
  Recognized = Ended,
};

// A touch as a recogniser's delegate sees it.
struct Touch {
  View* view = nullptr;  // the view the finger is on
  Point location;        // in that view's coordinates
  int tapCount = 1;
};

// Every method is optional; the defaults let the gesture through.
class GestureRecognizerDelegate {
 public:
  virtual ~GestureRecognizerDelegate() = default;
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
  virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) {
    return true;
  }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
 public:
  using Handler = std::function<void(GestureRecognizer& sender)>;

  GestureRecognizer() = default;
  // The platform's initialiser: one target-action.
  GestureRecognizer(const void* target, std::string action, Handler handler);
  virtual ~GestureRecognizer() = default;
  GestureRecognizer(const GestureRecognizer&) = delete;
  GestureRecognizer& operator=(const GestureRecognizer&) = delete;

  // `target` identifies the registration for removal (may be null); `name`
  // is the action's selector name, shown to tests.
  void addTarget(const void* target, std::string action, Handler handler);
  // Removes the target's actions (only the named one when `action` is given).
  void removeTarget(const void* target, const std::string& action = {});
  std::vector<std::string> actionNames() const;

  GestureRecognizerState state() const { return state_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e) { enabled_ = e; }
  // Whether the touches of a recognised gesture are taken from the views
  // under it (a control's touch-up, a row's selection); on by default.
  bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
  void setCancelsTouchesInView(bool b) { cancelsTouchesInView_ = b; }

  std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<GestureRecognizerDelegate> d) { delegate_ = std::move(d); }

  // The view the recogniser is attached to (set by View::addGestureRecognizer).
  std::shared_ptr<View> view() const { return view_.lock(); }
  void setView(std::weak_ptr<View> view) { view_ = std::move(view); }

  // Where the gesture is, in the coordinates of `view` (the recogniser's
  // own view when null); a simulated finger touches the view's centre.
  Point locationInView(const View* view) const;
  int numberOfTouches() const { return touches_; }

  // A simulated gesture of the given kind with one finger on the
  // recogniser's view: when the recogniser is enabled, handles that kind,
  // and its delegate lets the touch in and the gesture begin, it moves
  // through its states firing its actions, and answers true.
  virtual bool recognize(GestureKind kind);

  // The gesture on `touched` as every recogniser from that view up to the
  // root sees it (the nearest wins). A single tap on a control (or inside
  // one) belongs to the control: recognisers of the views above it do not
  // take it, as on the platform.
  struct Dispatch {
    std::shared_ptr<GestureRecognizer> recognizer;  // the one that recognised, if any
    // The touch goes no further (the recogniser cancels touches in its view).
    bool cancelsTouches = false;
  };
  static Dispatch dispatch(View& touched, GestureKind kind);

  virtual std::string kind() const { return "gesture"; }

 protected:
  // Asks the delegate about the touch and the beginning; false stops the
  // gesture (state Failed, then Possible again).
  bool admit(int tapCount = 1);
  // Moves to `state` and runs every action, in registration order.
  void fire(GestureRecognizerState state);
  // Back to Possible once the gesture is over.
  void reset();
  void setTouches(int n) { touches_ = n; }

 private:
  struct Registration {
    const void* target;
    std::string action;
    std::shared_ptr<Handler> handler;
  };
  std::vector<Registration> registrations_;
  GestureRecognizerState state_ = GestureRecognizerState::Possible;
  bool enabled_ = true;
  bool cancelsTouchesInView_ = true;
  std::weak_ptr<GestureRecognizerDelegate> delegate_;
  std::weak_ptr<View> view_;
  int touches_ = 0;
};

class TapGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;

  int numberOfTapsRequired() const { return taps_; }
  void setNumberOfTapsRequired(int n) { taps_ = n; }
  int numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(int n) { touchesRequired_ = n; }

  // A single tap with one finger.
  bool recognize(GestureKind kind) override;
  // `taps` taps with `touches` fingers: recognised when they match what
  // the recogniser requires.
  bool tap(int taps, int touches = 1);

  std::string kind() const override { return "tap"; }

 private:
  int taps_ = 1;
  int touchesRequired_ = 1;
};

class LongPressGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;

  platform::TimeInterval minimumPressDuration() const { return minimumDuration_; }
  void setMinimumPressDuration(platform::TimeInterval d) { minimumDuration_ = d; }
  int numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(int n) { touchesRequired_ = n; }
  double allowableMovement() const { return allowableMovement_; }
  void setAllowableMovement(double m) { allowableMovement_ = m; }

  // A press held past the minimum duration then lifted: Began, then Ended.
  bool recognize(GestureKind kind) override;

  std::string kind() const override { return "long press"; }

 private:
  platform::TimeInterval minimumDuration_ = 0.5;
  int touchesRequired_ = 1;
  double allowableMovement_ = 10;
};

enum SwipeDirection : unsigned {
  kSwipeRight = 1 << 0,
  kSwipeLeft = 1 << 1,
  kSwipeUp = 1 << 2,
  kSwipeDown = 1 << 3,
};

class SwipeGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;

  unsigned direction() const { return direction_; }
  void setDirection(unsigned d) { direction_ = d; }
  int numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(int n) { touchesRequired_ = n; }

  // A swipe in one of the recogniser's directions.
  bool recognize(GestureKind kind) override;
  // A swipe one way: recognised when the recogniser accepts that direction.
  bool swipe(SwipeDirection direction);

  std::string kind() const override { return "swipe"; }

 private:
  unsigned direction_ = kSwipeRight;
  int touchesRequired_ = 1;
};

class PanGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;

  // The finger's movement since the pan began (or since the last
  // setTranslation), in the recogniser's view.
  Point translationInView(const View* view) const;
  void setTranslation(Point translation, const View* view);

  // A drag by `translation`: Began, Changed (moved), Ended.
  bool pan(Point translation);
  // A drag of 50 points to the right.
  bool recognize(GestureKind kind) override;

  std::string kind() const override { return "pan"; }

 private:
  Point translation_;
};

}  // namespace ui
