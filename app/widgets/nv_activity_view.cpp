/*
 * Builds a spinner and a two-line label from the frame given at creation. The factory constructs
 * the view first and then calls build, which adds both children; the constructor alone leaves them
 * unset.
 */
#include "app/widgets/nv_activity_view.h"

#include "platform/ui/controls.h"
#include "platform/ui/label.h"

std::shared_ptr<NVActivityView> NVActivityView::create() { return create({0, 0, 200, 35}); }

std::shared_ptr<NVActivityView> NVActivityView::create(ui::Rect frame) {
  auto view = std::make_shared<NVActivityView>(Passkey{}, frame);
  view->build();
  return view;
}

NVActivityView::NVActivityView(Passkey, ui::Rect frame) : ui::View(frame) {}

void NVActivityView::build() {
  const double w = frame().width();
  const double h = frame().height();

  actView_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::White);
  actView_->setCenter({15, h / 2});
  addSubview(actView_);

  // In the default 200 x 35 frame the label is 170 wide and the spinner's centre is at (15, 17.5).
  textLabel_ = std::make_shared<ui::Label>(ui::Rect{15, 0, w - 30, h});
  textLabel_->setBackgroundColor(ui::Color::clear());
  textLabel_->setFont(ui::Font::boldSystem(16));
  textLabel_->setTextAlignment(ui::TextAlignment::Center);
  textLabel_->setNumberOfLines(2);
  textLabel_->setTextColor(ui::Color::whiteColor());
  addSubview(textLabel_);

  setBackgroundColor(ui::Color::clear());
}
