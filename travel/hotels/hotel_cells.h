// The cells of the hotel screens, each built from the interface file of
// its class name: the picture header with the hotel's name over it, the
// score row of the hotel detail, a hotel of the hotel list, an order of
// the hotel order list and the order summary heading an order's state.
// The screens that use them fill their labels.
#pragma once

#include <memory>
#include <string>

#include "app/widgets/layout_cell.h"
#include "platform/foundation/value_fwd.h"

class ImagesBackgroundView;
namespace ui {
class ImageView;
class Label;
}  // namespace ui

class HeadTableViewCell : public LayoutCell {
 public:
  explicit HeadTableViewCell(std::string reuseIdentifier = {});

  std::shared_ptr<ui::Label> hotelNameLabel;

  // A picture strip of the pictures (addresses, or records with the
  // address under "IMAGE_URL") over the whole cell, below the name: it
  // neither pages on its own nor shows its dots. Each call adds a strip.
  void addImageView(const platform::Value& pictures);
  // The strip added last, if any.
  std::shared_ptr<ImagesBackgroundView> pictureStrip() const { return strip_.lock(); }

 private:
  std::weak_ptr<ImagesBackgroundView> strip_;
};

class ScoreCell : public LayoutCell {
 public:
  explicit ScoreCell(std::string reuseIdentifier = {});

  std::shared_ptr<ui::Label> scoreLabel;
  std::shared_ptr<ui::Label> commontLabel;
};

class HotelTableViewCell : public LayoutCell {
 public:
  explicit HotelTableViewCell(std::string reuseIdentifier = {});

  std::shared_ptr<ui::ImageView> logoImageView;
  std::shared_ptr<ui::Label> nameLabel;
  std::shared_ptr<ui::Label> starLabel;
  std::shared_ptr<ui::Label> rateLabel;
  std::shared_ptr<ui::Label> commontLabel;
  std::shared_ptr<ui::Label> priceLabel;
  std::shared_ptr<ui::Label> addressLabel;

  // Fills the cell from a hotel record of the search.
  void setItemInfo(const platform::Value& hotel);
  // The star class of a code: "" for "", "三星级", "四星级" or "五星级" for
  // codes reading 3, 4 or 5, "三星以下" for any other.
  static std::string starMsg(const std::string& starCode);
};

class OrderStateCell : public LayoutCell {
 public:
  explicit OrderStateCell(std::string reuseIdentifier = {});

  std::shared_ptr<ui::Label> roomNameLabel;
  std::shared_ptr<ui::Label> hotelNameLabel;
  std::shared_ptr<ui::Label> priceLabel;
  std::shared_ptr<ui::Label> stateLabel;
  std::shared_ptr<ui::Label> addressLabel;
};

class HotelOrderCell : public LayoutCell {
 public:
  explicit HotelOrderCell(std::string reuseIdentifier = {});

  std::shared_ptr<ui::Label> roomNameLabel;
  std::shared_ptr<ui::Label> hotelNameLabel;
  std::shared_ptr<ui::Label> contactLabel;
  std::shared_ptr<ui::Label> totleLabel;
  std::shared_ptr<ui::Label> arriveDateLabel;
  std::shared_ptr<ui::Label> leaveDateLabel;
  std::shared_ptr<ui::Label> orderTimeLabel;

  // Fills the cell from an order record of the order list.
  void setItemInfo(const platform::Value& order);
  // "yyyyMMdd HHmmss" as "yyyy-MM-dd HH:mm:ss"; a date that is not eight
  // digits, or a time that is not six, is kept as it came.
  static std::string orderMoment(const std::string& date, const std::string& time);
};

// The text a record's value prints as, "(null)" when it lacks the key.
std::string hotelFieldText(const platform::Value& record, const char* key);

// Makes the cells' kinds known to the interface files.
void registerHotelCellKinds();
