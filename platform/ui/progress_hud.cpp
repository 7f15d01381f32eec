/*
 * Shows and hides an overlay by switching its alpha, and works out which overlays are up and which
 * views they cover. A show, or a hide of a shown overlay, advances a generation number, so the
 * queued end of an animated hide is dropped once a newer one has come. A delayed hide is a
 * separate pending task that any later show or hide cancels. While shown, the texts feed a noted
 * message and a piece of work under way, which hiding ends. Hiding needs the object to be owned by
 * a shared_ptr.
 */
#include "platform/ui/progress_hud.h"

#include <algorithm>

#include "platform/ui/inspector.h"
#include "platform/ui/shown_messages.h"

namespace ui {

ProgressHUD::ProgressHUD(Rect frame) : View(frame) {
  // Invisible until shown.
  setAlpha(0);
  setOpaque(false);
  setBackgroundColor(Color::clear());
  setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
}

std::shared_ptr<ProgressHUD> ProgressHUD::forView(const std::shared_ptr<View>& view) {
  return std::make_shared<ProgressHUD>(view ? view->bounds() : Rect{});
}

void ProgressHUD::setProgress(double p) { progress_ = std::clamp(p, 0.0, 1.0); }

void ProgressHUD::setLabelText(std::string t) {
  labelText_ = std::move(t);
  if (shown_) noteShownText();
}

void ProgressHUD::setDetailsLabelText(std::string t) {
  detailsText_ = std::move(t);
  if (shown_) noteShownText();
}

void ProgressHUD::noteShownText() {
  std::string text = labelText_;
  // Label "Saving" with details "2 of 5" gives "Saving 2 of 5"; details alone get no leading
  // space.
  if (!detailsText_.empty()) text += (text.empty() ? "" : " ") + detailsText_;
  shownWork_ = platform::Work::underWay(text.empty() ? "a progress indicator covers the screen"
                                                     : "a notice covers the screen (" + text + ")");
  // Setting the same text twice in a row notes it once; hide clears noted_, so the next showing
  // notes it again.
  if (text.empty() || text == noted_) return;
  noted_ = text;
  noteShownMessage(std::move(text));
}

void ProgressHUD::show(bool) {
  cancelDelayedHide();
  ++generation_;  // a hide still finishing no longer applies
  shown_ = true;
  setHidden(false);
  setAlpha(1);
  noteShownText();
}

void ProgressHUD::hide(bool animated) {
  cancelDelayedHide();
  if (!shown_) return;
  shown_ = false;
  shownWork_.end();
  noted_.clear();
  unsigned generation = ++generation_;
  setAlpha(0);
  if (!animated) {
    finishHiding();
    return;
  }
  // The queued task owns the indicator, so it lives until its hide finishes even if its superview
  // lets go of it.
  auto self = std::static_pointer_cast<ProgressHUD>(shared_from_this());
  platform::RunLoop::main()->perform([self, generation] {
    if (self->generation_ == generation) self->finishHiding();
  });
}

void ProgressHUD::hide(bool animated, platform::TimeInterval delay) {
  cancelDelayedHide();
  auto self = std::static_pointer_cast<ProgressHUD>(shared_from_this());
  delayedHide_ = platform::RunLoop::main()->performAfter(
      platform::personsWait(delay),
      [self, animated] {
        // This task is already running, so its id is cleared before hide would try to cancel it.
        self->delayedHide_ = 0;
        self->hide(animated);
      },
      this, "hideDelayed");
}

void ProgressHUD::cancelDelayedHide() {
  if (delayedHide_ == 0) return;
  platform::RunLoop::main()->cancel(delayedHide_);
  delayedHide_ = 0;
}

void ProgressHUD::finishHiding() {
  auto self = shared_from_this();  // alive through the calls below
  if (removeOnHide_) removeFromSuperview();
  // Emptied before the call, so the block runs once and a new block it sets is kept.
  auto block = std::move(completion_);
  completion_ = nullptr;
  if (block) block();
  if (auto d = delegate()) d->hudWasHidden(*this);
}

namespace {
void collect(const View& v, std::vector<std::shared_ptr<ProgressHUD>>& out) {
  // A hidden or nearly transparent view rules out its whole subtree.
  if (v.isHidden() || v.alpha() <= 0.01) return;
  if (auto* hud = dynamic_cast<const ProgressHUD*>(&v); hud && hud->isShown()) {
    out.push_back(std::static_pointer_cast<ProgressHUD>(
        std::const_pointer_cast<View>(hud->shared_from_this())));
  }
  for (const auto& sub : v.subviews()) collect(*sub, out);
}
}  // namespace

std::vector<std::shared_ptr<ProgressHUD>> ProgressHUD::allShown(const View& root) {
  std::vector<std::shared_ptr<ProgressHUD>> out;
  collect(root, out);
  return out;
}

bool ProgressHUD::blocksTouchesTo(const View& target) const {
  if (!shown_ || !isUserInteractionEnabled() || !isVisibleInTree()) return false;
  if (&target == this || target.isDescendantOf(this)) return false;
  auto parent = superview();
  if (!parent) return false;
  // Where the finger lands: the target's centre.
  Rect t = target.frameInWindow();
  if (!frameInWindow().contains(Point{t.midX(), t.midY()})) return false;
  // The HUD's superview and the views holding it lie under it.
  if (isDescendantOf(&target)) return true;
  const auto& siblings = parent->subviews();
  auto indexOf = [&](const View* v) {
    for (std::size_t i = 0; i < siblings.size(); ++i) {
      if (siblings[i].get() == v) return static_cast<std::ptrdiff_t>(i);
    }
    return static_cast<std::ptrdiff_t>(-1);
  };
  // Climbs from the target to its ancestor directly under the HUD's superview and compares
  // positions there. With siblings list, HUD, alert, a button in the list has 0 < 1 and is
  // blocked; one in the alert has 2 and is not.
  for (auto v = target.shared_from_this(); v; v = v->superview()) {
    if (v->superview() == parent) return indexOf(v.get()) < indexOf(this);
  }
  return false;  // outside the HUD's superview
}

void ProgressHUD::describe(Inspection& out) const {
  std::string line = "hud";
  if (!labelText_.empty()) line += " " + Inspection::quote(labelText_);
  if (!detailsText_.empty()) line += " " + Inspection::quote(detailsText_);
  out.line(std::move(line));
}

}  // namespace ui
