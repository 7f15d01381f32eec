// GlobalInfo: the hint bar, the label factory, the hotel partner's source
// text and the application's delegate.
#include <algorithm>

#include "platform/foundation/bundle.h"
#include "platform/foundation/format.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/value.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"
#include "server/global_info.h"

namespace {

// Shows a short message bar in a view and takes it away again, and supplies a styled label, the
// hotel source text and the application's delegate. Showing builds the bar out of sight, puts it
// into the view in place of an earlier one, slides it in and then plans a hide. That hide runs
// through the same public method a caller may use sooner. The steps find the bar by its tag and
// its direct parent, so these two decide which bar is meant.
constexpr double kHintSlideSeconds = 0.3;
constexpr double kHintShownSeconds = 3;
constexpr double kHintFontSize = 14;
constexpr const char* kHintHideSelector = "hideHintMessageView:";

// The bar out of sight: its own height above where it stands.
ui::Rect hintBarHidden(ui::Rect frame) {
  // A bar that is to stand at y 64 with height 30 starts from y 34; x and the size stay.
  frame.origin.y -= frame.size.height;
  return frame;
}

std::shared_ptr<ui::View> makeHintBar(const std::string& message, ui::Rect frame) {
  auto bar = std::make_shared<ui::View>(hintBarHidden(frame));
  bar->setTag(GlobalInfo::kHintBarTag);
  bar->setBackgroundColor(ui::Color::white(2.0 / 3));
  bar->setClipsToBounds(true);
  // Placed in the bar's own coordinates, hence the zero origin: the label fills the bar and moves
  // with it.
  auto label = std::make_shared<ui::Label>(ui::Rect{{0, 0}, frame.size});
  label->setTag(GlobalInfo::kHintLabelTag);
  label->setText(message);
  label->setTextColor(ui::Color::whiteColor());
  label->setFont(ui::Font::system(kHintFontSize));
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setBackgroundColor(ui::Color::clear());
  bar->addSubview(label);
  return bar;
}

// Puts the bar into the view next to the sibling, slides it in and plans
// its leaving.
void presentHintBar(const std::shared_ptr<ui::View>& bar, ui::Rect frame,
                    const std::shared_ptr<ui::View>& view, const std::shared_ptr<ui::View>& sibling,
                    bool above) {
  // A bar still standing is replaced. Its planned hide must be cancelled too: that hide looks up
  // the view's bar by tag, so it would take the new bar away before its time. The parent is
  // compared so that a bar inside a nested view is left alone.
  if (auto old = view->viewWithTag(GlobalInfo::kHintBarTag); old && old->superview() == view) {
    platform::cancelPreviousPerformRequests(old.get());
    old->removeFromSuperview();
  }
  const auto& siblings = view->subviews();
  // A sibling that is null or not a direct subview gives no position; the bar then goes on top.
  bool isSibling = sibling && std::find(siblings.begin(), siblings.end(), sibling) != siblings.end();
  if (!isSibling) {
    view->addSubview(bar);
  } else if (above) {
    view->insertSubviewAbove(bar, sibling);
  } else {
    view->insertSubviewBelow(bar, sibling);
  }
  // Weak, so that waiting for the hide does not keep the view alive.
  std::weak_ptr<ui::View> weakView = view;
  std::weak_ptr<ui::View> weakBar = bar;
  ui::animate(kHintSlideSeconds, [bar, frame] { bar->setFrame(frame); },
              [weakView, weakBar](bool) {
                // The wait begins once the slide has ended. A bar taken out meanwhile gets no hide
                // planned.
                auto bar = weakBar.lock();
                if (!bar || !bar->superview()) return;
                platform::performAfterDelay(bar.get(), kHintHideSelector, platform::personsWait(kHintShownSeconds), [weakView] {
                  if (auto view = weakView.lock()) GlobalInfo::hideHintMessageView(view);
                });
              });
}

}  // namespace

void GlobalInfo::showHintMessage(const std::string& message, ui::Rect frame,
                                 const std::shared_ptr<ui::View>& withView,
                                 const std::shared_ptr<ui::View>& belowSubView) {
  showHintMessage(message, frame, withView, belowSubView, false);
}

void GlobalInfo::showHintMessage(const std::string& message, ui::Rect frame,
                                 const std::shared_ptr<ui::View>& withView,
                                 const std::shared_ptr<ui::View>& slibingView, bool above) {
  if (!withView) return;
  presentHintBar(makeHintBar(message, frame), frame, withView, slibingView, above);
}

// Does nothing without a tagged bar directly in the view, so a second call while the bar is
// leaving has no effect.
void GlobalInfo::hideHintMessageView(const std::shared_ptr<ui::View>& view) {
  if (!view) return;
  auto bar = view->viewWithTag(kHintBarTag);
  if (!bar || bar->superview() != view) return;
  platform::cancelPreviousPerformRequests(bar.get());
  bar->setTag(0);  // leaving: no longer the view's hint bar
  ui::Rect hidden = hintBarHidden(bar->frame());
  // The closures hold the bar until it has slid out and is removed.
  ui::animate(kHintSlideSeconds, [bar, hidden] { bar->setFrame(hidden); },
              [bar](bool) { bar->removeFromSuperview(); });
}

std::shared_ptr<ui::Label> GlobalInfo::newLabelWithFrame(ui::Rect frame, const std::string& text,
                                                         const ui::Color& textColor,
                                                         const ui::Font& font, int tag,
                                                         bool hasShadow) {
  auto label = std::make_shared<ui::Label>(frame);
  label->setText(text);
  label->setTextColor(textColor);
  label->setFont(font);
  label->setTag(tag);
  label->setBackgroundColor(ui::Color::clear());
  if (hasShadow) {
    label->setShadowColor(ui::Color::white(0, 0.5));
    label->setShadowOffset({0, 1});
  }
  return label;
}

std::string GlobalInfo::gethotelSource() {
  return platform::format("iphone_hotel_APP Store_%@",
                          platform::asString(platform::Bundle::main()->infoValue("CFBundleVersion")));
}

std::shared_ptr<ui::ApplicationDelegate> GlobalInfo::delegate() {
  return ui::Application::shared()->delegate();
}
