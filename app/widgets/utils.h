// Small shared pieces of the interface kit: colour texts, the bar title
// label, bar buttons, card-number masking, amount trimming, one-colour
// pictures, dialling the hotline and the user's picture.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/color.h"
#include "platform/ui/control.h"

namespace ui {
class BarButtonItem;
class Image;
class Label;
class View;
}  // namespace ui

class Utils {
 public:
  // "RRGGBB" or "RRGGBBAA", upper or lower case, optionally prefixed with
  // "0x" and surrounded by blanks. Nothing for any other length or for a
  // pair that is not hexadecimal.
  static std::optional<ui::Color> colorWithHexString(std::string_view text);

  // A 200 x 31 label: the text in bold 20 pt, centred, white on clear,
  // with a half-transparent black shadow.
  static std::shared_ptr<ui::Label> titleLabelWithTitle(const std::string& title);

  // A bar button item whose custom view is a 49 x 30 button with the title
  // (bold 12 pt, white, 662c01 while pressed) over "v2_right_add_normal.png"
  // ("v2_right_add_selected.png" while pressed); `handler` runs on
  // touch-up-inside, registered for `target` under the name `action`.
  static std::shared_ptr<ui::BarButtonItem> rightAddButtonItemWithTitle(
      const std::string& title, const void* target, std::string action,
      ui::Control::Handler handler);

  // The same button with "v2_right_item.png" ("v2_right_item_selected.png"
  // while pressed): the kit's "next" button.
  static std::shared_ptr<ui::BarButtonItem> rightNextButtonItemWithTitle(
      const std::string& title, const void* target, std::string action,
      ui::Control::Handler handler);

  // A bar button item whose custom view is a button sized to the picture,
  // showing it (the highlighted one while pressed); `handler` runs on
  // touch-up-inside.
  static std::shared_ptr<ui::BarButtonItem> rightbuttonItemWithImage(
      std::shared_ptr<const ui::Image> image, std::shared_ptr<const ui::Image> highlightedImage,
      const void* target, std::string action, ui::Control::Handler handler);

  // A back button with the name as its title (names of 5 characters or
  // more cut to their first 3 and "...") over "back.png"
  // ("back-feedback.png" while pressed), both stretched past a 15-point
  // left cap: as wide as the title in the system font of 12 pt plus 25
  // points and 29 high, the title bold 12 pt white, inset 15 points on
  // the left and 8 on the right. `handler` runs on touch-up-inside.
  static std::shared_ptr<ui::BarButtonItem> backButtonWithName(const std::string& name,
                                                               const void* target,
                                                               std::string action,
                                                               ui::Control::Handler handler);

  // A picture of one point filled with the colour.
  static std::shared_ptr<const ui::Image> createImageWithColor(const ui::Color& color);

  // Dials the edition's hotline (edition key "hotline") from the view.
  static void callHotLine(const std::shared_ptr<ui::View>& parentView);
  // Dials "tel:<number>" through a web view kept, unseen, in the view (the
  // phone asks the person before it calls). Nothing for an empty number
  // or no view.
  static void sendCall(const std::string& number, const std::shared_ptr<ui::View>& parentView);

  // The user's own picture, "userImage.png" in the documents directory,
  // else the application's "user_pic.png"; none when neither exists.
  static std::shared_ptr<const ui::Image> getUserPic();

  // Card numbers longer than 8 characters become their first 4
  // characters, "****" and their last 4; shorter ones are kept.
  static std::string newCardString(std::string_view card);

  // An amount without trailing decimal zeros ("12.50" -> "12.5",
  // "12.00" -> "12"); texts without "." are kept.
  static std::string handleMoneyString(std::string_view amount);
};

// Makes the kit's labels, page control, banner and cells available to
// interface files under their class names ("JXLabel", "ZSLabel",
// "XYZPageControl", "AuthView", "MoreCell", "TransCell",
// "TransDetailCell"). Safe to call more than once; the application calls
// it at start-up, before any screen loads its interface file.
void registerInterfaceKitViewKinds();
