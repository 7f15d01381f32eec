/*
 * Fills the table cells of the hotel screens from server records and gives the interface files a
 * way to build them. Each constructor ties named parts to label and image members, and the
 * setItemInfo methods then write a record's values into whichever of those parts exist. Values
 * pass through hotelFieldText, so an absent key shows as visible text instead of leaving a label
 * untouched. registerHotelCellKinds connects the class names to factories and has to run before an
 * interface file naming these cells is loaded.
 */
#include "travel/hotels/hotel_cells.h"

#include "app/widgets/images_background_view.h"
#include "app/widgets/ui_image_view_asy.h"
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layout.h"

namespace {

// True only for exactly count characters, all of them 0 to 9. orderMoment relies on the length
// check, because substr throws when its start lies past the end of the text.
bool hotelAllDigits(const std::string& text, std::size_t count) {
  return text.size() == count && text.find_first_not_of("0123456789") == std::string::npos;
}

// Gives the text after the last slash: "a/b/12.jpg" becomes "12.jpg". Without a slash the whole
// text comes back, and a trailing slash gives an empty name.
std::string hotelLastPathComponent(const std::string& address) {
  const std::size_t slash = address.find_last_of('/');
  return slash == std::string::npos ? address : address.substr(slash + 1);
}

// The kind string must equal the class name used in the interface file. The factory gives the new
// cell the reuse identifier written on its node.
template <class Cell>
void registerHotelCellKind(const char* kind) {
  ui::registerViewKind(kind, [](const platform::Value& node) {
    return std::make_shared<Cell>(platform::stringOf(node, "reuseIdentifier"));
  });
}

}  // namespace

// Only an absent key gives "(null)"; a key that is present is printed by textOf, whatever it
// holds.
std::string hotelFieldText(const platform::Value& record, const char* key) {
  const platform::Value* value = platform::member(record, key);
  return value ? platform::textOf(*value) : std::string("(null)");
}

// HeadTableViewCell ----------------------------------------------------------

HeadTableViewCell::HeadTableViewCell(std::string reuseIdentifier) : LayoutCell(std::move(reuseIdentifier)) {
  // The string is the part's name in the interface file, so renaming one side alone breaks the
  // tie. Members are tested for null before each use.
  declarePart("hotelNameLabel", hotelNameLabel);
}

// The strip takes the content view's size at the time of the call.
void HeadTableViewCell::addImageView(const platform::Value& pictures) {
  auto strip = ImagesBackgroundView::create(contentView()->bounds());
  strip->setAutoScroll(false);
  strip->setHidePageControl(true);
  strip->setBackgroundColor(ui::Color::clear());
  strip->setImageArray(pictures);
  // The name must stay readable over the pictures. Going directly below the label works only if
  // the label is a direct child of the content view; otherwise the strip goes to the very bottom,
  // index 0.
  if (hotelNameLabel && hotelNameLabel->superview() == contentView())
    contentView()->insertSubviewBelow(strip, hotelNameLabel);
  else
    contentView()->insertSubview(strip, 0);
  // The content view owns the strip and this is a weak reference, so pictureStrip() returns null
  // once the view is gone.
  strip_ = strip;
}

// ScoreCell ------------------------------------------------------------------

ScoreCell::ScoreCell(std::string reuseIdentifier) : LayoutCell(std::move(reuseIdentifier)) {
  declarePart("scoreLabel", scoreLabel);
  declarePart("commontLabel", commontLabel);
}

// HotelTableViewCell ---------------------------------------------------------

HotelTableViewCell::HotelTableViewCell(std::string reuseIdentifier) : LayoutCell(std::move(reuseIdentifier)) {
  declarePart("logoImageView", logoImageView);
  declarePart("nameLabel", nameLabel);
  declarePart("starLabel", starLabel);
  declarePart("rateLabel", rateLabel);
  declarePart("commontLabel", commontLabel);
  declarePart("priceLabel", priceLabel);
  declarePart("addressLabel", addressLabel);
}

// The empty code is answered before the switch, where it would otherwise be read as a number.
// Codes outside 3 to 5, such as 2 or 6, share the default text.
std::string HotelTableViewCell::starMsg(const std::string& starCode) {
  if (starCode.empty()) return "";
  switch (platform::text::intValue(starCode)) {
    case 3:
      return "三星级";
    case 4:
      return "四星级";
    case 5:
      return "五星级";
    default:
      return "三星以下";
  }
}

// Every label present is rewritten on each call, so a reused cell keeps no text from the hotel it
// showed before.
void HotelTableViewCell::setItemInfo(const platform::Value& hotel) {
  const std::string picture = platform::stringOf(hotel, "PicUrl");
  if (logoImageView) {
    // A bundled image with the address's file name stands in first, and an empty address clears
    // the picture of a reused cell. The load by address starts afterwards, so this line cannot
    // overwrite its result.
    logoImageView->setImage(picture.empty() ? nullptr : ui::Image::named(hotelLastPathComponent(picture)));
    if (!picture.empty()) setImageWithURLString(logoImageView, picture);
  }
  if (nameLabel) nameLabel->setText(hotelFieldText(hotel, "HotelName"));
  if (starLabel) starLabel->setText(starMsg(hotelFieldText(hotel, "StarCode")));
  if (rateLabel) rateLabel->setText(hotelFieldText(hotel, "Rating"));
  if (commontLabel) commontLabel->setText(platform::format("分/%@条评论", hotelFieldText(hotel, "TotalCommentCount")));
  if (priceLabel) priceLabel->setText(platform::format("￥%@", hotelFieldText(hotel, "LowestPrice")));
  if (addressLabel) addressLabel->setText(hotelFieldText(hotel, "Address"));
}

// OrderStateCell -------------------------------------------------------------

OrderStateCell::OrderStateCell(std::string reuseIdentifier) : LayoutCell(std::move(reuseIdentifier)) {
  declarePart("roomNameLabel", roomNameLabel);
  declarePart("hotelNameLabel", hotelNameLabel);
  declarePart("priceLabel", priceLabel);
  declarePart("stateLabel", stateLabel);
  declarePart("addressLabel", addressLabel);
}

// HotelOrderCell -------------------------------------------------------------

HotelOrderCell::HotelOrderCell(std::string reuseIdentifier) : LayoutCell(std::move(reuseIdentifier)) {
  declarePart("roomNameLabel", roomNameLabel);
  declarePart("hotelNameLabel", hotelNameLabel);
  declarePart("contactLabel", contactLabel);
  declarePart("totleLabel", totleLabel);
  declarePart("arriveDateLabel", arriveDateLabel);
  declarePart("leaveDateLabel", leaveDateLabel);
  declarePart("orderTimeLabel", orderTimeLabel);
}

// "20300105" and "093000" become "2030-01-05 09:30:00". Only length and digits are tested, not
// ranges, so month 13 would be split the same way. The two halves are decided separately, so one
// can be reformatted while the other passes through.
std::string HotelOrderCell::orderMoment(const std::string& date, const std::string& time) {
  const std::string day = hotelAllDigits(date, 8)
                              ? date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2)
                              : date;
  const std::string clock = hotelAllDigits(time, 6)
                                ? time.substr(0, 2) + ":" + time.substr(2, 2) + ":" + time.substr(4, 2)
                                : time;
  return day + " " + clock;
}

void HotelOrderCell::setItemInfo(const platform::Value& order) {
  if (roomNameLabel) roomNameLabel->setText(hotelFieldText(order, "roomtypename"));
  if (hotelNameLabel) hotelNameLabel->setText(hotelFieldText(order, "hotelname"));
  if (contactLabel) contactLabel->setText(platform::format("联系人：%@", hotelFieldText(order, "connectorname")));
  if (arriveDateLabel) arriveDateLabel->setText(platform::format("入住：%@", hotelFieldText(order, "arrivedate")));
  if (leaveDateLabel) leaveDateLabel->setText(platform::format("退房：%@", hotelFieldText(order, "leavedate")));
  // A totalprice of 560 and a roomcount of 2 read "总额：560元 共2间".
  if (totleLabel)
    totleLabel->setText(platform::format("总额：%@元 共%@间", hotelFieldText(order, "totalprice"),
                                         hotelFieldText(order, "roomcount")));
  // A missing time arrives as "(null)", which is six characters long like a real time; the digit
  // test in hotelAllDigits is what keeps it from being cut up.
  if (orderTimeLabel)
    orderTimeLabel->setText(platform::format(
        "订单日期：%@", orderMoment(hotelFieldText(order, "orderdate"), hotelFieldText(order, "ordertime"))));
}

void registerHotelCellKinds() {
  registerHotelCellKind<HeadTableViewCell>("HeadTableViewCell");
  registerHotelCellKind<ScoreCell>("ScoreCell");
  registerHotelCellKind<HotelTableViewCell>("HotelTableViewCell");
  registerHotelCellKind<OrderStateCell>("OrderStateCell");
  registerHotelCellKind<HotelOrderCell>("HotelOrderCell");
}
