/*
 * Builds two kinds of text panel, a help text on a stretched picture and a numbered hint with a
 * button, and places them in a container. Both create overloads make the view first and fill it
 * afterwards, keeping the given width and deriving the height from the measured text. showIn
 * relies on that final height, so it comes after create. Button taps go to the delegate, which is
 * held weakly.
 */
#include "app/screens/zrhelp_view.h"

#include <algorithm>

#include "app/shell/oem.h"
#include "app/widgets/utils.h"
#include "platform/foundation/format.h"
#include "platform/foundation/value.h"
#include "platform/ui/control.h"
#include "platform/ui/font.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "server/global_info.h"

namespace {

constexpr double kMaxTextHeight = 10000;
constexpr const char* kRegistrationHint = "使用本服务需预先注册为%@用户，注册请按";
constexpr ui::Size kRegistrationButtonSize{110, 30};
constexpr double kRegistrationGap = 5;

}  // namespace

std::shared_ptr<ZRHELPView> ZRHELPView::create(ui::Rect frame, const std::string& textKey,
                                               bool /*autoHeight*/) {
  std::shared_ptr<ZRHELPView> panel(new ZRHELPView(frame));
  panel->build(textKey);
  return panel;
}

ZRHELPView::ZRHELPView(ui::Rect frame) : ui::View(frame) { setBackgroundColor(ui::Color::clear()); }

void ZRHELPView::build(const std::string& textKey) {
  auto text = GlobalInfo::getHelpInfo(textKey);
  // Without a help text the panel keeps the frame it was given and has no subviews.
  if (!text) return;
  const ui::Rect frame = this->frame();

  const ui::Font font = ui::Font::system(kFontSize);
  ui::Size measured = ui::measureText(*text, font, frame.width() - 2 * kMargin);
  // The cap applies to help texts only; buildRegistration uses the measured height as it is.
  measured.height = std::min(measured.height, kMaxTextHeight);

  label_ = std::make_shared<ui::Label>(ui::Rect{kMargin, kMargin, measured.width, measured.height});
  label_->setText(*text);
  label_->setFont(font);
  label_->setTextColor(Utils::colorWithHexString("ddccff").value_or(ui::Color::blackColor()));
  label_->setBackgroundColor(ui::Color::clear());
  label_->setLineBreakMode(ui::LineBreakMode::Clip);
  label_->setNumberOfLines(0);
  addSubview(label_);

  // Has to come before the background is made, because bounds() below then includes the new
  // height.
  setFrame({frame.x(), frame.y(), frame.width(), measured.height + 2 * kMargin});

  background_ = std::make_shared<ui::ImageView>(bounds());
  if (auto picture = ui::Image::named("v2_label_bg.png")) {
    background_->setImage(picture->stretchable(5, 5));
  }
  // The background is made last but has to lie under the label, or it would cover the text.
  insertSubviewBelow(background_, label_);
}

std::shared_ptr<ZRHELPView> ZRHELPView::create(ui::Rect frame, const std::string& tt,
                                               const std::string& buuton, int index, long type) {
  // The panel needs its shared owner before it is filled, since buildRegistration calls
  // shared_from_this.
  std::shared_ptr<ZRHELPView> panel(new ZRHELPView(frame));
  panel->buildRegistration(tt, buuton, index, type);
  return panel;
}

void ZRHELPView::buildRegistration(const std::string& tt, const std::string& buuton, int index,
                                   long type) {
  const ui::Rect frame = this->frame();
  // Only the built-in hint is used as a format. A given text is appended unchanged, so percent
  // signs in it survive.
  const std::string hint =
      tt.empty() ? platform::format(kRegistrationHint, platform::asString(OEM::valueFor("name")))
                 : tt;
  // An index of 2 puts "2. " in front, and the prefix is measured together with the hint.
  const std::string text = platform::format("%d. ", index) + hint;

  const ui::Font font = ui::Font::system(kFontSize);
  const ui::Size measured = ui::measureText(text, font, frame.width() - 2 * kMargin);
  label_ = std::make_shared<ui::Label>(ui::Rect{kMargin, kMargin, measured.width, measured.height});
  label_->setText(text);
  label_->setFont(font);
  label_->setTextColor(Utils::colorWithHexString("666666").value_or(ui::Color::blackColor()));
  label_->setBackgroundColor(ui::Color::clear());
  label_->setNumberOfLines(0);
  addSubview(label_);

  // For a text 40 high the button starts at kMargin + 45 and ends at kMargin + 75, so the panel
  // becomes 75 + 2 * kMargin high.
  button_ = std::make_shared<ui::Button>(ui::Rect{kMargin, label_->frame().maxY() + kRegistrationGap,
                                                  kRegistrationButtonSize.width,
                                                  kRegistrationButtonSize.height});
  // A given text wins whatever the type is; otherwise type 0 offers registration and other values
  // the service call.
  button_->setTitle(!buuton.empty() ? buuton : type == 0 ? "账户注册" : "拨打客服电话");
  button_->setTitleFont(ui::Font::boldSystem(14));
  button_->setTitleColor(ui::Color::whiteColor());
  button_->setBackgroundColor(ui::Color::rgb255(230, 66, 57));
  // The tag carries the type to the delegate, which receives only the button.
  button_->setTag(static_cast<int>(type));
  // The panel owns the button and the button its handler, so a strong capture would keep the panel
  // alive for good.
  std::weak_ptr<ZRHELPView> weak = std::static_pointer_cast<ZRHELPView>(shared_from_this());
  button_->addTarget(this, "registButtonAction:", ui::kTouchUpInside, [weak](ui::Control& sender) {
    auto self = weak.lock();
    if (!self) return;
    // Looked up at each tap, so the delegate can be set after create, and a tap without one does
    // nothing.
    if (auto delegate = self->delegte.lock()) delegate->registButtonAction(sender);
  });
  addSubview(button_);

  setFrame({frame.x(), frame.y(), frame.width(), button_->frame().maxY() + kMargin});
}

void ZRHELPView::showIn(const std::shared_ptr<ui::View>& container, ui::Point pos,
                        ui::Size origSize) {
  // The panel moves even when there is no container to add it to.
  setFrame({pos.x, pos.y, frame().width(), frame().height()});
  if (!container) return;
  container->addSubview(shared_from_this());
  if (auto* scroll = dynamic_cast<ui::ScrollView*>(container.get())) {
    // A panel 180 high in place of an original 120 adds 180 - 120 + 20 = 80 points. The lower
    // bound of 0 keeps a shorter panel from shrinking the content.
    const float grow = std::max(static_cast<float>(frame().height() - origSize.height + 20), 0.0f);
    ui::Size size = scroll->contentSize();
    size.height += grow;
    scroll->setContentSize(size);
  }
}
