// View animations, headless: the changes apply at once (the end state is
// what a person ends up seeing) and the completion runs through the main
// run loop when the animation would have ended. Every animation is
// recorded for tests. Layer animations of one property stay on the view's
// layer, by key, while they would play.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"

namespace ui {

class View;

enum AnimationOption : unsigned {
  kAnimationOptionLayoutSubviews = 1 << 0,
  kAnimationOptionAllowUserInteraction = 1 << 1,
  kAnimationOptionBeginFromCurrentState = 1 << 2,
  kAnimationOptionRepeat = 1 << 3,
  kAnimationOptionAutoreverse = 1 << 4,
  kAnimationOptionOverrideInheritedDuration = 1 << 5,
  kAnimationOptionOverrideInheritedCurve = 1 << 6,
  kAnimationOptionAllowAnimatedContent = 1 << 7,
  kAnimationOptionShowHideTransitionViews = 1 << 8,
  kAnimationOptionCurveEaseInOut = 0 << 16,
  kAnimationOptionCurveEaseIn = 1 << 16,
  kAnimationOptionCurveEaseOut = 2 << 16,
  kAnimationOptionCurveLinear = 3 << 16,
  kAnimationOptionTransitionNone = 0 << 20,
  kAnimationOptionTransitionFlipFromLeft = 1 << 20,
  kAnimationOptionTransitionFlipFromRight = 2 << 20,
  kAnimationOptionTransitionCurlUp = 3 << 20,
  kAnimationOptionTransitionCurlDown = 4 << 20,
  kAnimationOptionTransitionCrossDissolve = 5 << 20,
  kAnimationOptionTransitionFlipFromTop = 6 << 20,
  kAnimationOptionTransitionFlipFromBottom = 7 << 20,
};

// Layer transitions: how a view's new content comes in.
enum class TransitionType { None, Fade, MoveIn, Push, Reveal };
enum class TransitionSubtype { None, FromLeft, FromRight, FromTop, FromBottom };

using AnimationChanges = std::function<void()>;
using AnimationCompletion = std::function<void(bool finished)>;

// Runs `changes` now; `completion` (finished = true) runs on the main run
// loop `delay + duration` seconds later. With animations disabled the
// completion runs on the next turn of the run loop and nothing is recorded.
void animate(double duration, AnimationChanges changes, AnimationCompletion completion = {});
void animate(double duration, double delay, unsigned options, AnimationChanges changes,
             AnimationCompletion completion = {});
// A transition of the view's content (flip, curl, cross-dissolve).
void transition(const std::shared_ptr<View>& view, double duration, unsigned options,
                AnimationChanges changes, AnimationCompletion completion = {});
// A layer transition added to the view: its next content comes in by
// `type` from the `subtype` side over `duration` seconds.
void addTransition(const std::shared_ptr<View>& view, double duration, TransitionType type,
                   TransitionSubtype subtype);

void setAnimationsEnabled(bool enabled);
bool areAnimationsEnabled();

// An animation of one property of a view's layer (a basic animation): the
// key path and its values (points, such as a "position"), the duration of
// one pass, how many passes and whether each pass plays back again.
struct LayerAnimation {
  std::string keyPath;
  Point fromValue;
  Point toValue;
  double duration = 0.25;
  float repeatCount = 0;
  bool autoreverses = false;

  // duration x passes (at least one), twice when it plays back.
  double totalDuration() const;
};
// Adds the animation to the view's layer under the key, in place of one of
// that key; it leaves the layer when it would have ended (or its view
// goes). The view's own values do not change. Main thread only.
void addLayerAnimation(const std::shared_ptr<View>& view, const std::string& key,
                       LayerAnimation animation);
// The animation on the view's layer under the key now, if any.
std::optional<LayerAnimation> layerAnimationForKey(const View& view, const std::string& key);
void removeLayerAnimation(const View& view, const std::string& key);

// The test face: animations made since the test began.
class Animations {
 public:
  struct Record {
    double duration = 0;
    double delay = 0;
    unsigned options = 0;
    bool transition = false;
    std::weak_ptr<View> view;  // the transition's view
    // A layer transition (addTransition): its type and side.
    TransitionType transitionType = TransitionType::None;
    TransitionSubtype transitionSubtype = TransitionSubtype::None;
  };

  static std::vector<Record> recorded();
  static void clear();
  // Animations not yet ended (their completion has not run).
  static std::size_t pending();
};

}  // namespace ui
