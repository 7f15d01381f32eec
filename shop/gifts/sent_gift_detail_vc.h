// A gift pack the user sent, read-only: the amount, the recipient, the day
// and time of sending, the state with the opening time, the design and the
// wish.
#pragma once

#include <array>
#include <memory>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class SentGiftDetailVC : public OrinViewController {
 public:
  SentGiftDetailVC();

  // The pack shown, set before the view loads (an empty dictionary until then).
  platform::Value dicData = platform::Value::object();

  std::shared_ptr<ui::Label> labelMoney;
  std::shared_ptr<ui::Label> labelTele;
  std::shared_ptr<ui::Label> labelSendDate;
  std::shared_ptr<ui::Label> labelSendTime;
  std::shared_ptr<ui::Label> labelState;
  std::shared_ptr<ui::Label> labelOpenTime;
  std::shared_ptr<ui::Label> labelgiftWords;
  std::shared_ptr<ui::ImageView> giftWorsImage;
  std::shared_ptr<ui::ImageView> giftWordsView;
  // lineStraigjt1 to lineStraigjt6.
  std::array<std::shared_ptr<ui::ImageView>, 6> lineStraigjt;

  void viewDidLoad() override;
  // Fills the labels and pictures from `dicData`, once, when the view loads.
  // A state the screen does not know leaves the state labels as laid out.
  void initData();
};
