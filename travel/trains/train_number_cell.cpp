/*
 * Turns one train record into the texts and marks of a list row. initCellData sets the texts, then
 * hasBookableSeat decides between revertCellStyle and cellStyleChangedWithGrey. Both of these set
 * all four class marks and the sold-out image, which is what makes a row fit for reuse. The static
 * helpers read only the record, so the list screen can ask hasBookableSeat without having a cell.
 */
#include "travel/trains/train_number_cell.h"

#include "app/widgets/utils.h"
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/ui/control.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace {

// The seats of the record; nothing when it has none.
const platform::Value& seatsOf(const platform::Value& train) {
  // Static because the function returns a reference: a local array would be gone when the caller
  // reads it. In the other case the reference points into the record, which must outlive its use.
  static const platform::Value kNoSeats = platform::Value::array();
  const platform::Value* seats = platform::member(train, "SEAT");
  return seats && seats->is_array() ? *seats : kNoSeats;
}

bool isBookable(const platform::Value& seat) { return platform::stringOf(seat, "RESERVE") == "1"; }

}  // namespace

TrainNumberCell::TrainNumberCell(std::string reuseIdentifier)
    : LayoutCell(std::move(reuseIdentifier)) {
  declarePart("trainNoLabel", trainNoLabel);
  declarePart("goTimeLabel", goTimeLabel);
  declarePart("toTimeLabel", toTimeLabel);
  declarePart("trainTypeLabel", trainTypeLabel);
  declarePart("depStationLabel", depStationLabel);
  declarePart("arrStationLabel", arrStationLabel);
  declarePart("fullTimeLabel", fullTimeLabel);
  declarePart("minPrice", minPrice);
  declarePart("businessBtn", businessBtn);
  declarePart("firstClassBtn", firstClassBtn);
  declarePart("secondClassBtn", secondClassBtn);
  declarePart("sleeperBtn", sleeperBtn);
  declarePart("outImageView", outImageView);
  declarePart("arriveImageView", arriveImageView);
  declarePart("soldOutImageView", soldOutImageView);
}

void TrainNumberCell::awakeFromNib() {
  LayoutCell::awakeFromNib();
  if (soldOutImageView) soldOutImageView->setHidden(true);
}

std::string TrainNumberCell::lowestPrice(const platform::Value& train) {
  std::string lowest;
  for (const auto& seat : seatsOf(train)) {
    const std::string price = platform::stringOf(seat, "PRICE");
    // Compared as numbers, because as text "98" would sort after "120.5". With the prices "120.5",
    // "98", "98.0" the result goes from "120.5" to "98" and stays there, as an equal price does
    // not replace it. Seats that cannot be booked count too.
    if (lowest.empty() || platform::text::doubleValue(lowest) > platform::text::doubleValue(price))
      lowest = price;
  }
  return lowest;
}

bool TrainNumberCell::hasBookableSeat(const platform::Value& train) {
  for (const auto& seat : seatsOf(train)) {
    if (isBookable(seat)) return true;
  }
  return false;
}

// The labels, marks and sold-out image must be connected before this is called, as they are used
// directly.
void TrainNumberCell::initCellData(const platform::Value& train) {
  const std::string trainNo = platform::stringOf(train, "TRAIN_NO");
  trainNoLabel->setText(trainNo);
  goTimeLabel->setText(platform::stringOf(train, "GO_TIME"));
  toTimeLabel->setText(platform::stringOf(train, "TO_TIME"));
  depStationLabel->setText(platform::stringOf(train, "DEP_STATION"));
  arrStationLabel->setText(platform::stringOf(train, "ARR_STATION"));
  fullTimeLabel->setText(platform::stringOf(train, "FULL_TIME"));
  minPrice->setText(platform::format("￥%@起", Utils::handleMoneyString(lowestPrice(train))));
  if (platform::text::hasPrefix(trainNo, "G"))
    trainTypeLabel->setText("(高铁)");
  else if (platform::text::hasPrefix(trainNo, "D"))
    trainTypeLabel->setText("(动车)");
  else
    trainTypeLabel->setText(trainNo);
  if (hasBookableSeat(train)) {
    revertCellStyle(train);
  } else {
    cellStyleChangedWithGrey();
  }
}

void TrainNumberCell::revertCellStyle(const platform::Value& train) {
  // The loop below only ever turns marks purple, so the purple of a reused row's former train has
  // to be cleared first.
  for (const auto& mark : {businessBtn, firstClassBtn, secondClassBtn, sleeperBtn})
    setButtonImage(*mark, kGreyMark, kGreyMark);
  for (const auto& seat : seatsOf(train)) {
    if (!isBookable(seat)) continue;
    const std::string name = platform::stringOf(seat, "NAME");
    std::shared_ptr<ui::Button> mark;
    // The first matching test wins, so the order matters: 商务座 goes to the business mark, 二等座 to
    // the second-class one, and a name holding both 一 and 卧 counts as first class.
    if (platform::text::contains(name, "特") || platform::text::contains(name, "商"))
      mark = businessBtn;
    else if (platform::text::contains(name, "一"))
      mark = firstClassBtn;
    else if (platform::text::contains(name, "二"))
      mark = secondClassBtn;
    else if (platform::text::contains(name, "卧"))
      mark = sleeperBtn;
    // A name that fits no class, such as 硬座, leaves every mark as it is. A train with only such
    // seats bookable therefore shows four grey marks without the sold-out image.
    if (mark) setButtonImage(*mark, kPurpleMark, kPurpleMark);
  }
  soldOutImageView->setHidden(true);
}

void TrainNumberCell::cellStyleChangedWithGrey() {
  for (const auto& mark : {businessBtn, firstClassBtn, secondClassBtn, sleeperBtn})
    setButtonImage(*mark, kGreyMark, kGreyMark);
  soldOutImageView->setHidden(false);
}

// Both states are set because a pressed button would otherwise show a different picture. The marks
// pass the same image twice, so touching them changes nothing.
void TrainNumberCell::setButtonImage(ui::Button& button, const std::string& normalImage,
                                     const std::string& highlightedImage) {
  button.setBackgroundImage(ui::Image::named(normalImage));
  button.setBackgroundImage(ui::Image::named(highlightedImage), ui::kStateHighlighted);
}
