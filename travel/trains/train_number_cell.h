// A row of the train list: the train's number and kind, stations, times,
// travel time and lowest fare, the seat classes that can still be booked
// marked purple (the others grey), and a sold-out mark when none can.
#pragma once

#include <memory>
#include <string>

#include "app/widgets/layout_cell.h"
#include "platform/foundation/value_fwd.h"

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

class TrainNumberCell : public LayoutCell {
 public:
  static constexpr const char* kGreyMark = "circle_grey.png";
  static constexpr const char* kPurpleMark = "circle_purple.png";

  explicit TrainNumberCell(std::string reuseIdentifier = {});

  std::shared_ptr<ui::Label> trainNoLabel;
  std::shared_ptr<ui::Label> goTimeLabel;
  std::shared_ptr<ui::Label> toTimeLabel;
  std::shared_ptr<ui::Label> trainTypeLabel;
  std::shared_ptr<ui::Label> depStationLabel;
  std::shared_ptr<ui::Label> arrStationLabel;
  std::shared_ptr<ui::Label> fullTimeLabel;
  std::shared_ptr<ui::Label> minPrice;
  // Marks of the business (or special), first, second and sleeper classes.
  std::shared_ptr<ui::Button> businessBtn;
  std::shared_ptr<ui::Button> firstClassBtn;
  std::shared_ptr<ui::Button> secondClassBtn;
  std::shared_ptr<ui::Button> sleeperBtn;
  std::shared_ptr<ui::ImageView> outImageView;
  std::shared_ptr<ui::ImageView> arriveImageView;
  std::shared_ptr<ui::ImageView> soldOutImageView;

  // The sold-out mark starts hidden.
  void awakeFromNib() override;

  // Fills every part from the train record (a reused row keeps nothing of
  // its former train).
  void initCellData(const platform::Value& train);
  // The marks of a train with bookable seats: the bookable classes purple.
  void revertCellStyle(const platform::Value& train);
  // The marks of a train without: all grey.
  void cellStyleChangedWithGrey();
  // The button's background in the normal and the highlighted state.
  static void setButtonImage(ui::Button& button, const std::string& normalImage,
                             const std::string& highlightedImage);

  // The lowest fare of the record's seats, as sent ("" without seats): a
  // later seat replaces it only when cheaper.
  static std::string lowestPrice(const platform::Value& train);
  // Whether a seat of the record can still be booked (RESERVE "1").
  static bool hasBookableSeat(const platform::Value& train);
};
