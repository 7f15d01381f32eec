/*
 * Builds ready-styled labels and bar buttons, converts colour texts, card numbers and amounts, and
 * places calls through a web view held by the caller's view. The two titled right buttons share
 * one file-local builder, which takes its pressed colour from colorWithHexString, and callHotLine
 * ends in sendCall. The functions of Utils keep no state of their own: what lasts between calls is
 * the dialer left among a view's subviews and the view kinds, which are registered once.
 */
#include "app/widgets/utils.h"

#include <cctype>
#include <mutex>

#include "app/shell/oem.h"
#include "app/widgets/auth_view.h"
#include "app/widgets/jx_label.h"
#include "app/widgets/more_cell.h"
#include "app/widgets/trans_cell.h"
#include "app/widgets/trans_detail_cell.h"
#include "app/widgets/ui_image_size.h"
#include "app/widgets/xyz_page_control.h"
#include "app/widgets/zs_label.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/layout.h"
#include "platform/ui/web_view.h"

namespace {

// One pair of hexadecimal digits; nothing when either is not a digit.
std::optional<int> hexPair(std::string_view pair) {
  // Builds the value digit by digit: "2C" gives 2, then 2 * 16 + 12 = 44.
  int value = 0;
  for (char c : pair) {
    // The cast keeps bytes above 127 from reaching isxdigit as negative values, for which its
    // behaviour is undefined.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    // Letters are counted from 'A', so the pair must already be in upper case; colorWithHexString
    // sees to that before it calls.
    int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'A' + 10;
    value = value * 16 + digit;
  }
  return value;
}

// The web view that dials, among the subviews of the view it dials from.
constexpr int kUtilsDialerTag = 0x7e1;

// A 49 x 30 button with the title (bold 12 pt, white, 662c01 while
// pressed) over the two pictures, acting on touch-up-inside.
std::shared_ptr<ui::BarButtonItem> rightTitledButtonItem(const std::string& title,
                                                         const char* normal, const char* pressed,
                                                         const void* target, std::string action,
                                                         ui::Control::Handler handler) {
  auto button = std::make_shared<ui::Button>(ui::Rect{0, 0, 49, 30});
  button->setTitle(title);
  button->setTitleFont(ui::Font::boldSystem(12));
  button->setTitleColor(ui::Color::whiteColor());
  // The literal is a valid six-digit colour, (102, 44, 1), so the optional holds a value and is
  // dereferenced without a check.
  button->setTitleColor(*Utils::colorWithHexString("662c01"), ui::kStateHighlighted);
  button->setBackgroundImage(ui::Image::named(normal));
  button->setBackgroundImage(ui::Image::named(pressed), ui::kStateHighlighted);
  button->addTarget(target, std::move(action), ui::kTouchUpInside, std::move(handler));
  return ui::BarButtonItem::withCustomView(button);
}

}  // namespace

std::optional<ui::Color> Utils::colorWithHexString(std::string_view text) {
  // Trimming and upper-casing come first: " 0x662c01 " becomes "0X662C01", whose prefix is then
  // found and whose letters hexPair can read.
  std::string s = platform::text::uppercase(platform::text::trim(text));
  if (platform::text::utf16Length(s) <= 5) return std::nullopt;
  if (platform::text::hasPrefix(s, "0X")) s.erase(0, 2);
  // Measured again once the prefix is gone: "0X1234" passes the length check above, but has only
  // four digits left and gives nothing.
  if (s.size() != 6 && s.size() != 8) return std::nullopt;
  auto red = hexPair(std::string_view(s).substr(0, 2));
  auto green = hexPair(std::string_view(s).substr(2, 2));
  auto blue = hexPair(std::string_view(s).substr(4, 2));
  // Six digits mean an opaque colour; only an eight-digit text replaces the 255, so "662C0180"
  // gets an alpha of 128 / 255, about 0.5.
  std::optional<int> alpha = 255;
  if (s.size() == 8) alpha = hexPair(std::string_view(s).substr(6, 2));
  if (!red || !green || !blue || !alpha) return std::nullopt;
  return ui::Color::rgba(*red / 255.0, *green / 255.0, *blue / 255.0, *alpha / 255.0);
}

std::shared_ptr<ui::Label> Utils::titleLabelWithTitle(const std::string& title) {
  auto label = std::make_shared<ui::Label>(ui::Rect{0, 0, 200, 31});
  label->setFont(ui::Font::boldSystem(20));
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setTextColor(ui::Color::whiteColor());
  label->setBackgroundColor(ui::Color::clear());
  label->setShadowColor(ui::Color::rgba(0, 0, 0, 0.5));
  label->setText(title);
  return label;
}

std::shared_ptr<ui::BarButtonItem> Utils::rightAddButtonItemWithTitle(const std::string& title,
                                                                     const void* target,
                                                                     std::string action,
                                                                     ui::Control::Handler handler) {
  return rightTitledButtonItem(title, "v2_right_add_normal.png", "v2_right_add_selected.png", target,
                               std::move(action), std::move(handler));
}

std::shared_ptr<ui::BarButtonItem> Utils::rightNextButtonItemWithTitle(const std::string& title,
                                                                      const void* target,
                                                                      std::string action,
                                                                      ui::Control::Handler handler) {
  return rightTitledButtonItem(title, "v2_right_item.png", "v2_right_item_selected.png", target,
                               std::move(action), std::move(handler));
}

std::shared_ptr<ui::BarButtonItem> Utils::rightbuttonItemWithImage(
    std::shared_ptr<const ui::Image> image, std::shared_ptr<const ui::Image> highlightedImage,
    const void* target, std::string action, ui::Control::Handler handler) {
  // The size is read before the picture is moved into the button; without a picture the frame
  // takes a default Size.
  const ui::Size size = image ? image->size() : ui::Size{};
  auto button = std::make_shared<ui::Button>(ui::Rect{0, 0, size.width, size.height});
  button->setImage(std::move(image));
  button->setImage(std::move(highlightedImage), ui::kStateHighlighted);
  button->addTarget(target, std::move(action), ui::kTouchUpInside, std::move(handler));
  return ui::BarButtonItem::withCustomView(button);
}

std::shared_ptr<ui::BarButtonItem> Utils::backButtonWithName(const std::string& name,
                                                            const void* target, std::string action,
                                                            ui::Control::Handler handler) {
  // Lengths are in UTF-16 units, so a common Chinese character counts as one. A name of 4 units
  // stays whole, while "Settings" becomes "Set...".
  const std::string title = platform::text::utf16Length(name) < 5
                                ? name
                                : platform::text::utf16Substring(name, 0, 3) + "...";
  // The 25 points cover the title insets set below, 15 + 8 = 23, with 2 to spare.
  const double width = ui::textWidth(title, ui::Font::system(12)) + 25;
  auto button = std::make_shared<ui::Button>(ui::Rect{0, 0, width, 29});
  button->setTitleEdgeInsets({0, 15, 0, 8});
  button->setContentHorizontalAlignment(ui::HorizontalAlignment::Center);
  button->setTitle(title);
  button->setTitleFont(ui::Font::boldSystem(12));
  button->setTitleColor(ui::Color::whiteColor());
  // Each picture is checked before stretchable is called through its pointer; a missing one leaves
  // its state without a background set here.
  if (auto normal = ui::Image::named("back.png")) button->setBackgroundImage(normal->stretchable(15, 0));
  if (auto pressed = ui::Image::named("back-feedback.png")) {
    button->setBackgroundImage(pressed->stretchable(15, 0), ui::kStateHighlighted);
  }
  button->addTarget(target, std::move(action), ui::kTouchUpInside, std::move(handler));
  return ui::BarButtonItem::withCustomView(button);
}

std::shared_ptr<const ui::Image> Utils::createImageWithColor(const ui::Color& color) {
  return imageWithColor(color);
}

void Utils::callHotLine(const std::shared_ptr<ui::View>& parentView) {
  // An empty hotline text ends in sendCall's first check, and nothing is dialled.
  sendCall(platform::asString(OEM::valueFor("hotline")), parentView);
}

void Utils::sendCall(const std::string& number, const std::shared_ptr<ui::View>& parentView) {
  if (number.empty() || !parentView) return;
  std::shared_ptr<ui::WebView> dialer;
  for (const auto& sub : parentView->subviews()) {
    // The tag finds the web view left by an earlier call, so repeated calls from one view reuse it
    // instead of adding another; the cast turns away a view of another type with the same tag.
    if (sub->tag() == kUtilsDialerTag) dialer = std::dynamic_pointer_cast<ui::WebView>(sub);
  }
  if (!dialer) {
    // The empty frame keeps the web view out of sight. As a subview it outlives this function's
    // own pointer, which lets a later call find it.
    dialer = std::make_shared<ui::WebView>(ui::Rect{});
    dialer->setTag(kUtilsDialerTag);
    parentView->addSubview(dialer);
  }
  dialer->loadRequest(ui::URLRequest{.url = "tel:" + number});
}

std::shared_ptr<const ui::Image> Utils::getUserPic() {
  const std::string own = platform::pathJoin(platform::documentsDirectory(), "userImage.png");
  if (platform::fileExists(own)) {
    // A file that exists but gives no image falls through to the application's picture.
    if (auto image = ui::Image::withContentsOfFile(own)) return image;
  }
  return ui::Image::named("user_pic.png");
}

std::string Utils::newCardString(std::string_view card) {
  std::size_t length = platform::text::utf16Length(card);
  if (length <= 8) return std::string(card);
  // The four stars are fixed, however many characters they replace: "123456789" becomes
  // "1234****6789", with one hidden. At 8 or fewer the two kept ends would meet or overlap, hence
  // the early return.
  return platform::text::utf16Substring(card, 0, 4) + "****" +
         platform::text::utf16SubstringFrom(card, length - 4);
}

std::string Utils::handleMoneyString(std::string_view amount) {
  std::string s(amount);
  // Without this check a whole amount such as "100" would lose zeros that count.
  if (s.find('.') == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') {
    s.pop_back();
    // The point goes together with the last zero after it, and the return there protects the whole
    // part: "100.00" becomes "100", not "1". "12.50" never gets here, as the loop stops at the 5.
    if (!s.empty() && s.back() == '.') {
      s.pop_back();
      return s;
    }
  }
  return s;
}

void registerInterfaceKitViewKinds() {
  // The shared flag lets the first call register the kinds; later calls do nothing, and one made
  // meanwhile on another thread waits for it to finish.
  static std::once_flag once;
  std::call_once(once, [] {
    using platform::Value;
    ui::registerViewKind("JXLabel", [](const Value&) { return std::make_shared<JXLabel>(); });
    ui::registerViewKind("ZSLabel", [](const Value&) { return std::make_shared<ZSLabel>(); });
    ui::registerViewKind("XYZPageControl",
                         [](const Value&) { return std::make_shared<XYZPageControl>(); });
    ui::registerViewKind("AuthView", [](const Value&) { return std::make_shared<AuthView>(); });
    // The cell kinds read their reuse identifier from the interface file's node; the kinds above
    // ignore the node.
    ui::registerViewKind("MoreCell", [](const Value& node) {
      return std::make_shared<MoreCell>(platform::stringOf(node, "reuseIdentifier"));
    });
    ui::registerViewKind("TransCell", [](const Value& node) {
      return std::make_shared<TransCell>(platform::stringOf(node, "reuseIdentifier"));
    });
    ui::registerViewKind("TransDetailCell", [](const Value& node) {
      return std::make_shared<TransDetailCell>(platform::stringOf(node, "reuseIdentifier"));
    });
  });
}
