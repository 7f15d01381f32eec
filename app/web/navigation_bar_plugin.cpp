/*
 * Answers a page's calls by building a native bar from a navigation item and dividing the web
 * view's parent between the two. Title, logo and button calls do nothing until create or show has
 * made the bar. Calls that replace the title view or a button change the controller's navigation
 * item and then refresh the bar, which rebuilds its subviews from that item; show, hide and resize
 * go through layout, which sets the frames. Taps run back to the page as a script.
 */
#include "app/web/navigation_bar_plugin.h"

#include <algorithm>
#include <typeinfo>

#include "app/widgets/utils.h"
#include "platform/foundation/text.h"
#include "platform/foundation/thread.h"
#include "platform/foundation/value.h"
#include "platform/net/http_client.h"
#include "platform/ui/control.h"
#include "platform/ui/device.h"
#include "platform/ui/font.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/inspector.h"
#include "platform/ui/label.h"
#include "platform/ui/layout.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/web_view.h"

namespace {

constexpr double kDefaultMargin = 13;
constexpr double kButtonInset = 5;

// The script that calls the page-side module of the plug-in.
std::string tapScript(const char* function) {
  // The two tests keep the script from failing where orin is not defined or the module lacks the
  // function; the tap then has no effect.
  return std::string(
             "(function(){var m=typeof orin===\"object\"&&orin.require(\"NavigationBar\");"
             "if(m&&m.") +
         function + ")m." + function + "();})();";
}

// A margin may come as a number or as text; a missing, null or otherwise typed one becomes 13.
double marginOf(const platform::Value& options, const char* key) {
  const platform::Value* v = platform::member(options, key);
  if (!v || v->is_null()) return kDefaultMargin;
  if (v->is_number()) return v->get<double>();
  if (v->is_string()) return platform::asDouble(*v, kDefaultMargin);
  return kDefaultMargin;
}

}  // namespace

// ---- CDVNavigationBar ----

void CDVNavigationBar::reloadItem() {
  // The loop walks a copy, since removing a view changes the list it comes from.
  for (const auto& sub : std::vector<std::shared_ptr<ui::View>>(subviews()))
    sub->removeFromSuperview();
  // With the item gone the bar is left empty, as the old subviews are already removed.
  auto item = item_.lock();
  if (!item) return;
  if (item->titleView()) addSubview(item->titleView());
  if (auto left = item->leftBarButtonItem(); left && left->customView())
    addSubview(left->customView());
  if (auto right = item->rightBarButtonItem(); right && right->customView())
    addSubview(right->customView());
  layoutSubviews();
}

// Places the views by their own sizes. In a bar 320 wide and 44 high, a title of 100 by 20 lands
// at x 110, y 12; a button of 50 by 40 sits at y 2, at x 5 on the left or x 265 on the right.
void CDVNavigationBar::layoutSubviews() {
  auto item = item_.lock();
  if (!item) return;
  ui::Rect b = bounds();
  auto centreY = [&](ui::View& v) { return (b.height() - v.frame().height()) / 2; };
  if (auto& title = item->titleView()) {
    ui::Rect f = title->frame();
    title->setFrame({(b.width() - f.width()) / 2, centreY(*title), f.width(), f.height()});
  }
  if (auto left = item->leftBarButtonItem(); left && left->customView()) {
    auto& v = left->customView();
    v->setFrame({kButtonInset, centreY(*v), v->frame().width(), v->frame().height()});
  }
  if (auto right = item->rightBarButtonItem(); right && right->customView()) {
    auto& v = right->customView();
    v->setFrame({b.width() - kButtonInset - v->frame().width(), centreY(*v), v->frame().width(),
                 v->frame().height()});
  }
}

void CDVNavigationBar::describe(ui::Inspection& out) const { out.line("navigation bar"); }

// ---- CDVNavigationBarController ----

CDVNavigationBarController::CDVNavigationBarController(const std::string&)
    : ui::ViewController("CDVNavigationBarController") {
  // The view kind is registered once for the process, and before the controller's view is loaded,
  // so that the interface file can name CDVNavigationBar.
  static platform::OnceFlag kinds;
  kinds.call([] {
    ui::registerViewKind("CDVNavigationBar", [](const platform::Value&) {
      return std::make_shared<CDVNavigationBar>();
    });
  });
  declareAction("leftButtonTapped", &CDVNavigationBarController::leftButtonTapped);
  declareAction("rightButtonTapped", &CDVNavigationBarController::rightButtonTapped);
}

std::shared_ptr<CDVNavigationBar> CDVNavigationBarController::bar() {
  return std::dynamic_pointer_cast<CDVNavigationBar>(view());
}

void CDVNavigationBarController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  // The bar holds the item weakly and the controller owns it. Handing it over draws nothing; the
  // views appear at the next reloadItem.
  if (auto b = std::dynamic_pointer_cast<CDVNavigationBar>(view())) b->setItem(navItem);
}

// Serves a control wired to the declared action; the buttons from makeButton call the plug-in
// directly. The delegate is weak, so a tap after the plug-in is gone is dropped.
void CDVNavigationBarController::leftButtonTapped(ui::Control&) {
  if (auto d = delegate.lock()) d->leftButtonTapped();
}

void CDVNavigationBarController::rightButtonTapped(ui::Control&) {
  if (auto d = delegate.lock()) d->rightButtonTapped();
}

// ---- NavigationBar ----

NavigationBar::NavigationBar() {
  registerAction("create", &NavigationBar::create);
  registerAction("init", &NavigationBar::init);
  registerAction("show", &NavigationBar::show);
  registerAction("hide", &NavigationBar::hide);
  registerAction("resize", &NavigationBar::resize);
  registerAction("setTitle", &NavigationBar::setTitle);
  registerAction("setLogo", &NavigationBar::setLogo);
  registerAction("setupLeftButton", &NavigationBar::setupLeftButton);
  registerAction("setupRightButton", &NavigationBar::setupRightButton);
  registerAction("hideLeftButton", &NavigationBar::hideLeftButton);
  registerAction("showLeftButton", &NavigationBar::showLeftButton);
  registerAction("setLeftButtonEnabled", &NavigationBar::setLeftButtonEnabled);
  registerAction("setLeftButtonTint", &NavigationBar::setLeftButtonTint);
  registerAction("setLeftButtonTitle", &NavigationBar::setLeftButtonTitle);
  registerAction("hideRightButton", &NavigationBar::hideRightButton);
  registerAction("showRightButton", &NavigationBar::showRightButton);
  registerAction("setRightButtonEnabled", &NavigationBar::setRightButtonEnabled);
  registerAction("setRightButtonTint", &NavigationBar::setRightButtonTint);
  registerAction("setRightButtonTitle", &NavigationBar::setRightButtonTitle);
}

// Makes the bar once, so create and show can both call it. The plug-in must already be held by a
// shared_ptr for shared_from_this, which rules out a call from the constructor.
void NavigationBar::createBar() {
  if (navBar) return;
  navBarController = std::make_shared<CDVNavigationBarController>();
  navBar = navBarController->view();
  navBarController->delegate = std::static_pointer_cast<NavigationBar>(shared_from_this());
  // The bar becomes a sibling of the web view, because layout sets both frames in the same
  // parent's coordinates.
  if (auto web = webView(); web && web->superview()) web->superview()->addSubview(navBar);
  // Starting hidden lets the first show pass its isHidden test and lay out.
  navBar->setHidden(true);
}

void NavigationBar::create(const web::InvokedUrlCommand&) { createBar(); }

void NavigationBar::init(const web::InvokedUrlCommand&) {}

void NavigationBar::show(const web::InvokedUrlCommand&) {
  createBar();
  if (!navBar->isHidden()) return;
  navBar->setHidden(false);
  layout();
}

void NavigationBar::hide(const web::InvokedUrlCommand&) {
  if (!navBar || navBar->isHidden()) return;
  navBar->setHidden(true);
  layout();
}

void NavigationBar::resize(const web::InvokedUrlCommand&) { layout(); }

// Divides the parent's bounds. In a parent of 320 by 568 with a visible tab bar of 49 at the
// bottom, the bar takes y 0 to 44 and the web view 44 to 519. With the tab bar at the top, the bar
// starts at 49 and the web view runs from 93 to 568. A hidden navigation bar leaves the web view
// the whole bounds.
void NavigationBar::layout() {
  if (!navBar) return;
  auto web = webView();
  auto parent = web ? web->superview() : nullptr;
  if (!parent) return;
  bool navBarShown = !navBar->isHidden();
  bool tabBarShown = false;
  bool tabBarAtBottom = true;
  if (auto barParent = navBar->superview()) {
    for (const auto& sibling : barParent->subviews()) {
      const ui::View& v = *sibling;
      // The exact type test makes the static_cast below valid and passes over classes derived from
      // TabBar. The first match ends the search, even when it is hidden.
      if (typeid(v) != typeid(ui::TabBar)) continue;
      if (!sibling->isHidden()) {
        tabBarShown = true;
        tabBarHeight = sibling->frame().height();
        // At the bottom unless the bar itself says otherwise.
        tabBarAtBottom = static_cast<const ui::TabBar&>(v).tabBarAtBottom().value_or(true);
      }
      break;
    }
  }
  ui::Rect area = parent->bounds();
  double left = area.x(), top = area.y(), right = area.x() + area.width(),
         bottom = area.y() + area.height();
  if (navBarShown) {
    if (tabBarShown) {
      if (tabBarAtBottom) bottom -= tabBarHeight;
      else top += tabBarHeight;
    }
    navBar->setFrame({left, top, right - left, navBarHeight});
    top += navBarHeight;
  }
  web->setFrame({left, top, right - left, bottom - top});
}

void NavigationBar::refreshBar() {
  if (auto bar = std::dynamic_pointer_cast<CDVNavigationBar>(navBar)) bar->reloadItem();
}

void NavigationBar::setTitle(const web::InvokedUrlCommand& command) {
  if (!navBar) return;
  // Title and logo share the item's title view, so the later call replaces the earlier.
  navBarController->navItem->setTitleView(
      Utils::titleLabelWithTitle(platform::asString(command.argumentAt(0))));
  refreshBar();
}

void NavigationBar::setLogo(const web::InvokedUrlCommand& command) {
  std::string logo = platform::asString(command.argumentAt(0));
  if (logo.empty() || !navBar) return;
  std::shared_ptr<const ui::Image> image;
  if (platform::text::hasPrefix(logo, "http://") || platform::text::hasPrefix(logo, "https://")) {
    // The page waits for its logo: the download holds the call.
    auto request = net::Request::create(logo);
    // A failed download or a status other than 200 leaves image null, and the current title stays.
    if (request->startSynchronous() && request->status() == 200) {
      const std::string& body = request->body();
      image = ui::Image::withData(
          ui::Image::ByteView(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
    }
  } else {
    image = ui::Image::named(logo);
  }
  if (!image) return;
  navBarController->navItem->setTitleView(std::make_shared<ui::ImageView>(image));
  refreshBar();
}

std::shared_ptr<ui::BarButtonItem> NavigationBar::makeButton(const std::string& title,
                                                             const std::string& imageName,
                                                             const platform::Value& options,
                                                             bool left) {
  // Without an options object the flag is true and an empty title is accepted; with one it is
  // false unless the page sets it, and an empty title then yields no button. The flag has no say
  // in how the image is drawn.
  bool useImageAsBackground = true;
  double marginLeft = kDefaultMargin, marginRight = kDefaultMargin;
  if (options.is_object()) {
    useImageAsBackground = platform::boolOf(options, "useImageAsBackground", false);
    marginLeft = marginOf(options, "fixedMarginLeft");
    marginRight = marginOf(options, "fixedMarginRight");
  }
  if (title.empty() && !useImageAsBackground) return nullptr;

  auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
  button->setTitle(title);
  button->setTitleColor(ui::Color::whiteColor());
  auto image = imageName.empty() ? nullptr : ui::Image::named(imageName);
  if (image) {
    // The image stretched between its unstretched margins.
    button->setBackgroundImage(image->resizable(ui::EdgeInsets{0, marginLeft, 0, marginRight}));
    ui::Font font = ui::Font::boldSystem(12);
    button->setTitleFont(font);
    button->setContentHorizontalAlignment(ui::HorizontalAlignment::Center);
    button->setContentVerticalAlignment(ui::VerticalAlignment::Center);
    button->setTitleEdgeInsets(ui::EdgeInsets{0, marginLeft, 0, marginRight});
    // Wide enough for the title between its margins, and at least the image's own width: with
    // margins of 13, a title 40 wide on an image 30 wide gives 66, and an empty title gives 30.
    double width =
        std::max(image->size().width, ui::textWidth(title, font) + marginLeft + marginRight);
    button->setFrame({0, 0, width, image->size().height});
  } else {
    button->setTitleFont(ui::Font::system(15));
    button->setFrame({0, 0, 50, 40});
  }
  // A strong pointer would close a cycle, as the plug-in owns the controller, which keeps the
  // button, which keeps this handler. The weak one also lets a late tap find the plug-in gone.
  std::weak_ptr<web::Plugin> weak = weak_from_this();
  button->addTarget(this, left ? "leftButtonTapped" : "rightButtonTapped", ui::kTouchUpInside,
                    [weak, left](ui::Control&) {
                      auto self = std::static_pointer_cast<NavigationBar>(weak.lock());
                      if (!self) return;
                      if (left)
                        self->leftButtonTapped();
                      else
                        self->rightButtonTapped();
                    });
  return ui::BarButtonItem::withCustomView(button);
}

// The page's arguments are title, image name and options. When makeButton returns null, the shown
// and the kept button are both cleared, so a later show call has nothing to bring back.
void NavigationBar::setupButton(const web::InvokedUrlCommand& command, bool left) {
  if (!navBar) return;
  auto item = makeButton(platform::asString(command.argumentAt(0)),
                         platform::asString(command.argumentAt(1)), command.argumentAt(2), left);
  auto& c = *navBarController;
  if (left) {
    c.navItem->setLeftBarButtonItem(item);
    c.leftButton = item;
  } else {
    c.navItem->setRightBarButtonItem(item);
    c.rightButton = item;
  }
  refreshBar();
}

void NavigationBar::setupLeftButton(const web::InvokedUrlCommand& command) {
  setupButton(command, true);
}
void NavigationBar::setupRightButton(const web::InvokedUrlCommand& command) {
  setupButton(command, false);
}

// Hiding empties the item's slot but keeps the button in the controller, where showing finds it.
// Showing before any setup puts null in the slot.
void NavigationBar::setButtonShown(bool left, bool shown) {
  if (!navBar) return;
  auto& c = *navBarController;
  auto item = shown ? (left ? c.leftButton : c.rightButton) : nullptr;
  if (left)
    c.navItem->setLeftBarButtonItem(item);
  else
    c.navItem->setRightBarButtonItem(item);
  refreshBar();
}

void NavigationBar::hideLeftButton(const web::InvokedUrlCommand&) { setButtonShown(true, false); }
void NavigationBar::showLeftButton(const web::InvokedUrlCommand&) { setButtonShown(true, true); }
void NavigationBar::hideRightButton(const web::InvokedUrlCommand&) { setButtonShown(false, false); }
void NavigationBar::showRightButton(const web::InvokedUrlCommand&) { setButtonShown(false, true); }

namespace {

// Changes the item and its custom view alike, since the bar displays the view and not the item
// itself. A null item, as before any setup, is ignored.
void setEnabled(const std::shared_ptr<ui::BarButtonItem>& item, bool enabled) {
  if (!item) return;
  item->setEnabled(enabled);
  if (auto control = std::dynamic_pointer_cast<ui::Control>(item->customView()))
    control->setEnabled(enabled);
}

void setTint(const std::shared_ptr<ui::BarButtonItem>& item, const ui::Color& tint) {
  if (!item) return;
  item->setTintColor(tint);
  if (auto& view = item->customView()) view->setTintColor(tint);
}

// Nothing here measures the title again: the button keeps the width that makeButton gave it.
void setTitleOf(const std::shared_ptr<ui::BarButtonItem>& item, const std::string& title) {
  if (!item) return;
  item->setTitle(title);
  if (auto button = std::dynamic_pointer_cast<ui::Button>(item->customView()))
    button->setTitle(title);
}

}  // namespace

// Works on the kept button, so a change made while the button is hidden is seen when it returns.
void NavigationBar::setLeftButtonEnabled(const web::InvokedUrlCommand& command) {
  if (navBarController)
    setEnabled(navBarController->leftButton, platform::asBool(command.argumentAt(0)));
}

void NavigationBar::setRightButtonEnabled(const web::InvokedUrlCommand& command) {
  if (navBarController)
    setEnabled(navBarController->rightButton, platform::asBool(command.argumentAt(0)));
}

void NavigationBar::setLeftButtonTint(const web::InvokedUrlCommand& command) {
  auto tint = tintFromString(platform::asString(command.argumentAt(0)));
  if (navBarController && tint) setTint(navBarController->leftButton, *tint);
}

void NavigationBar::setRightButtonTint(const web::InvokedUrlCommand& command) {
  auto tint = tintFromString(platform::asString(command.argumentAt(0)));
  if (ui::Device::current().systemVersionNumber() < 7) return;
  if (navBarController && tint) setTint(navBarController->rightButton, *tint);
}

void NavigationBar::setLeftButtonTitle(const web::InvokedUrlCommand& command) {
  if (!navBarController) return;
  setTitleOf(navBarController->leftButton, platform::asString(command.argumentAt(0)));
  refreshBar();
}

void NavigationBar::setRightButtonTitle(const web::InvokedUrlCommand& command) {
  if (!navBarController) return;
  setTitleOf(navBarController->rightButton, platform::asString(command.argumentAt(0)));
  refreshBar();
}

// The end of a tap's path: the handler from makeButton and the controller's delegate call both
// arrive here.
void NavigationBar::leftButtonTapped() { writeJavascript(tapScript("leftButtonTapped")); }

void NavigationBar::rightButtonTapped() { writeJavascript(tapScript("rightButtonTapped")); }

// One bad part rejects the whole text. "255, 0, 0, 51" gives red 1, green 0, blue 0 and alpha 0.2;
// "255,0,0" and "256,0,0,255" give nothing.
std::optional<ui::Color> NavigationBar::tintFromString(const std::string& text) {
  auto parts = platform::text::split(text, ",");
  if (parts.size() != 4) return std::nullopt;
  double c[4];
  for (int i = 0; i < 4; ++i) {
    std::string p = platform::text::trim(parts[i]);
    // With one to three digits and nothing else, stoi can neither throw nor overflow; signs and
    // decimals are refused.
    if (p.empty() || p.size() > 3 ||
        !std::all_of(p.begin(), p.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
      return std::nullopt;
    int n = std::stoi(p);
    if (n > 255) return std::nullopt;
    c[i] = n / 255.0;
  }
  return ui::Color::rgba(c[0], c[1], c[2], c[3]);
}

// The match is exact and includes the prefix: "barButton:Done" is found, "Done" is not.
std::optional<ui::BarButtonSystemItem> NavigationBar::getUIBarButtonSystemItemForString(
    const std::string& name) {
  using S = ui::BarButtonSystemItem;
  static const std::pair<const char*, S> kItems[] = {
      {"barButton:Done", S::Done},
      {"barButton:Cancel", S::Cancel},
      {"barButton:Edit", S::Edit},
      {"barButton:Save", S::Save},
      {"barButton:Add", S::Add},
      {"barButton:FlexibleSpace", S::FlexibleSpace},
      {"barButton:FixedSpace", S::FixedSpace},
      {"barButton:Compose", S::Compose},
      {"barButton:Reply", S::Reply},
      {"barButton:Action", S::Action},
      {"barButton:Organize", S::Organize},
      {"barButton:Bookmarks", S::Bookmarks},
      {"barButton:Search", S::Search},
      {"barButton:Refresh", S::Refresh},
      {"barButton:Stop", S::Stop},
      {"barButton:Camera", S::Camera},
      {"barButton:Trash", S::Trash},
      {"barButton:Play", S::Play},
      {"barButton:Pause", S::Pause},
      {"barButton:Rewind", S::Rewind},
      {"barButton:FastForward", S::FastForward},
      {"barButton:Undo", S::Undo},
      {"barButton:Redo", S::Redo},
      {"barButton:PageCurl", S::PageCurl},
  };
  for (const auto& [text, item] : kItems)
    if (name == text) return item;
  return std::nullopt;
}
