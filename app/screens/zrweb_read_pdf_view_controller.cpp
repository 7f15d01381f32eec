/*
 * Shows a bundled PDF in a web view under a navigation bar that the screen lays out by hand.
 * Loading the view builds the bar with its title label and agree button, then places the web view
 * below it and asks for the document. The agree button and the optional right item of the
 * navigation item both end in the same method, which leaves the screen.
 */
#include "app/screens/zrweb_read_pdf_view_controller.h"

#include "app/widgets/utils.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/control.h"
#include "platform/ui/device.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/web_view.h"

namespace {

// One text for the screen's title, the bar item and the label drawn in the bar, so the three stay
// equal.
constexpr const char* kTitle = "注册协议";
// The bar has this fixed width whatever the view's width; the label and button positions are
// computed from it.
constexpr double kBarWidth = 320;

}  // namespace

ZRWEBReadPDFViewController::ZRWEBReadPDFViewController() = default;

void ZRWEBReadPDFViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  setTitle(kTitle);
  auto root = view();

  bar_ = std::make_shared<ui::NavigationBar>();
  bar_->setFrame({0, 0, kBarWidth, ui::kNavigationBarHeight});
  barItem_.setTitle(kTitle);
  // Weak, because the screen owns the bar and the bar its button: a callback holding the screen
  // strongly would keep both alive. Once the screen is gone the lock yields null and a touch does
  // nothing.
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto agree = Utils::rightAddButtonItemWithTitle("同意", this, "showInfo", [weak](ui::Control&) {
    if (auto self = std::static_pointer_cast<ZRWEBReadPDFViewController>(weak.lock()))
      self->showInfo();
  });
  barItem_.setRightBarButtonItem(agree);
  // What the bar shows of its item: the title in the middle, the agree
  // button at the right end.
  auto titleLabel =
      std::make_shared<ui::Label>(ui::Rect{60, 0, kBarWidth - 120, ui::kNavigationBarHeight});
  titleLabel->setText(kTitle);
  titleLabel->setFont(ui::Font::boldSystem(20));
  titleLabel->setTextAlignment(ui::TextAlignment::Center);
  titleLabel->setBackgroundColor(ui::Color::clear());
  bar_->addSubview(titleLabel);
  if (const auto& button = agree->customView()) {
    // The item's button is placed 5 points from the bar's right end and centred in its height: one
    // 49 wide starts at 320 - 5 - 49 = 266, clear of the label, which ends at 260.
    const ui::Rect f = button->frame();
    button->setFrame({kBarWidth - 5 - f.width(), (ui::kNavigationBarHeight - f.height()) / 2,
                      f.width(), f.height()});
    bar_->addSubview(button);
  }
  root->addSubview(bar_);

  const ui::Rect bounds = root->bounds();
  web = std::make_shared<ui::WebView>(ui::Rect{0, ui::kNavigationBarHeight, bounds.width(),
                                               bounds.height() - ui::kNavigationBarHeight});
  web->setAutoresizingMask(ui::kFlexibleWidth | ui::kFlexibleHeight);
  web->setContentMode(ui::ContentMode::ScaleAspectFill);
  web->setUserInteractionEnabled(true);
  web->setScalesPageToFit(true);
  root->addSubview(web);

  // A missing document leaves the page empty.
  if (auto path = platform::Bundle::main()->pathForResource("XY", "pdf")) {
    web->loadRequest(ui::URLRequest{.url = "file://" + *path});
  }
}

void ZRWEBReadPDFViewController::showInfo() {
  // Without a navigation controller there is nothing to pop and the touch has no effect.
  if (auto nav = navigationController()) nav->popViewController(true);
}

void ZRWEBReadPDFViewController::setRightBar(const std::string& title) {
  auto button = std::make_shared<ui::Button>(ui::Rect{0, 0, 49, 30});
  button->setTitle(title);
  button->setTitleFont(ui::Font::boldSystem(12));
  button->setTitleColor(ui::Color::whiteColor());
  button->setBackgroundImage(ui::Image::named("button_right.png"));
  button->setBackgroundImage(ui::Image::named("button_right_selected.png"), ui::kStateHighlighted);
  std::weak_ptr<ViewController> weak = weak_from_this();
  button->addTarget(this, "showInfo", ui::kTouchUpInside, [weak](ui::Control&) {
    if (auto self = std::static_pointer_cast<ZRWEBReadPDFViewController>(weak.lock()))
      self->showInfo();
  });
  // This fills the navigation item of the screen, not barItem_, so the hand-made bar stays as it
  // is.
  navigationItem().setRightBarButtonItem(ui::BarButtonItem::withCustomView(button));
}
