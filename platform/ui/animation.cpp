/*
 * Applies view changes immediately and reports their end later through the main run loop. The
 * public entry points build a record with cleaned-up times and pass it to run(), which, while
 * animations are enabled, stores it and counts it as pending until its timer fires. Layer
 * animations take a separate path: they sit in a list by view and key until their time is up or
 * they are replaced or removed. Both paths share one state object, whose mutex covers the switch,
 * the records and the pending count but not the layer list.
 */
#include "platform/ui/animation.h"

#include <cmath>
#include <cstdint>
#include <mutex>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/work_in_progress.h"

namespace ui {

namespace {

// The view is held weakly, so a listed animation does not keep it alive. The id tells an entry
// from a later one under the same view and key.
struct LayerAnimationEntry {
  std::weak_ptr<View> view;
  std::string key;
  LayerAnimation animation;
  std::uint64_t id = 0;
};

struct AnimationState {
  std::mutex mutex;
  bool enabled = true;
  std::vector<Animations::Record> records;
  std::size_t pending = 0;
  // Main thread only.
  std::vector<LayerAnimationEntry> layerAnimations;
  std::uint64_t nextLayerAnimation = 1;
};

std::shared_ptr<AnimationState> animationState() {
  static platform::Singleton<AnimationState> s;
  return s.get([] { return std::make_shared<AnimationState>(); });
}

// Turns NaN, infinities and negative times into 0, so a bad time means no wait: seconds(-1) is 0,
// seconds(0.3) stays 0.3.
double seconds(double v) { return std::isfinite(v) && v > 0 ? v : 0; }

void run(Animations::Record record, const AnimationChanges& changes,
         AnimationCompletion completion) {
  auto s = animationState();
  bool enabled;
  {
    // The lock is released before changes() runs. The mutex is not recursive, and changes may
    // itself start an animation or flip the switch.
    std::lock_guard lock(s->mutex);
    enabled = s->enabled;
    if (enabled) {
      s->records.push_back(record);
      ++s->pending;
    }
  }
  if (changes) changes();
  if (!enabled) {
    if (completion) {
      // Posted rather than called, so the completion waits for the run loop here too. Pending was
      // not raised on this path, so nothing lowers it.
      platform::RunLoop::main()->perform(
          [completion = std::move(completion)] { completion(true); });
    }
    return;
  }
  auto work = std::make_shared<platform::Work>(
      platform::Work::underWay(record.transition ? "a screen is moving in" : "an animation is playing"));
  platform::RunLoop::main()->performAfter(record.delay + record.duration,
                                          [s, work, completion = std::move(completion)] {
                                            {
                                              std::lock_guard lock(s->mutex);
                                              // The count is unsigned, so lowering it from 0 would
                                              // wrap to a huge value.
                                              if (s->pending > 0) --s->pending;
                                            }
                                            // Runs with the lock released and this animation
                                            // already off the count, so a completion may start the
                                            // next one or read pending().
                                            if (completion) completion(true);
                                            work->end();
                                          });
}

}  // namespace

void animate(double duration, AnimationChanges changes, AnimationCompletion completion) {
  animate(duration, 0, 0, std::move(changes), std::move(completion));
}

void animate(double duration, double delay, unsigned options, AnimationChanges changes,
             AnimationCompletion completion) {
  Animations::Record record;
  record.duration = seconds(duration);
  record.delay = seconds(delay);
  record.options = options;
  run(std::move(record), changes, std::move(completion));
}

void transition(const std::shared_ptr<View>& view, double duration, unsigned options,
                AnimationChanges changes, AnimationCompletion completion) {
  Animations::Record record;
  record.duration = seconds(duration);
  record.options = options;
  record.transition = true;
  record.view = view;
  run(std::move(record), changes, std::move(completion));
}

void addTransition(const std::shared_ptr<View>& view, double duration, TransitionType type,
                   TransitionSubtype subtype) {
  Animations::Record record;
  record.duration = seconds(duration);
  record.transition = true;
  record.view = view;
  record.transitionType = type;
  record.transitionSubtype = subtype;
  // With no changes and no completion, run() has only the record and the pending count to look
  // after.
  run(std::move(record), {}, {});
}

void setAnimationsEnabled(bool enabled) {
  auto s = animationState();
  std::lock_guard lock(s->mutex);
  s->enabled = enabled;
}

bool areAnimationsEnabled() {
  auto s = animationState();
  std::lock_guard lock(s->mutex);
  return s->enabled;
}

std::vector<Animations::Record> Animations::recorded() {
  auto s = animationState();
  std::lock_guard lock(s->mutex);
  return s->records;
}

void Animations::clear() {
  auto s = animationState();
  std::lock_guard lock(s->mutex);
  // Leaves the pending count alone, since timers already scheduled will still lower it.
  s->records.clear();
}

std::size_t Animations::pending() {
  auto s = animationState();
  std::lock_guard lock(s->mutex);
  return s->pending;
}

double LayerAnimation::totalDuration() const {
  // 0.25 s with repeatCount 3 and autoreverses gives 0.25 * 3 * 2 = 1.5 s; a repeatCount of 0 or
  // 0.5 counts as one pass.
  const double passes = repeatCount > 1 ? static_cast<double>(repeatCount) : 1.0;
  return seconds(duration) * passes * (autoreverses ? 2 : 1);
}

void addLayerAnimation(const std::shared_ptr<View>& view, const std::string& key,
                       LayerAnimation animation) {
  if (!view) return;
  auto s = animationState();
  removeLayerAnimation(*view, key);
  const std::uint64_t id = s->nextLayerAnimation++;
  const double total = animation.totalDuration();
  s->layerAnimations.push_back({view, key, std::move(animation), id});
  // Matches by id, not key: if the animation is replaced under its key before this fires, the
  // newer entry has another id and stays.
  platform::RunLoop::main()->performAfter(platform::personsWait(total), [s, id] {
    std::erase_if(s->layerAnimations, [id](const LayerAnimationEntry& e) { return e.id == id; });
  });
}

std::optional<LayerAnimation> layerAnimationForKey(const View& view, const std::string& key) {
  auto s = animationState();
  std::erase_if(s->layerAnimations, [](const LayerAnimationEntry& e) { return e.view.expired(); });
  for (const auto& e : s->layerAnimations) {
    if (e.key == key && e.view.lock().get() == &view) return e.animation;
  }
  return std::nullopt;
}

void removeLayerAnimation(const View& view, const std::string& key) {
  auto s = animationState();
  std::erase_if(s->layerAnimations, [&](const LayerAnimationEntry& e) {
    // Drops entries of vanished views too, whatever their key.
    return e.view.expired() || (e.key == key && e.view.lock().get() == &view);
  });
}

}  // namespace ui
