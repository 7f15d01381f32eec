/*
 * Builds the verification banner lazily: entering a window triggers setNeedsDisplay, which creates
 * the labels on its first call and returns at once on later ones.
 */
#include "app/widgets/auth_view.h"

#include <memory>

#include "platform/ui/label.h"

namespace {

const ui::Font kBannerFont{14, false, "Helvetica"};

}  // namespace

AuthView::AuthView() = default;

AuthView::AuthView(ui::Rect frame) : ui::View(frame) {}

void AuthView::didMoveToWindow() {
  if (window()) setNeedsDisplay();
}

void AuthView::setNeedsDisplay() {
  if (built_) return;
  // Set once and not reset here, so moving to another window adds no second set of labels.
  built_ = true;

  auto heading = std::make_shared<ui::Label>(ui::Rect{10, 10, 200, 30});
  heading->setText("简单三步，完成认证");
  heading->setFont(kBannerFont);
  heading->setTextColor(ui::Color::rgba(0, 0, 1));
  addSubview(heading);

  const char* steps[] = {"个人信息", "商户信息", "银行账户"};
  for (int i = 0; i < 3; ++i) {
    // Steps are 110 apart and 80 wide, which puts them at x 10, 120 and 230 with tags 100, 101 and
    // 102.
    auto step = std::make_shared<ui::Label>(ui::Rect{10.0 + 110 * i, 50, 80, 30});
    step->setText(steps[i]);
    step->setFont(kBannerFont);
    step->setTextColor(ui::Color::whiteColor());
    step->setBackgroundColor(ui::Color::white(2.0 / 3));
    step->setTextAlignment(ui::TextAlignment::Center);
    step->setTag(kFirstStepTag + i);
    addSubview(step);
  }
}
